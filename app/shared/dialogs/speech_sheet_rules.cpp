/*
 * Works out what the speech settings sheets show, from the values passed in and the current
 * translations. One part builds the tile lists of the engine and segment-length sheets, one turns
 * a SpeechModelSheetState into the lines of the speech-model sheet, and one settles a Whisper
 * tile's look and its error text. SpeechModelSheetViewModel calls the line functions from its
 * getters, so a line is made from the state at the moment it is read. An empty string stands for a
 * line with nothing to say.
 */
#include "shared/dialogs/speech_sheet_rules.h"

#include "l10n/l10n.h"
#include "services/speech/live/stt_notice.h"
#include "services/speech/transcription_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QVariantMap>

#include <algorithm>
#include <limits>

namespace {

// Shared by the progress bar and the status line, so both count in the same unit.
constexpr qint64 kBytesPerMb = 1024 * 1024;

}  // namespace

QVariantList sttEngineTiles(SttEngine current) {
  const AppLocalizations& t = l10n::tr();
  QVariantList tiles;
  for (const SttEngine engine : TranscriptionSettings::enginesOfThisPlatform()) {
    // Only the on-device engine has a localized title and a description; the others show their
    // short label and an empty subtitle.
    const bool onDevice = engine == SttEngine::onDevice;
    tiles.append(QVariantMap{{QStringLiteral("id"), SttEngineX::id(engine)},
                             {QStringLiteral("title"), onDevice ? t.engineOnDevice() : SttEngineX::shortLabelFor(engine)},
                             {QStringLiteral("subtitle"), onDevice ? t.engineOnDeviceDesc() : QString()},
                             {QStringLiteral("checked"), engine == current}});
  }
  return tiles;
}

QVariantList segmentLengthTiles(int current) {
  const AppLocalizations& t = l10n::tr();
  QVariantList tiles;
  for (const int chars : TranscriptionSettings::kMaxCharsChoices) {
    // Anything other than 80 or 120 is described as long, so a length added to kMaxCharsChoices
    // would be too until it gets a case here.
    const QString subtitle = chars == 80 ? t.segmentShort() : chars == 120 ? t.segmentDefault() : t.segmentLong();
    tiles.append(QVariantMap{{QStringLiteral("chars"), chars},
                             {QStringLiteral("title"), t.charsLabel(chars)},
                             {QStringLiteral("subtitle"), subtitle},
                             {QStringLiteral("checked"), chars == current}});
  }
  return tiles;
}

int modelSizeMb(LiveSttEngine engine) { return engine == LiveSttEngine::senseVoice ? 240 : 160; }

double progressFraction(qint64 receivedBytes, LiveSttEngine engine) {
  const double total = double(modelSizeMb(engine)) * double(kBytesPerMb);
  // For Whisper base, 83,886,080 bytes of 167,772,160 give 0.5. A negative count gives 0.
  return std::clamp(double(receivedBytes) / total, 0.0, 1.0);
}

QString speechModelStatusLine(const SpeechModelSheetState& state, LiveSttEngine engine) {
  const AppLocalizations& t = l10n::tr();
  const int size = modelSizeMb(engine);
  // Tested before the plain download, because a waiting download has `downloading` set as well.
  if (state.downloading && state.waitingForOther) return t.speechModelWaitingForOther();
  if (state.downloading) {
    // Whole MB, rounded down: 3,500,000 bytes read as 3. A negative count reads as 0, and the
    // limit in the next statement is applied before narrowing to int, so a huge count cannot wrap.
    // Unlike the bar, the figure is not held to the nominal size.
    const qint64 received = std::max<qint64>(0, state.receivedBytes) / kBytesPerMb;
    return t.speechModelDownloading(int(std::min<qint64>(received, std::numeric_limits<int>::max())), size);
  }
  if (!state.ready.has_value()) return {};
  if (!*state.ready) return t.speechModelMissing(size);
  // `refused` matters only for a complete set; a missing one has already returned its own line.
  return state.refused ? t.speechModelRefused(size) : t.speechModelReady(size);
}

