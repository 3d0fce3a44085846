/*
 * Runs the profile settings page: it loads the Whisper model and server address, opens the sheet
 * or dialog that changes them, and tests the connection. Taps go through runFlow into coroutine
 * flows. A flow that waits keeps the view context alive with a shared pointer but only watches the
 * model through a QPointer, and after the wait it stops if the model is gone or the page is no
 * longer mounted. testBusy_ admits one test at a time, and lastTest_ holds the latest outcome for
 * the status text and colour.
 */
#include "features/me/presentation/profile_settings_view_model.h"

#include "features/me/presentation/profile_settings_rules.h"
#include "features/me/presentation/whisper_probe.h"
#include "services/speech/transcription_settings.h"
#include "shared/dialogs/speech_settings_sheets.h"

#include <QPointer>
#include <QVariantMap>

#include <exception>

// The address starts as the default, so the row has a usable value even before loadFlow replaces
// it.
ProfileSettingsViewModel::ProfileSettingsViewModel(QObject* parent)
    : ScreenViewModel(parent), whisperAddress_(QString::fromLatin1(TranscriptionSettings::kDefaultWhisperHttpBaseUrl)) {
  runFlow(loadFlow());
}

ProfileSettingsViewModel::ProfileSettingsViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent),
      whisperAddress_(QString::fromLatin1(TranscriptionSettings::kDefaultWhisperHttpBaseUrl)) {
  runFlow(loadFlow());
}

QString ProfileSettingsViewModel::whisperServerDialogFile() {
  return QStringLiteral("features/me/widgets/WhisperServerDialog.qml");
}

QCoro::Task<void> ProfileSettingsViewModel::loadFlow() {
  // The preference store answers at once: both rows are filled before the page's first frame.
  const std::shared_ptr<PreferenceStore> preferences = context()->preferenceStore();
  whisperModel_ = TranscriptionSettings::loadWhisperModel(*preferences);
  emit whisperModelChanged();
  whisperAddress_ = TranscriptionSettings::loadWhisperHttpBaseUrl(*preferences);
  emit whisperAddressChanged();
  // Nothing is awaited here; co_return is what makes this a coroutine that runFlow can take.
  co_return;
}

QString ProfileSettingsViewModel::whisperModelName() const { return WhisperModelX::displayName(whisperModel_); }

QString ProfileSettingsViewModel::whisperAddressShort() const {
  return profile_settings_rules::shortAddress(whisperAddress_);
}

QString ProfileSettingsViewModel::testStatusText() const { return profile_settings_rules::testStatus(lastTest_).text; }

QString ProfileSettingsViewModel::testStatusColor() const {
  return profile_settings_rules::testStatus(lastTest_).color;
}

QVariantList ProfileSettingsViewModel::groups() const {
  QVariantList groups;
  // Declared outside the loop so that numbering continues across groups: the second group starts
  // at 6. tapRow relies on this to find the same row again.
  int index = 0;
  for (const profile_settings_rules::MockSettingsGroup& group : profile_settings_rules::mockSettingsGroups()) {
    QVariantList rows;
    for (const profile_settings_rules::MockSettingsItem& item : group.items) {
      rows.append(QVariantMap{{QStringLiteral("index"), index++},
                              {QStringLiteral("title"), item.title},
                              {QStringLiteral("icon"), item.icon},
                              {QStringLiteral("iconColor"), item.iconColor},
                              {QStringLiteral("value"), item.value},
                              {QStringLiteral("dot"), item.dot},
                              {QStringLiteral("hasAction"), !item.route.isEmpty()}});
    }
    groups.append(QVariantMap{{QStringLiteral("header"), group.header}, {QStringLiteral("rows"), rows}});
  }
  return groups;
}

void ProfileSettingsViewModel::setTestBusy(bool busy) {
  // testChanged covers both the busy flag and the outcome, so an unchanged flag must not raise it.
  if (busy == testBusy_) return;
  testBusy_ = busy;
  emit testChanged();
}

