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
TEST(RecordingNotice, AnEndedCapturesReasonComesFirstWhenTheRowIsLeftOpen) {
  const test_support::AppLocaleGuard english(QStringLiteral("en"));
  const AppLocalizations& t = l10n::tr();
  const QString app = QStringLiteral("Tallowin");
  // The first sentence of a text.
  const auto opening = [](const QString& text) { return text.left(text.indexOf(QLatin1String(". ")) + 1); };
  for (const CaptureIssue issue : {CaptureIssue::none, CaptureIssue::noAudio, CaptureIssue::noInput,
                                   CaptureIssue::diskFull, CaptureIssue::writeFailed}) {
    SCOPED_TRACE(int(issue));
    // A full disk and a failed write end the recording; missing sound is waited out.
    const bool ended = issue == CaptureIssue::diskFull || issue == CaptureIssue::writeFailed;
    EXPECT_EQ(recording_screen::captureIssueEndedRecording(issue), ended);
    EXPECT_EQ(recording_screen::noticeText(issue, false), recording_screen::captureIssueText(issue));
    EXPECT_EQ(recording_screen::noticeIsError(issue, false), ended);

    const QString leftOpen = recording_screen::noticeText(issue, true);
    EXPECT_TRUE(recording_screen::noticeIsError(issue, true));
    EXPECT_TRUE(leftOpen.contains(app)) << leftOpen.toStdString();
    if (ended) {
      const QString reason = opening(recording_screen::captureIssueText(issue));
      ASSERT_FALSE(reason.isEmpty());
      EXPECT_TRUE(leftOpen.startsWith(reason)) << leftOpen.toStdString();
      EXPECT_NE(leftOpen, t.recordingNotSavedYet(app));
    } else {
      // Stopped by End or while it waited for sound: the student knows why it stopped.
      EXPECT_EQ(leftOpen, t.recordingNotSavedYet(app));
    }
  }
}

}  // namespace
