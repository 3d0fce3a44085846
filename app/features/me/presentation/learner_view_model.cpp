/*
 * Connects the language preferences and the speech settings to the sheets that change them. The
 * row texts are computed from the preferences provider on every read, and its notification raises
 * the one signal that makes QML read them again. The picker and sheet operations first check that
 * the model is attached, then hand a coroutine flow to runFlow. Each flow holds the view context
 * in a shared pointer across its waits; the segment-length and engine flows load the stored value,
 * show a sheet and save the answer.
 */
#include "features/me/presentation/learner_view_model.h"

#include "core/app_locale.h"
#include "core/language/app_languages.h"
#include "core/language/locale_prefs_notifier.h"
#include "core/router/routes.h"
#include "features/me/widgets/language_picker_sheet.h"
#include "l10n/l10n.h"
#include "models/recording_activity.h"
#include "services/speech/transcription_settings.h"
#include "shared/dialogs/speech_settings_sheets.h"

LearnerViewModel::LearnerViewModel(QObject* parent) : ScreenViewModel(parent) {
  // One signal serves all three rows, because a new app language also changes the rows that follow
  // it.
  if (attached()) notifyOn(localePrefsProvider, &LearnerViewModel::changed);
}

LearnerViewModel::LearnerViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {
  if (attached()) notifyOn(localePrefsProvider, &LearnerViewModel::changed);
}

LearnerLanguageTexts LearnerViewModel::texts() const {
  // Nothing is cached, so each property read resolves the platform locale again.
  return learnerLanguageTexts(read(localePrefsProvider), AppLanguages::resolve(AppLocale::platform()));
}

void LearnerViewModel::openAiSettings() { context()->nav()->push(routes::aiSettings()); }

void LearnerViewModel::openAccount() { context()->nav()->push(routes::account()); }

void LearnerViewModel::pickLanguage(LanguageKind kind) {
  if (!attached()) return;
  runFlow(languageFlow(kind));
}

QCoro::Task<void> LearnerViewModel::languageFlow(LanguageKind kind) {
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<LocalePrefsNotifier> prefs = read(localePrefsProvider.notifier);
  const LocalePrefs current = read(localePrefsProvider);
  const LearnerLanguageTexts labels = texts();
  const AppLocalizations& t = l10n::tr();
  std::optional<QString> tag;
  QString follow;
  QString title;
  LanguageSetter setter;
  // Only the app language follows the device; transcription and AI output follow the app language,
  // so they share appFollow.
  switch (kind) {
    case LanguageKind::app:
      tag = current.appTag();
      follow = labels.deviceFollow;
      title = t.appLanguage();
      // The setter captures the notifier by shared pointer, which keeps it valid for as long as
      // the sheet holds the setter.
      setter = [prefs](std::optional<QString> chosen) { return prefs->setApp(std::move(chosen)); };
      break;
    case LanguageKind::stt:
      tag = current.sttTag();
      follow = labels.appFollow;
      title = t.transcriptionLanguage();
      setter = [prefs](std::optional<QString> chosen) { return prefs->setStt(std::move(chosen)); };
      break;
    case LanguageKind::ai:
      tag = current.aiTag();
      follow = labels.appFollow;
      title = t.aiOutputLanguage();
      setter = [prefs](std::optional<QString> chosen) { return prefs->setAi(std::move(chosen)); };
      break;
  }
  // The flow gets no choice back from the sheet; the write goes through the setter passed in.
  QCoro::Task<void> picking =
      showLanguagePickerSheet(*view, std::move(tag), std::move(follow), std::move(setter), std::move(title));
  co_await std::move(picking);
}

void LearnerViewModel::chooseSegmentLength() {
  if (!attached()) return;
  runFlow(segmentLengthFlow());
}

QCoro::Task<void> LearnerViewModel::segmentLengthFlow() {
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<PreferenceStore> store = view->preferenceStore();
  const int current = TranscriptionSettings::loadMaxChars(*store);
  if (!view->mounted()) co_return;
  QCoro::Task<std::optional<int>> choosing = showPauseSettingSheet(*view, current);
  const std::optional<int> chosen = co_await std::move(choosing);
  // No value leaves the stored length as it is. Only locals are used after the wait, so the save
  // does not depend on the model.
  if (chosen) TranscriptionSettings::saveMaxChars(*store, *chosen);
}

void LearnerViewModel::chooseEngine() {
  if (!attached()) return;
  runFlow(engineFlow());
}

QCoro::Task<void> LearnerViewModel::engineFlow() {
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<PreferenceStore> store = view->preferenceStore();
  const SttEngine current = TranscriptionSettings::loadEngine(*store);
  if (!view->mounted()) co_return;
  QCoro::Task<std::optional<SttEngine>> choosing = showSttEngineSheet(*view, current);
  const std::optional<SttEngine> chosen = co_await std::move(choosing);
  if (!chosen) co_return;
  // Saved before the mounted check, so the choice is kept even if the page has closed; only the
  // follow-up sheet needs the page.
  TranscriptionSettings::saveEngine(*store, *chosen);
  if (!view->mounted()) co_return;
  QCoro::Task<void> following = afterEngineChosen(view, *chosen);
  co_await std::move(following);
}

// Static, with the view taken by value, so the coroutine frame owns its share of the context and
// needs no model.
QCoro::Task<void> LearnerViewModel::afterEngineChosen(std::shared_ptr<ViewContext> view, SttEngine engine) {
  // The Whisper engine needs its model: its sheet stores the one chosen there itself.
  if (engine != SttEngine::whisper) co_return;
  const WhisperModel model = TranscriptionSettings::loadWhisperModel(*view->preferenceStore());
  if (!view->mounted()) co_return;
  QCoro::Task<std::optional<WhisperModel>> activating = showWhisperModelSheet(*view, model);
  co_await std::move(activating);
}

void LearnerViewModel::openSpeechModel() {
  if (!attached()) return;
  runFlow(speechModelFlow());
}

QCoro::Task<void> LearnerViewModel::speechModelFlow() {
  const std::shared_ptr<ViewContext> view = context();
  // The provider yields a function, and the second call asks it now, at the tap. While a recording
  // is under way a message replaces the sheet.
  if (read(recordingUnderWayProvider)()) {
    view->snacks()->showText(l10n::tr().speechModelBusy());
    co_return;
  }
  QCoro::Task<void> showing = showSpeechModelSheet(*view);
  co_await std::move(showing);
}
