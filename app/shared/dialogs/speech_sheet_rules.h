#pragma once

#include "live_stt/live_stt_engine.h"
#include "services/speech/models/live_stt_model.h"
#include "services/speech/stt_engine.h"
#include "services/speech/whisper_model.h"

#include <QString>
#include <QVariantList>

#include <optional>
#include <set>

// The rules of the speech settings sheets, apart from their views.

// ---- engine and segment-length sheets ----

// One tile per engine this platform runs: {id, title, subtitle, checked}, checked on the current one.
QVariantList sttEngineTiles(SttEngine current);
// One tile per segment length 80, 120, 200: {chars, title, subtitle, checked}; a current length outside
// the list checks none.
QVariantList segmentLengthTiles(int current);

// ---- speech-model sheet ----

// The size a model set is shown with, in MB: 240 for SenseVoice, 160 for Whisper base.
int modelSizeMb(LiveSttEngine engine);
// The share of the nominal size (modelSizeMb × 1,048,576 bytes) received, clamped to 0..1: a set larger
// than its nominal size keeps a full bar.
double progressFraction(qint64 receivedBytes, LiveSttEngine engine);

// A download waiting to make attempt `attempt` of `attempts` after a failure that may pass.
struct SpeechModelRetryWait {
  int attempt = 0;
  int attempts = 0;
  qint64 remainingMs = 0;  // of the wait; 0 once the attempt runs
};

struct SpeechModelSheetState {
  std::optional<bool> ready;  // unknown until the readiness check answers
  bool refused = false;       // ready, but the recogniser refused the set at the start of a recording
  bool downloading = false;
  // The download waits while another download of the set holds it (another user's, another copy's).
  bool waitingForOther = false;
  qint64 receivedBytes = 0;  // of the set on disk (LiveSttModel::ensure's onProgress)
  QString error;  // the failed download's text; empty: none
  // Of a failure that sends the user to a setting: the settings file (native separators); else empty.
  QString settingsFile;
  std::optional<SpeechModelRetryWait> retry;  // until the retried attempt receives its first bytes
  // In a model root other accounts can write: the folder of this account's own copy (native separators)
  // when the root's set is not used and that folder is there, meets the rule and is the one in use; else
  // empty.
  QString ownCopyFolder;
  // In such a root: why no copy can be kept there at all (the words of the failure), and the folder an
  // administrator must mend (native separators, for Copy path); else empty.
  QString cannotKeep;
  QString cannotKeepFolder;
};

// Where this account's own copy of the set is kept, when it keeps one apart in a model root other
// accounts can write, or why none can be kept there; else empty.
QString speechModelLocationLine(const SpeechModelSheetState& state);

// The line under the title: "Downloading… 3 / 160 MB" (whole MB of the set on disk) while downloading, or
// that another download of the model runs on this computer while the download waits for it, else the
// downloaded (or, when the recogniser refused the set, damaged) or not-downloaded line, or nothing while
// readiness is unknown.
QString speechModelStatusLine(const SpeechModelSheetState& state, LiveSttEngine engine);
// The text of a failed download (the sheet's `error`) in words: the model files damaged or (from an
// address the user set) another version, with the settings that hold the address and `settingsFile`, the
// path of the preference store's file (preferences.json) that holds them, shown as given, the recogniser that
// was to check the files not started, the disk full, the server refusing the connection from the first
// request on, the server not answering (with its status when it gave one) or the connection lost (cut,
// or refused after the server had answered) after the last attempt of a failure that may pass; else the
// failure's own text ("HTTP 404").
QString speechModelFailureText(const LiveSttDownloadError& error, const QString& settingsFile);
// "Download failed: …" when a download failed, else empty.
QString speechModelErrorLine(const SpeechModelSheetState& state);
// While a download waits before another attempt: "Connection problem. Trying again in 3 s (attempt 2 of
// 6)" (the seconds left rounded up), then "Trying again (attempt 2 of 6)…" until the attempt receives
// something; else empty.
QString speechModelRetryLine(const SpeechModelSheetState& state);

// The toolkit's own localized "Close" (Qt's translation of its standard button, English without one).
QString standardCloseLabel();

// ---- Whisper-model sheet ----

enum class WhisperTileTrailing { ring, enabled, enable, downloadAndEnable };

struct WhisperTile {
  bool current = false;  // leading green check; the others show a download icon
  WhisperTileTrailing trailing = WhisperTileTrailing::downloadAndEnable;
  bool tappable = false;

  friend bool operator==(const WhisperTile&, const WhisperTile&) = default;
};

// A model's tile: every tile is disabled while a download runs, the current model also when it is
// downloaded already.
WhisperTile whisperTile(WhisperModel model, WhisperModel current, const std::set<WhisperModel>& downloaded,
                        std::optional<WhisperModel> downloading);

// The text of a failed Whisper download, its first "PlatformException" replaced by `downloadFailedLabel`.
QString whisperDownloadErrorText(const QString& error);
