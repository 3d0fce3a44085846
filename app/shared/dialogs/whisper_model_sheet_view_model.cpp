/*
 * Drives the Whisper-model sheet: it shows the models as tiles and acts on a tap. A tap on a
 * downloaded model goes straight to activate(); any other is downloaded first and then takes the
 * same path, which stores the choice and signals it. The tiles are rebuilt from the current model,
 * the downloaded set and the running download on each call, so a later change to one of these must
 * be followed by stateChanged(). The running download also serves as the lock against a second
 * one.
 */
#include "shared/dialogs/whisper_model_sheet_view_model.h"

#include "core/log_categories.h"
#include "l10n/l10n.h"
#include "services/speech/models/advanced_stt.h"
#include "services/speech/transcription_settings.h"

#include <QPointer>
#include <QVariantMap>

namespace {

// Gives the order of the tiles and the only names choose() accepts.
constexpr WhisperModel kModels[] = {WhisperModel::base, WhisperModel::small, WhisperModel::medium};

std::optional<WhisperModel> modelNamed(const QString& name) {
  for (const WhisperModel model : kModels) {
    if (name == WhisperModelX::name(model)) return model;
  }
  return std::nullopt;
}

QString subtitleOf(WhisperModel model) {
  const AppLocalizations& t = l10n::tr();
  switch (model) {
    case WhisperModel::base: return t.whisperBaseDesc();
    case WhisperModel::small: return t.whisperSmallDesc();
    case WhisperModel::medium: return t.whisperMediumDesc();
  }
  return {};
}

}  // namespace

WhisperModelSheetViewModel::WhisperModelSheetViewModel(QObject* parent) : ScreenViewModel(parent) {
  // Read during construction, so the first tiles() already knows which models are there.
  loadDownloaded();
}

WhisperModelSheetViewModel::WhisperModelSheetViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {
  loadDownloaded();
}

void WhisperModelSheetViewModel::loadDownloaded() {
  try {
    // Assigned only when the read succeeds; after a failure the set stays empty as constructed,
    // and the sheet still opens.
    downloaded_ = TranscriptionSettings::loadDownloadedWhisperModels(*context()->preferenceStore());
  } catch (const std::exception& error) {
    // Nothing counts as downloaded; every tile offers its download.
    qCWarning(lcScreen).noquote() << "[whisper-model] downloaded models unreadable:" << QString::fromUtf8(error.what());
  }
}

QString WhisperModelSheetViewModel::currentName() const { return WhisperModelX::name(current_); }

void WhisperModelSheetViewModel::setCurrentName(const QString& name) {
  current_ = WhisperModelX::fromId(name);
  emit stateChanged();
}

QVariantList WhisperModelSheetViewModel::tiles() const {
  const AppLocalizations& t = l10n::tr();
  QVariantList tiles;
  for (const WhisperModel model : kModels) {
    const WhisperTile tile = whisperTile(model, current_, downloaded_, downloading_);
    QString trailing;
    QString trailingText;
    // The view gets the kind as a string and its label apart; the ring has no label.
    switch (tile.trailing) {
      case WhisperTileTrailing::ring: trailing = QStringLiteral("ring"); break;
      case WhisperTileTrailing::enabled: trailing = QStringLiteral("enabled"); trailingText = t.enabled(); break;
      case WhisperTileTrailing::enable: trailing = QStringLiteral("enable"); trailingText = t.enable(); break;
      case WhisperTileTrailing::downloadAndEnable:
        trailing = QStringLiteral("downloadAndEnable");
        trailingText = t.downloadAndEnable();
        break;
    }
    tiles.append(QVariantMap{{QStringLiteral("model"), WhisperModelX::name(model)},
                             {QStringLiteral("title"), WhisperModelX::displayName(model)},
                             {QStringLiteral("subtitle"), subtitleOf(model)},
                             {QStringLiteral("current"), tile.current},
                             {QStringLiteral("trailing"), trailing},
                             {QStringLiteral("trailingText"), trailingText},
                             {QStringLiteral("tappable"), tile.tappable}});
  }
  return tiles;
}

void WhisperModelSheetViewModel::choose(const QString& name) {
  const std::optional<WhisperModel> model = modelNamed(name);
  // Asks the same rule the tile is drawn by, so a tap that arrives after a download has begun is
  // dropped, as is an unknown name.
  if (!model || !whisperTile(*model, current_, downloaded_, downloading_).tappable) return;
  if (downloaded_.contains(*model)) {
    runFlow(activate(*model));  // a failure of the store is shown by the flow runner
    return;
  }
  // Set before the flow starts, so a quick second tap finds every tile disabled. The last
  // failure's text goes at the same time.
  downloading_ = model;
  error_.clear();
  emit stateChanged();
  runFlow(downloadAndActivate(*model));
}

QCoro::Task<void> WhisperModelSheetViewModel::downloadAndActivate(WhisperModel model) {
  // The sheet may close during the download, which destroys this object; the pointer then reads
  // null. The store is fetched before the wait because context() could not be called afterwards.
  QPointer<WhisperModelSheetViewModel> self(this);
  const std::shared_ptr<PreferenceStore> store = context()->preferenceStore();
  QString error;
  try {
    QCoro::Task<void> downloading = AdvancedStt::downloadWhisperModel();
    co_await std::move(downloading);
    // Recorded before the check on `self`, so a finished download counts even when the sheet has
    // closed. If recording throws, that is shown as the download's failure and nothing is
    // activated.
    TranscriptionSettings::markWhisperModelDownloaded(*store, model);
  } catch (const std::exception& failure) {
    error = QString::fromUtf8(failure.what());
  }
  // Members may be touched only after this check.
  if (!self) co_return;
  downloading_.reset();
  if (!error.isEmpty()) {
    error_ = whisperDownloadErrorText(error);
    emit stateChanged();
    co_return;
  }
  // Added before the signal, so the tile goes from the ring to its downloaded look, not back to
  // offering the download.
  downloaded_.insert(model);
  emit stateChanged();
  QCoro::Task<void> activating = activate(model);
  co_await std::move(activating);
}

QCoro::Task<void> WhisperModelSheetViewModel::activate(WhisperModel model) {
  const std::shared_ptr<PreferenceStore> store = context()->preferenceStore();
  // Both values are stored before the signal, so a store that throws keeps activated() from being
  // emitted.
  TranscriptionSettings::saveWhisperModel(*store, model);
  // Stored as "whisper", which loadEngine reads back as onDevice on this platform.
  TranscriptionSettings::saveEngine(*store, SttEngine::whisper);
  emit activated(WhisperModelX::name(model));
  co_return;
}