void ProfileSettingsViewModel::openWhisperModel() { runFlow(whisperModelFlow()); }
void ProfileSettingsViewModel::editWhisperAddress() { runFlow(whisperAddressFlow()); }
void ProfileSettingsViewModel::testWhisper() { runFlow(whisperTestFlow()); }
void ProfileSettingsViewModel::back() { context()->nav()->pop(); }

void ProfileSettingsViewModel::tapRow(int index) {
  const std::optional<profile_settings_rules::MockSettingsItem> item = profile_settings_rules::mockSettingsItemAt(index);
  // An index outside the table gives no item, and a row without a route ignores the tap; this
  // matches the hasAction flag in groups().
  if (item && !item->route.isEmpty()) context()->nav()->push(item->route);
}

QCoro::Task<void> ProfileSettingsViewModel::whisperModelFlow() {
  // The local hides the member function of the same name, hence the explicit this.
  const std::shared_ptr<ViewContext> context = this->context();
  const QPointer<ProfileSettingsViewModel> self(this);
  // The sheet stores the model it activates; the row only shows it.
  auto showing = showWhisperModelSheet(*context, whisperModel_);
  const std::optional<WhisperModel> chosen = co_await std::move(showing);
  // The early return skips only the update of the row, since the sheet has already stored its
  // choice.
  if (!chosen || !self || !context->mounted()) co_return;
  self->whisperModel_ = *chosen;
  emit self->whisperModelChanged();
}

QCoro::Task<void> ProfileSettingsViewModel::whisperAddressFlow() {
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<DialogPort> dialogs = context->dialogPort();
  const std::shared_ptr<PreferenceStore> preferences = context->preferenceStore();
  const QPointer<ProfileSettingsViewModel> self(this);
  NamedViewRequest request{.name = whisperServerDialogFile(),
                           .arguments = {{QStringLiteral("address"), whisperAddress_},
                                         {QStringLiteral("defaultAddress"),
                                          QString::fromLatin1(TranscriptionSettings::kDefaultWhisperHttpBaseUrl)}}};
  auto asking = dialogs->dialog(std::move(request));
  const std::optional<QVariant> answer = co_await std::move(asking);
  // No answer means no change, which differs from an answer with blank text. The answer is also
  // dropped, unsaved, if the page has closed meanwhile.
  if (!answer || !self || !context->mounted()) co_return;
  // Stored as typed (trimmed); a blank address removes the stored one and the default applies again.
  const QString address = answer->toString();
  TranscriptionSettings::saveWhisperHttpBaseUrl(*preferences, address);
  // probeAddress trims the text and fills in the default, so the row is right after a blank answer
  // without loading again.
  self->whisperAddress_ = profile_settings_rules::probeAddress(address);
  emit self->whisperAddressChanged();
}

QCoro::Task<void> ProfileSettingsViewModel::whisperTestFlow() {
  // Nothing suspends between this check and setTestBusy(true), so a second tap cannot start a
  // parallel test.
  if (testBusy_) co_return;
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<PreferenceStore> preferences = context->preferenceStore();
  const QPointer<ProfileSettingsViewModel> self(this);
  setTestBusy(true);
  // The exception is kept until the busy flag is cleared. Letting it leave at once would keep
  // testBusy_ true, and every later test would return at the first check.
  std::exception_ptr failure;
  WhisperProbeResult result;
  try {
    // Always the stored address (or the default), whatever the dialog holds.
    const QString address = TranscriptionSettings::loadWhisperHttpBaseUrl(*preferences);
    auto probing = whisper_probe::_probeWhisperLargeV3(address);
    result = co_await std::move(probing);
  } catch (...) {
    failure = std::current_exception();
  }
  // Also drops a caught exception: with the page gone, neither outcome nor error is reported.
  if (!self || !context->mounted()) co_return;
  self->setTestBusy(false);
  if (failure) std::rethrow_exception(failure);  // shown as a snack by the flow runner
  // Reached only when the probe returned a result. An exception leaves the previous outcome on the
  // row, while a result that is not ok is recorded as a failed test.
  self->lastTest_ = result.ok;
  // A second signal is needed because setTestBusy raised its own before lastTest_ was set.
  emit self->testChanged();
  context->snacks()->showText(result.message);
}