QString speechModelFailureText(const LiveSttDownloadError& error, const QString& settingsFile) {
  const AppLocalizations& t = l10n::tr();
  // A cause either returns its own words or breaks out to the failure's own message at the end.
  // There is no default case, so a new cause without one also ends at that message.
  switch (error.cause()) {
    case LiveSttDownloadError::Cause::damaged:
      return t.speechModelDamaged();
    case LiveSttDownloadError::Cause::otherVersion:
      // Only an address set by hand gives this: it names the settings that hold it and their file, whose
      // path the sheet's Copy path puts on the clipboard as it reads here.
      return t.speechModelOtherVersion(error.settings().join(QStringLiteral(", ")), settingsFile);
    case LiveSttDownloadError::Cause::checkNotRun:
      return t.speechModelCheckNotRun();
    case LiveSttDownloadError::Cause::diskFull:
      return t.speechModelDiskFull();
    case LiveSttDownloadError::Cause::lockUnusable:
      // Every later download would end the same way: the words say who can mend it.
      return t.speechModelLockUnusable(QDir::toNativeSeparators(error.file()));
    case LiveSttDownloadError::Cause::foreignFile:
      // A file in the shared model folder this user cannot remove: the words name it and who can.
      return t.speechModelForeignFile(QDir::toNativeSeparators(error.file()));
    case LiveSttDownloadError::Cause::untrustedFolder:
      // Only an administrator can mend it: the words say what they must do.
      return sttUntrustedFolderWords(QDir::toNativeSeparators(error.file()), error.standing());
    case LiveSttDownloadError::Cause::cannotCheck:
      return t.speechModelCannotCheck(QDir::toNativeSeparators(error.file()));
    case LiveSttDownloadError::Cause::serverStatus:
      // Only a failure that may pass gets these words; one that is not retryable keeps its own
      // message, which goes for the silent server and the lost connection below too.
      if (error.retryable()) return t.speechModelServerStatus(error.httpStatus());
      break;
    case LiveSttDownloadError::Cause::noAnswer:
      if (error.retryable()) return t.speechModelServerSilent();
      break;
    case LiveSttDownloadError::Cause::refused:
      return t.speechModelServerRefused();
    case LiveSttDownloadError::Cause::connectionLost:
      if (error.retryable()) return t.speechModelConnectionLost();
      break;
    case LiveSttDownloadError::Cause::other:
      break;
  }
  return error.message();
}

QString speechModelLocationLine(const SpeechModelSheetState& state) {
  // The reason no copy can be kept wins over the folder of an own copy when both are set.
  if (!state.cannotKeep.isEmpty()) return state.cannotKeep;
  return state.ownCopyFolder.isEmpty() ? QString() : l10n::tr().speechModelOwnCopy(state.ownCopyFolder);
}

QString speechModelErrorLine(const SpeechModelSheetState& state) {
  return state.error.isEmpty() ? QString() : l10n::tr().speechModelFailed(state.error);
}

QString speechModelRetryLine(const SpeechModelSheetState& state) {
  // A wait left in the state after the download has ended shows nothing.
  if (!state.downloading || !state.retry) return {};
  const SpeechModelRetryWait& retry = *state.retry;
  const AppLocalizations& t = l10n::tr();
  if (retry.remainingMs <= 0) return t.speechModelRetrying(retry.attempt, retry.attempts);
  // Rounded up, so 2,001 ms show as 3 s and 1 ms still as 1 s: the countdown does not reach 0
  // before the line changes to the running attempt.
  const qint64 seconds = (retry.remainingMs + 999) / 1000;
  return t.speechModelRetryIn(int(std::min<qint64>(seconds, std::numeric_limits<int>::max())), retry.attempt,
                              retry.attempts);
}

QString standardCloseLabel() { return QCoreApplication::translate("QPlatformTheme", "Close"); }

WhisperTile whisperTile(WhisperModel model, WhisperModel current, const std::set<WhisperModel>& downloaded,
                        std::optional<WhisperModel> downloading) {
  WhisperTile tile;
  tile.current = model == current;
  const bool isDownloaded = downloaded.contains(model);
  // An empty optional equals no model, so without a download this falls through to the stored
  // state. The ring comes first, so it shows whether or not the model is in `downloaded`.
  if (downloading == model) {
    tile.trailing = WhisperTileTrailing::ring;
  } else if (isDownloaded) {
    tile.trailing = tile.current ? WhisperTileTrailing::enabled : WhisperTileTrailing::enable;
  } else {
    tile.trailing = WhisperTileTrailing::downloadAndEnable;
  }
  // The current model stays tappable until it is downloaded, so that it can still be fetched: with
  // base current and nothing downloaded, its tile offers the download; once base is in the set,
  // the tile is inert.
  tile.tappable = !downloading.has_value() && !(tile.current && isDownloaded);
  return tile;
}

QString whisperDownloadErrorText(const QString& error) {
  static const QString kPlatformException = QStringLiteral("PlatformException");
  QString text = error;
  // Only the first occurrence is replaced and the text around it stays; a text without the word
  // comes back unchanged.
  const qsizetype at = text.indexOf(kPlatformException);
  if (at >= 0) text.replace(at, kPlatformException.size(), l10n::tr().downloadFailedLabel());
  return text;
}
