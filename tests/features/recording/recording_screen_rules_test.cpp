// The recording screen's plain rules: the elapsed time, the title, the deep link's language, the
// controls per session status, the body, the listening hint's lines, the permission test, the ready
// line and the notice.

#include "features/recording/presentation/recording_screen_rules.h"
#include "l10n/l10n.h"

#include "support/app_locale_guard.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using recording_screen::ControlStates;
using recording_screen::MicLook;

namespace {

TEST(RecordingElapsedText, MinutesAndSecondsThenHours) {
  const struct {
    std::chrono::milliseconds elapsed;
    const char* expected;
  } cases[] = {
      {0ms, "00:00"},      {65s, "01:05"},         {59min + 59s + 999ms, "59:59"},
      {60min, "1:00:00"}, {3725s, "1:02:05"},     {10h + 5min + 3s, "10:05:03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(recording_screen::elapsedText(c.elapsed), QString::fromLatin1(c.expected));
  }
}

TEST(RecordingTitle, TheCourseNameWhenTheListHoldsItElseNewClass) {
  test_support::AppLocaleGuard english(QStringLiteral("en"));
  const Course biology(3, 1, QStringLiteral("Biology <b>101</b>"), QString(), QString(), QString(), QDateTime());
  const std::vector<Course> courses{biology};
  EXPECT_EQ(recording_screen::recordingTitle(3, &courses), QStringLiteral("Biology <b>101</b>"));
  EXPECT_EQ(recording_screen::recordingTitle(4, &courses), QStringLiteral("New class"));
  EXPECT_EQ(recording_screen::recordingTitle(std::nullopt, &courses), QStringLiteral("New class"));
  EXPECT_EQ(recording_screen::recordingTitle(3, nullptr), QStringLiteral("New class")) << "the list still loads";
}

TEST(RecordingDeepLinkLanguage, OnlyATranscriptionLanguageCounts) {
  EXPECT_EQ(recording_screen::validLanguage(QStringLiteral("en")), std::optional<QString>(QStringLiteral("en")));
  EXPECT_EQ(recording_screen::validLanguage(QStringLiteral("zh-TW")), std::optional<QString>(QStringLiteral("zh-TW")));
  for (const char* bad : {"xx", "", "EN", "zh-TW; DROP TABLE recordings"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(recording_screen::validLanguage(QString::fromLatin1(bad)), std::nullopt);
  }
  EXPECT_EQ(recording_screen::validLanguage(std::nullopt), std::nullopt);
}

TEST(RecordingControls, PerStatusBusyAndSettingsLoad) {
  using S = RecordingSessionStatus;
  const struct {
    const char* name;
    S status;
    bool busy;
    bool loaded;
    bool canSplit;
    bool hasId;
    ControlStates expected;
  } cases[] = {
      {"idle before the settings load: nothing starts", S::idle, false, false, false, false,
       {.micLook = MicLook::start}},
      {"idle, loaded", S::idle, false, true, false, false, {.chips = true, .microphone = true, .micLook = MicLook::start}},
      {"starting (busy)", S::idle, true, true, false, false, {.micLook = MicLook::busy}},
      {"recording", S::recording, false, true, false, true,
       {.chips = true, .highlight = true, .microphone = true, .micLook = MicLook::pause, .end = true,
        .aiTranscription = true, .redDot = true, .levelBars = true, .levelBarsActive = true}},
      {"recording with a sentence to split, no id yet", S::recording, false, true, true, false,
       {.chips = true, .highlight = true, .split = true, .microphone = true, .micLook = MicLook::pause, .end = true,
        .redDot = true, .levelBars = true, .levelBarsActive = true}},
      {"paused", S::paused, false, true, true, true,
       {.chips = true, .highlight = true, .microphone = true, .micLook = MicLook::resume, .end = true,
        .aiTranscription = true, .levelBars = true}},
      {"error: start again", S::error, false, true, false, false,
       {.chips = true, .microphone = true, .micLook = MicLook::start}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recording_screen::controlStates(c.status, c.busy, c.loaded, c.canSplit, c.hasId), c.expected);
  }
}

TEST(RecordingBody, TranscriptThenListeningThenReady) {
  RecordingSessionState state;
  EXPECT_EQ(recording_screen::bodyKind(state), recording_screen::BodyKind::ready);
  state.status = RecordingSessionStatus::paused;
  EXPECT_EQ(recording_screen::bodyKind(state), recording_screen::BodyKind::listening);
  // Nothing is listened to while no audio arrives; silence that arrives is still listened to.
  state.status = RecordingSessionStatus::recording;
  state.captureIssue = CaptureIssue::noInput;
  EXPECT_EQ(recording_screen::bodyKind(state), recording_screen::BodyKind::waiting);
  state.captureIssue = CaptureIssue::noAudio;
  EXPECT_EQ(recording_screen::bodyKind(state), recording_screen::BodyKind::listening);
  // Without a live transcript the screen says that the audio is recorded, not that it listens; a missing
  // input is told all the same.
  state.noLiveTranscript = true;
  EXPECT_EQ(recording_screen::bodyKind(state), recording_screen::BodyKind::recordingOnly);
  state.captureIssue = CaptureIssue::noInput;
  EXPECT_EQ(recording_screen::bodyKind(state), recording_screen::BodyKind::waiting);
  state.status = RecordingSessionStatus::idle;
  EXPECT_EQ(recording_screen::bodyKind(state), recording_screen::BodyKind::ready);
  state.noLiveTranscript = false;
  state.captureIssue = CaptureIssue::none;
  state.status = RecordingSessionStatus::error;
  state.segments.append(LiveTranscriptSegment{.text = QStringLiteral("Hello")});
  EXPECT_EQ(recording_screen::bodyKind(state), recording_screen::BodyKind::list);
}

TEST(RecordingHint, TheFirstTwoLinesOfTheListeningHint) {
  test_support::AppLocaleGuard english(QStringLiteral("en"));
  const QStringList lines = recording_screen::hintLines(l10n::tr().listeningHint(QStringLiteral("English")));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines.at(0), QStringLiteral("Listening to the class (English)…"));
  EXPECT_EQ(recording_screen::hintLines(QStringLiteral("one line")), QStringList{QStringLiteral("one line")});
}

TEST(RecordingPermissionError, MarkersAndTheOwnMicrophoneMessageInEveryLanguage) {
  const struct {
    const char* language;
    QString text;
    bool expected;
  } cases[] = {
      {"en", QStringLiteral("Microphone PERMISSION missing"), true},
      {"en", QStringLiteral("Access denied by the system"), true},
      {"en", QStringLiteral("麥克風權限未開啟"), true},
      {"en", QStringLiteral("Device busy"), false},
      {"de", QString(), true},  // the interface language's own micPermissionOff, filled in below
      {"de", QStringLiteral("Bad state: Der Zugriff auf das Mikrofon wurde nicht erlaubt"), true},
      {"de", QStringLiteral("Gerät belegt"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    test_support::AppLocaleGuard language{QString::fromLatin1(c.language)};
    const QString text = c.text.isEmpty() ? l10n::tr().micPermissionOff() : c.text;
    EXPECT_EQ(recording_screen::isPermissionError(text), c.expected) << text.toStdString();
  }
}

TEST(RecordingReadyLine, LanguageLengthAndEngine) {
  test_support::AppLocaleGuard english(QStringLiteral("en"));
  EXPECT_EQ(recording_screen::readyLine(QStringLiteral("en"), 120, SttEngine::onDevice, WhisperModel::small),
            QStringLiteral("English · 120 chars · On-device"));
  EXPECT_EQ(recording_screen::engineLabel(SttEngine::whisper, WhisperModel::small), QStringLiteral("Whisper Small"));
}

// The notice: the capture issue's own, or when the last stop could not complete the row, that the next
// start finishes it, after the reason when the capture ended by itself; an error unless it is the warning
// of a recording that goes on.
TEST(RecordingNotice, TheCaptureIssueOrTheRowLeftOpenWithItsReason) {
  const test_support::AppLocaleGuard english(QStringLiteral("en"));
  const AppLocalizations& t = l10n::tr();
  const QString app = QStringLiteral("Tallowin");
  const struct {
    CaptureIssue issue;
    bool leftOpen;
    QString text;
    bool error;
  } cases[] = {
      {CaptureIssue::none, false, QString(), false},
      {CaptureIssue::noAudio, false, t.recordingNoAudio(), false},
      {CaptureIssue::diskFull, false, t.recordingDiskFull(), true},
      {CaptureIssue::noInput, false, t.recordingNoInput(), false},
      {CaptureIssue::none, true, t.recordingNotSavedYet(app), true},
      {CaptureIssue::noAudio, true, t.recordingNotSavedYet(app), true},
      {CaptureIssue::diskFull, true, t.recordingDiskFullNotSaved(app), true},
      {CaptureIssue::writeFailed, true, t.recordingWriteFailedNotSaved(app), true},
      {CaptureIssue::noInput, true, t.recordingNotSavedYet(app), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(recording_screen::noticeText(c.issue, c.leftOpen), c.text);
    EXPECT_EQ(recording_screen::noticeIsError(c.issue, c.leftOpen), c.error);
  }
}

}  // namespace
