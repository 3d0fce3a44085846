// The speech settings sheets' rules: the tiles of the engine and segment-length sheets, the speech
// model's size, progress and status lines, and the Whisper tiles with their error text.

#include "shared/dialogs/speech_sheet_rules.h"

#include "services/speech/models/advanced_stt.h"

#include "core/language/app_languages.h"
#include "core/language/current_locales.h"
#include "support/app_locale_guard.h"

#include <gtest/gtest.h>

#include <QVariantMap>

namespace {

// Feeds fixed states, sizes and errors to the functions behind the speech settings sheets and
// compares the tiles, fractions and texts they return. Most tests walk a table of named cases,
// with a trace that puts the failing case in the report. The expected texts are English literals,
// so the fixture pins the app language before a test body runs. Two helpers build download errors
// that carry setting names or a file path, and these reach the user's text next to a shared
// settings path. The last test switches the language itself and leans on the fixture to restore
// it.
class SpeechSheetRulesTest : public ::testing::Test {
 private:
  // GoogleTest builds a new fixture object for each test, so the guard is created before the body
  // and destroyed after it, even when an ASSERT leaves the body early.
  test_support::AppLocaleGuard english_{QStringLiteral("en")};
};

TEST_F(SpeechSheetRulesTest, TheEngineSheetOffersOnlyTheOnDeviceEngineCheckedWhenItIsCurrent) {
  for (const SttEngine current : {SttEngine::onDevice, SttEngine::whisper, SttEngine::appleAnalyzer}) {
    SCOPED_TRACE(SttEngineX::id(current).toStdString());
    const QVariantList tiles = sttEngineTiles(current);
    // An ASSERT, because first() below needs a list that is not empty.
    ASSERT_EQ(tiles.size(), 1);
    const QVariantMap tile = tiles.first().toMap();
    EXPECT_EQ(tile.value("id"), "onDevice");
    EXPECT_EQ(tile.value("title"), "On-device");
    EXPECT_EQ(tile.value("subtitle"), "Runs on this device and works offline after the first model download.");
    // With whisper or appleAnalyzer as the current engine the one tile is still listed, but
    // unchecked, so the sheet then shows no checked tile at all.
    EXPECT_EQ(tile.value("checked").toBool(), current == SttEngine::onDevice);
  }
}

// A stored length outside the list is not rounded to a neighbour: 100 lies between 80 and 120 and
// checks neither.
TEST_F(SpeechSheetRulesTest, TheSegmentSheetChecksOnlyALengthOfItsList) {
  const struct {
    int current;
    int checked;  // 0: none
  } cases[] = {{80, 80}, {120, 120}, {200, 200}, {100, 0}, {0, 0}, {-120, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    const QVariantList tiles = segmentLengthTiles(c.current);
    ASSERT_EQ(tiles.size(), 3);
    QList<int> chars;
    // Stays 0 when no tile is checked. That cannot be mistaken for a tile of length 0, because the
    // list of lengths is compared as well.
    int checked = 0;
    for (const QVariant& tile : tiles) {
      chars.append(tile.toMap().value("chars").toInt());
      if (tile.toMap().value("checked").toBool()) checked = chars.last();
    }
    EXPECT_EQ(chars, (QList<int>{80, 120, 200}));
    EXPECT_EQ(checked, c.checked);
  }
  const QVariantList tiles = segmentLengthTiles(120);
  // Title and subtitle alternate, so tile i has its title at 2 * i and its subtitle at 2 * i + 1:
  // the tile for 120 is i = 1 and takes entries 2 and 3.
  const QStringList texts = {"80 chars", "Shorter segments, faster translation", "120 chars", "Class default",
                             "200 chars", "Longer segments, fewer breaks"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tiles[i].toMap().value("title").toString(), texts[2 * i]);
    EXPECT_EQ(tiles[i].toMap().value("subtitle").toString(), texts[2 * i + 1]);
  }
}

// The fraction is the received bytes over the engine's nominal size, held between 0 and 1. For
// senseVoice, 60 of 240 MB gives 0.25, 241 MB is cut to 1.0 and a count of -5 is raised to 0.0.
TEST_F(SpeechSheetRulesTest, ProgressIsTheShareOfTheNominalSizeClampedToOne) {
  // The nominal sizes count in units of 1024 * 1024 bytes. With units of 1,000,000 bytes, 80 * kMb
  // out of 160 would give about 0.524 instead of 0.5.
  constexpr qint64 kMb = 1024 * 1024;
  const struct {
    LiveSttEngine engine;
    qint64 received;
    double fraction;
  } cases[] = {
      {LiveSttEngine::whisperBase, 0, 0.0},
      {LiveSttEngine::whisperBase, 80 * kMb, 0.5},
      {LiveSttEngine::whisperBase, 160 * kMb, 1.0},
      {LiveSttEngine::whisperBase, 400 * kMb, 1.0},
      {LiveSttEngine::senseVoice, 60 * kMb, 0.25},
      {LiveSttEngine::senseVoice, 241 * kMb, 1.0},
      {LiveSttEngine::senseVoice, -5, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received);
    EXPECT_DOUBLE_EQ(progressFraction(c.received, c.engine), c.fraction);
  }
  // These are the divisors of the fractions above and the sizes the status lines quote, so
  // changing one changes the expected values in both tests.
  EXPECT_EQ(modelSizeMb(LiveSttEngine::senseVoice), 240);
  EXPECT_EQ(modelSizeMb(LiveSttEngine::whisperBase), 160);
}

// A running download decides the line before readiness does, and a wait for another download
// counts only while downloading is set. Without a download, refused wins over ready: files that
// are present but refused read as damaged, not as downloaded.
TEST_F(SpeechSheetRulesTest, TheStatusLineFollowsTheDownloadAndTheReadiness) {
  // Received bytes are cut down to whole MB: 3.5 MB shows as 3, and one byte less than 1 MB shows
  // as 0. Unlike the fraction, the number is not clamped, so 170 / 160 MB can appear.
  constexpr qint64 kMb = 1024 * 1024;
  const struct {
    const char* name;
    // Readiness has three values: left unset it gives an empty line, while false gives the "Not
    // downloaded" line. The designated initializers must name the fields in their declaration
    // order.
    SpeechModelSheetState state;
    LiveSttEngine engine;
    const char* status;
  } cases[] = {
      {"readiness unknown", {}, LiveSttEngine::whisperBase, ""},
      {"ready", {.ready = true}, LiveSttEngine::whisperBase, "Downloaded (about 160 MB)"},
      {"missing", {.ready = false}, LiveSttEngine::senseVoice, "Not downloaded (about 240 MB)"},
      {"whole MB received", {.ready = false, .downloading = true, .receivedBytes = 3 * kMb + kMb / 2},
       LiveSttEngine::whisperBase, "Downloading… 3 / 160 MB"},
      {"just under one MB", {.downloading = true, .receivedBytes = kMb - 1}, LiveSttEngine::senseVoice,
       "Downloading… 0 / 240 MB"},
      {"more than the nominal size", {.downloading = true, .receivedBytes = 170 * kMb}, LiveSttEngine::whisperBase,
       "Downloading… 170 / 160 MB"},
      {"there, but refused by the recogniser", {.ready = true, .refused = true}, LiveSttEngine::whisperBase,
       "Damaged (about 160 MB). Download it again."},
      {"waiting for another download of the model",
       {.ready = false, .downloading = true, .waitingForOther = true, .receivedBytes = 5 * kMb},
       LiveSttEngine::senseVoice, "Another download of this model is running on this computer. Waiting for it to finish…"},
      {"the other download has ended", {.ready = false, .downloading = true, .receivedBytes = 54 * kMb},
       LiveSttEngine::whisperBase, "Downloading… 54 / 160 MB"},
      {"a wait noted after the download ended says nothing", {.ready = true, .waitingForOther = true},
       LiveSttEngine::whisperBase, "Downloaded (about 160 MB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected text is decoded as UTF-8 because some lines end in the single character "…".
    EXPECT_EQ(speechModelStatusLine(c.state, c.engine), QString::fromUtf8(c.status));
  }
  // A state without an error gives an empty line, even when the model is missing.
  EXPECT_EQ(speechModelErrorLine({.ready = false}), QString());
  EXPECT_EQ(speechModelErrorLine({.ready = false, .error = QStringLiteral("HTTP 500")}),
            QStringLiteral("Download failed: HTTP 500"));
}

// The setting names, not the message, are what the user's text shows; several names are joined
// with a comma and a space.
LiveSttDownloadError otherVersion(QStringList settings) {
  LiveSttDownloadError error("the recogniser refused model.int8.onnx", LiveSttDownloadError::Retry::futile,
                             LiveSttDownloadError::Cause::otherVersion);
  error.setSettings(std::move(settings));
  return error;
}

// The preference store's file, as the user's settings folder holds it.
const QString kSettingsFile = QStringLiteral("/home/ana/.config/Tallowin/preferences.json");

LiveSttDownloadError lockUnusable(QString file) {
  // The message copies the path here, before file is moved into the error below. In the other
  // order it would read a moved-from string.
  LiveSttDownloadError error("cannot use the lock file " + file.toStdString() + ": Too many levels of symbolic links",
                             LiveSttDownloadError::Retry::futile, LiveSttDownloadError::Cause::lockUnusable);
  error.setFile(std::move(file));
  return error;
}

// A failed download says what happened in words; a failure no words are made for keeps its own text.
TEST_F(SpeechSheetRulesTest, AFailedDownloadSaysWhatHappened) {
  using Cause = LiveSttDownloadError::Cause;
  using Retry = LiveSttDownloadError::Retry;
  // The cause picks the wording, not the message: "Connection refused" reads as a lost connection
  // under connectionLost and as a refusing server under refused. Retry matters too: serverStatus
  // with 503 and worthIt gets words, while 404 with futile keeps "HTTP 404"; noAnswer splits the
  // same way.
  const struct {
    const char* name;
    LiveSttDownloadError error;
    const char* text;
  } cases[] = {
      {"damaged files", LiveSttDownloadError("not the published file", Retry::futile, Cause::damaged),
       "The downloaded model files are damaged. Try again."},
      {"full disk", LiveSttDownloadError("cannot write x.part: Unknown error", Retry::futile, Cause::diskFull),
       "The disk is full."},
      {"server busy until the last attempt", LiveSttDownloadError("HTTP 503", Retry::worthIt, Cause::serverStatus, 503),
       "The model server did not answer (HTTP 503). Try again later."},
      {"no answer until the last attempt", LiveSttDownloadError("the download stalled", Retry::worthIt, Cause::noAnswer),
       "The model server did not answer. Try again later."},
      {"a transfer cut off until the last attempt",
       LiveSttDownloadError("Incomplete download", Retry::worthIt, Cause::connectionLost),
       "The connection to the model server was lost. Try again."},
      {"a server that went away mid-download and refused until the last attempt",
       LiveSttDownloadError("Connection refused", Retry::worthIt, Cause::connectionLost),
       "The connection to the model server was lost. Try again."},
      {"a server that refused from the first request on",
       LiveSttDownloadError("Connection refused", Retry::futile, Cause::refused),
       "The model server refused the connection. Try again later."},
      {"files from the user's address that the recogniser refuses",
       otherVersion({QStringLiteral("live_stt_sense_voice_url")}),
       "The model address set by hand (live_stt_sense_voice_url in the settings file "
       "/home/ana/.config/Tallowin/preferences.json) serves another version of the model. Remove that setting to download from the "
       "default address again."},
      {"files from two of the user's addresses", otherVersion({QStringLiteral("live_stt_sense_voice_url"), QStringLiteral("live_stt_vad_url")}),
       "The model address set by hand (live_stt_sense_voice_url, live_stt_vad_url in the settings file "
       "/home/ana/.config/Tallowin/preferences.json) serves another version of the model. Remove that setting to download from the "
       "default address again."},
      {"a lock file this user cannot use", lockUnusable(QStringLiteral("/srv/models/live_sensevoice.lock")),
       "The file /srv/models/live_sensevoice.lock is in the way of the download: it is not a lock file this app "
       "can use (a link, a special file, or another user’s file). Ask whoever owns it, or an administrator of "
       "this computer, to remove it, then try again."},
      {"a file in the shared model folder this user cannot remove",
       [] {
         // The file is set after construction, so a lambda called on the spot builds the error
         // inside the table.
         LiveSttDownloadError error("the shared model folder holds it", Retry::futile, Cause::foreignFile);
         error.setFile(QStringLiteral("/srv/models/live_sensevoice/model.int8.onnx"));
         return error;
       }(),
       "The file /srv/models/live_sensevoice/model.int8.onnx in the model folder that every user of this computer "
       "shares is not the published model file, or another user could still change it, and you cannot remove it. "
       "Ask whoever owns it, or an administrator of this computer, to remove it, then try again."},
      {"a recogniser that did not start to check the files",
       LiveSttDownloadError("the live-stt worker was not ready in time", Retry::futile, Cause::checkNotRun),
       "The speech recogniser did not start to check the downloaded files. Close other programs and try again; if "
       "it keeps happening, restart the computer."},
      {"a status no attempt mends", LiveSttDownloadError("HTTP 404", Retry::futile, Cause::serverStatus, 404),
       "HTTP 404"},
      {"a host that is not found", LiveSttDownloadError("Host x not found", Retry::futile, Cause::noAnswer),
       "Host x not found"},
      {"anything else", LiveSttDownloadError("Invalid resume"), "Invalid resume"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings path is passed for all cases but appears only in the otherVersion texts. Those
    // spell it out in full, so they must be changed together with kSettingsFile.
    EXPECT_EQ(speechModelFailureText(c.error, kSettingsFile), QString::fromUtf8(c.text));
  }
}

TEST_F(SpeechSheetRulesTest, TheRetryLineCountsWholeSecondsUpAndNamesTheComingAttempt) {
  // Attempt 3 of 6 is fixed here; the cases vary the remaining time and whether the download still
  // runs.
  const auto waiting = [](qint64 remainingMs, bool downloading = true) {
    return SpeechModelSheetState{.downloading = downloading, .retry = SpeechModelRetryWait{3, 6, remainingMs}};
  };
  // Milliseconds are rounded up, so 5001 shows 6 s and 1 shows 1 s. Exactly 0 drops the seconds
  // and says the attempt is being made. Once the download has ended the line is empty, even with
  // 4000 ms left in the retry data.
  const struct {
    const char* name;
    SpeechModelSheetState state;
    const char* line;
  } cases[] = {
      {"no wait", {.downloading = true}, ""},
      {"whole seconds", waiting(6000), "Connection problem. Trying again in 6 s (attempt 3 of 6)"},
      {"a part of a second counts as one", waiting(5001), "Connection problem. Trying again in 6 s (attempt 3 of 6)"},
      {"the last part of a second", waiting(1), "Connection problem. Trying again in 1 s (attempt 3 of 6)"},
      {"the wait is over", waiting(0), "Trying again (attempt 3 of 6)…"},
      {"the download ended", waiting(4000, false), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(speechModelRetryLine(c.state), QString::fromUtf8(c.line));
  }
}

// Being current and being downloaded are independent: a current model whose files are missing
// still offers downloadAndEnable. A running download clears the last flag on the tile of its own
// model and on that of another one, which keeps its enable label.
TEST_F(SpeechSheetRulesTest, WhisperTilesByDownloadAndCurrentModel) {
  using T = WhisperTileTrailing;
  // medium is left out on purpose of this set, so the cases that need a model without files use
  // it.
  const std::set<WhisperModel> baseAndSmall = {WhisperModel::base, WhisperModel::small};
  const struct {
    const char* name;
    WhisperModel model;
    WhisperModel current;
    std::set<WhisperModel> downloaded;
    // Empty when no download is running; otherwise the model being fetched, whose tile shows the
    // ring.
    std::optional<WhisperModel> downloading;
    WhisperTile tile;
  } cases[] = {
      {"current and downloaded", WhisperModel::base, WhisperModel::base, baseAndSmall, {}, {true, T::enabled, false}},
      {"downloaded", WhisperModel::small, WhisperModel::base, baseAndSmall, {}, {false, T::enable, true}},
      {"not downloaded", WhisperModel::medium, WhisperModel::base, baseAndSmall, {}, {false, T::downloadAndEnable, true}},
      {"current, not downloaded", WhisperModel::medium, WhisperModel::medium, baseAndSmall, {},
       {true, T::downloadAndEnable, true}},
      {"being downloaded", WhisperModel::medium, WhisperModel::base, baseAndSmall, WhisperModel::medium,
       {false, T::ring, false}},
      {"another one downloads", WhisperModel::small, WhisperModel::base, baseAndSmall, WhisperModel::medium,
       {false, T::enable, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(whisperTile(c.model, c.current, c.downloaded, c.downloading), c.tile);
  }
}

// The exception's name is replaced at its first occurrence only: "PlatformException:
// PlatformException" becomes "Download failed: PlatformException", with the second one kept. Text
// without that name passes through unchanged.
TEST_F(SpeechSheetRulesTest, TheWhisperErrorNamesAPlatformExceptionOnceAsAFailedDownload) {
  const struct {
    const char* error;
    const char* shown;
  } cases[] = {
      {"PlatformException(download, no network)", "Download failed(download, no network)"},
      {"PlatformException: PlatformException", "Download failed: PlatformException"},
      {"HTTP 404", "HTTP 404"},
  };
  for (const auto& c : cases) EXPECT_EQ(whisperDownloadErrorText(QString::fromUtf8(c.error)), QString::fromUtf8(c.shown));
  // The message for an unsupported download is already meant for the user, so it must come out as
  // it went in.
  EXPECT_EQ(whisperDownloadErrorText(AdvancedStt::downloadUnsupportedMessage()), AdvancedStt::downloadUnsupportedMessage());
}

// In every language, a recogniser that did not start to check the files is told apart from damaged files,
// and files of another version name the setting that holds the address and the whole path of its file.
TEST_F(SpeechSheetRulesTest, EveryLanguageTellsANotStartedCheckFromDamagedFilesAndNamesTheSetting) {
  // Stops the test when a language is added or removed, and keeps the loop below from passing over
  // an empty list.
  ASSERT_EQ(AppLanguages::locales().size(), 11);
  const LiveSttDownloadError damaged("refused", LiveSttDownloadError::Retry::futile, LiveSttDownloadError::Cause::damaged);
  const LiveSttDownloadError notRun("not ready in time", LiveSttDownloadError::Retry::futile,
                                    LiveSttDownloadError::Cause::checkNotRun);
  // The fixture's guard puts the language back afterwards.
  for (const AppLocale& locale : AppLanguages::locales()) {
    SCOPED_TRACE(locale.toTag().toStdString());
    // The text functions take no locale argument; they follow the current one, so it has to be set
    // before the calls below.
    setCurrentAppLocale(locale);
    const QString notRunText = speechModelFailureText(notRun, kSettingsFile);
    EXPECT_FALSE(notRunText.isEmpty());
    EXPECT_NE(notRunText, speechModelFailureText(damaged, kSettingsFile));
    // Equal texts would mean that the cause fell back to the error's own untranslated message.
    EXPECT_NE(notRunText, notRun.message());
    // The wording differs by language, so the checks look just for the parts that must survive
    // translation: the setting's name and the full path.
    const QString other =
        speechModelFailureText(otherVersion({QStringLiteral("live_stt_whisper_base_url")}), kSettingsFile);
    EXPECT_TRUE(other.contains(QStringLiteral("live_stt_whisper_base_url"))) << other.toStdString();
    EXPECT_TRUE(other.contains(kSettingsFile)) << other.toStdString();
    const QString waiting = speechModelStatusLine({.ready = false, .downloading = true, .waitingForOther = true},
                                                  LiveSttEngine::senseVoice);
    // The two states differ only in waitingForOther, so equal lines would mean that the wait is
    // not told to the user in this language.
    EXPECT_NE(waiting, speechModelStatusLine({.ready = false, .downloading = true}, LiveSttEngine::senseVoice));
  }
}

}  // namespace
