// The recording screen in the real root view (router, dialog and snack hosts) under Xvfb with real
// clicks, over the real recording session with a scripted recorder and speech provider: ready, an error
// from a refused microphone with its way to the sound settings, a live transcript with level bars, the
// chips at the trailing edge, End opening the new lecture, a microphone that delivers nothing, a
// recording that ended by itself (a full disk) with its notice and the cross, a stop that could not save
// its row, and a speech model that could not be downloaded, was refused or whose recogniser did not start
// told in the same strip, clear of the level meter, with the page's centre saying that the audio is
// recorded without a live transcript; in English, Arabic (mirrored)
// and Traditional Chinese, and once in an 800 x 600 window with the segment-length and engine sheets.

#include "core/language/language_utils.h"
#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "core/router/routes.h"
#include "data/database_providers.h"
#include "features/recording/recording_session_notifier.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "services/audio/wav_pcm.h"
#include "services/speech/live/stt_notice.h"

#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/full_disk_file.h"
#include "support/quick_find.h"
#include "support/recording_session_rig.h"
#include "support/recording_settings_launcher.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace test_support;

namespace {

const QString kLanguages[] = {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("zh-Hant")};

// The recording screen of one test: a folder for its audio, the scripted rig and the real root view, the
// consent to record in class given. `configure` sets the rig's options (read once, as the screen is made)
// and `extra` adds overrides.
struct RecordingScreen {
  explicit RecordingScreen(const QString& language, const std::function<void(RecordingSessionRig&)>& configure = {},
                           std::vector<rx::Override> extra = {})
      : screen(language, overridesOf(rig, configure, std::move(extra)), ScreenHarness::Ports::real) {
    screen.container().read(preferenceStoreProvider)
        ->setValue(QString::fromLatin1(preference_keys::kConsentClassroomRecording), true);
  }

  // Opens the recording screen from the today tab, as the course hub pushes it, and waits until its
  // settings are loaded (the microphone reacts).
  QQuickItem* open(const QString& location = QStringLiteral("/lectures/new")) {
    if (screen.showRootView() == nullptr) return nullptr;
    screen.container().read(appRouterProvider)->push(location);
    QQuickItem* mic = nullptr;
    if (!waitUntil([&] {
          mic = find(screen, QStringLiteral("micButton"));
          return shown(mic) && mic->isEnabled();
        })) {
      return nullptr;
    }
    // The push transition has ended: the page stands where it will stay.
    if (!stackSettles(screen)) return nullptr;
    return find(screen, QStringLiteral("page_RecordingPage"));
  }

  // Clicks `name` (a control of the page).
  void click(const char* name) { clickItem(screen.window(), find(screen, QString::fromLatin1(name))); }

  // A click on the microphone; true once the session records.
  bool start() {
    click("micButton");
    return waitUntil([&] { return notifier()->state().status == RecordingSessionStatus::recording; });
  }

  // True once the page's notice strip shows `text`.
  bool noticeShows(const QString& text) {
    return waitUntil([&] {
      QQuickItem* issue = find(screen, QStringLiteral("captureIssueText"));
      return shown(issue) && issue->property("text").toString() == text;
    });
  }

  std::shared_ptr<RecordingSessionNotifier> notifier() {
    return screen.container().read(recordingSessionProvider.notifier);
  }

  QTemporaryDir audio;
  RecordingSessionRig rig{audio.path()};
  ScreenHarness screen;

 private:
  static std::vector<rx::Override> overridesOf(RecordingSessionRig& rig,
                                               const std::function<void(RecordingSessionRig&)>& configure,
                                               std::vector<rx::Override> extra) {
    if (configure) configure(rig);
    std::vector<rx::Override> all = rig.overrides();
    for (rx::Override& more : extra) all.push_back(std::move(more));
    return all;
  }
};

class RecordingPageScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }
};

TEST_F(RecordingPageScreenTest, ReadyErrorLiveAndEndInEveryLanguage) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    auto settings = std::make_shared<RecordingSettingsLauncher>();
    RecordingScreen recording(
        languageTag, {},
        {systemSettingsLauncherProvider.overrideWithValue(std::shared_ptr<SystemSettingsLauncher>(settings))});
    ScreenHarness& screen = recording.screen;
    RecordingSessionRig& rig = recording.rig;
    QQuickItem* page = recording.open();
    ASSERT_NE(page, nullptr);
    // The chips end at the trailing edge: the right in English, the left when mirrored.
    QQuickItem* aiChip = find(screen, QStringLiteral("chipAiStt"));
    QQuickItem* languageChip = find(screen, QStringLiteral("chipLanguage"));
    const qreal aiLeft = aiChip->mapToScene(QPointF(0, 0)).x();
    const qreal languageLeft = languageChip->mapToScene(QPointF(0, 0)).x();
    if (languageTag == QLatin1String("ar")) {
      EXPECT_LT(aiLeft, languageLeft);
      EXPECT_LT(aiLeft, page->width() / 4);
    } else {
      EXPECT_GT(aiLeft, languageLeft);
      EXPECT_GT(aiLeft + aiChip->width(), page->width() * 3 / 4);
    }
    EXPECT_TRUE(shown(find(screen, QStringLiteral("readyHint"))));
    EXPECT_FALSE(find(screen, QStringLiteral("endButton"))->isEnabled());
    EXPECT_FALSE(find(screen, QStringLiteral("chipAiStt"))->isEnabled());
    EXPECT_FALSE(shown(find(screen, QStringLiteral("recordingLevel"))));
    EXPECT_EQ(find(screen, QStringLiteral("recordingTitle"))->property("text").toString(), l10n::tr().newLecture());
    screen.screenshot(QStringLiteral("recording-idle"));

    // A refused microphone: the error's snack bar, and the microphone offers a new start.
    rig.recorder->permission = false;
    recording.click("micButton");
    QQuickItem* snack = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      snack = find(screen, QStringLiteral("snackText"));
      return shown(snack) && !snack->property("text").toString().isEmpty();
    }));
    settle(std::chrono::milliseconds(300));
    screen.screenshot(QStringLiteral("recording-error"));
    // The bar stands above the control bar: while it shows, every control still takes a click.
    const auto sceneBox = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    const QRectF bar = sceneBox(find(screen, QStringLiteral("snackBar")));
    for (const char* name : {"highlightButton", "splitButton", "micButton", "endButton"}) {
      EXPECT_FALSE(bar.intersects(sceneBox(find(screen, QString::fromLatin1(name))))) << name;
    }
    // The permission problem's action opens the sound settings.
    recording.click("snackAction");
    EXPECT_TRUE(waitUntil([&] { return settings->opened == 1; }));

    // Recording: the transcript, the level bars, the red dot and the end.
    rig.recorder->permission = true;
    rig.recorder->amplitudeDbfs = -9;
    ASSERT_TRUE(recording.start());
    const auto notifier = recording.notifier();
    ASSERT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("listeningHint"))); }));
    TranscriptEvent final;
    final.text = QStringLiteral("Good morning. Today we continue with cell respiration.");
    final.isFinal = true;
    rig.provider->stream->add(final);
    TranscriptEvent partial;
    partial.text = QStringLiteral("Glycolysis happens in the cytoplasm and");
    rig.provider->stream->add(partial);
    ASSERT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("recordingTranscript"))); }));
    ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("recordingLevel"))->property("level").toDouble() > 0.5; }));
    // Laid out by the next frame.
    EXPECT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("recordingLevel"))); }));
    EXPECT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("recordingDot"))); }));
    EXPECT_TRUE(find(screen, QStringLiteral("chipAiStt"))->isEnabled());
    settle(std::chrono::milliseconds(600));  // the snack has gone, the list has glided
    screen.screenshot(QStringLiteral("recording-live"));

    const qint64 id = *notifier->state().recordingId;
    recording.click("endButton");
    const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
    EXPECT_TRUE(waitUntil([&] { return router->location() == routes::lecture(id); }))
        << router->location().toStdString();
  }
}

TEST_F(RecordingPageScreenTest, NoSoundAndThenAFullDiskAreToldOnTheScreen) {
  using namespace std::chrono_literals;
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    RecordingScreen recording(languageTag, [](RecordingSessionRig& rig) {
      rig.tickInterval = 5ms;
      // Room for two seconds of sound and a little more.
      rig.captureFile = FullDiskFile::factory(WavPcm::headerBytes + 2 * WavPcm::byteRate + 500);
    });
    ScreenHarness& screen = recording.screen;
    RecordingSessionRig& rig = recording.rig;
    ASSERT_NE(recording.open(), nullptr);
    EXPECT_FALSE(shown(find(screen, QStringLiteral("captureIssue"))));
    ASSERT_TRUE(recording.start());
    const auto notifier = recording.notifier();

    // Six seconds without a byte of sound: the warning, while the recording goes on.
    rig.clock->advance(6s);
    ASSERT_TRUE(recording.noticeShows(l10n::tr().recordingNoAudio()));
    EXPECT_TRUE(shown(find(screen, QStringLiteral("listeningHint"))));
    EXPECT_TRUE(find(screen, QStringLiteral("endButton"))->isEnabled());
    settle(std::chrono::milliseconds(300));
    screen.screenshot(QStringLiteral("recording-no-audio"));

    // Sound arrives: the warning goes. Then the disk fills up: the recording ends and says why.
    rig.recorder->push(tonePcm(2.0, 0.1));
    ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("captureIssue"))); }));
    rig.recorder->push(QByteArray(WavPcm::byteRate, '\2'));
    ASSERT_TRUE(recording.noticeShows(l10n::tr().recordingDiskFull()));
    EXPECT_EQ(notifier->state().status, RecordingSessionStatus::idle);
    EXPECT_FALSE(shown(find(screen, QStringLiteral("recordingDot"))));
    EXPECT_TRUE(shown(find(screen, QStringLiteral("readyHint"))));
    settle(std::chrono::milliseconds(300));
    screen.screenshot(QStringLiteral("recording-disk-full"));
  }
}

// No audio arrives from the microphone (unplugged, stalled): the notice says so, the listening hint goes
// and the time stands still while the recording waits; audio that arrives again takes the notice away and
// the time goes on.
TEST_F(RecordingPageScreenTest, NoAudioArrivingIsToldAndTheTimeWaitsForIt) {
  using namespace std::chrono_literals;
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    RecordingScreen recording(languageTag, [](RecordingSessionRig& rig) {
      rig.tickInterval = 5ms;
      rig.stallLimit = 2s;
    });
    ScreenHarness& screen = recording.screen;
    RecordingSessionRig& rig = recording.rig;
    ASSERT_NE(recording.open(), nullptr);
    ASSERT_TRUE(recording.start());
    const QByteArray second = tonePcm(1.0, 0.1);
    // Each second of sound arrives once it has passed, as a microphone delivers it.
    for (int i = 0; i < 5; ++i) {
      rig.clock->advance(1s);
      rig.recorder->push(second);
    }
    QQuickItem* elapsed = find(screen, QStringLiteral("recordingElapsed"));
    ASSERT_TRUE(waitUntil([&] { return elapsed->property("text").toString() == QLatin1String("00:05"); }));
    EXPECT_TRUE(shown(find(screen, QStringLiteral("listeningHint"))));

    rig.clock->advance(30s);
    ASSERT_TRUE(recording.noticeShows(l10n::tr().recordingNoInput()));
    EXPECT_EQ(elapsed->property("text").toString(), QLatin1String("00:05"));
    EXPECT_FALSE(shown(find(screen, QStringLiteral("listeningHint"))));
    EXPECT_TRUE(find(screen, QStringLiteral("endButton"))->isEnabled());
    settle(std::chrono::milliseconds(300));
    screen.screenshot(QStringLiteral("recording-no-input"));

    rig.clock->advance(1s);
    rig.recorder->push(second);
    ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("captureIssue"))); }));
    EXPECT_TRUE(waitUntil([&] { return elapsed->property("text").toString() == QLatin1String("00:06"); }))
        << elapsed->property("text").toString().toStdString();
    EXPECT_TRUE(shown(find(screen, QStringLiteral("listeningHint"))));
  }
}

// A capture that ended by itself (the disk filled up) leaves the page with its notice; the cross then
// closes the page, and the frames after it are drawn with the page gone.
TEST_F(RecordingPageScreenTest, ACaptureThatEndedByItselfIsToldAndTheCrossClosesThePage) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    RecordingScreen recording(languageTag, [](RecordingSessionRig& rig) {
      rig.captureFile = FullDiskFile::factory(WavPcm::headerBytes + WavPcm::byteRate + 500);
    });
    ScreenHarness& screen = recording.screen;
    ASSERT_NE(recording.open(), nullptr);
    ASSERT_TRUE(recording.start());
    recording.rig.recorder->push(tonePcm(1.0, 0.1));
    recording.rig.recorder->push(tonePcm(1.0, 0.1));
    ASSERT_TRUE(recording.noticeShows(l10n::tr().recordingDiskFull()));
    EXPECT_EQ(recording.notifier()->state().status, RecordingSessionStatus::idle);
    settle(std::chrono::milliseconds(300));

    recording.click("recordingClose");
    const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
    EXPECT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/"); })) << router->location().toStdString();
    EXPECT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("page_RecordingPage")) == nullptr; }));
    settle(std::chrono::milliseconds(300));
    waitForFrame(screen.window());
  }
}

// Without a usable speech model (its download failed, the recogniser refused it, it is another version
// from an address set by hand, the recogniser did not start or ended mid-recording) the page's notice
// strip says why, once, above the level meter, and no snack bar carries it: the meter, which the student
// watches at the start to see that the microphone works, stays uncovered; a notice that is a snack bar
// (the model's download, which comes first) stands above the meter, and goes when the strip tells the
// download's outcome, so that the two never say different things at once. The page's centre says that
// the audio is recorded without a live transcript. The notice stays while the page lives and goes with it
// (the page the student goes on to shows no snack bar of it).
// One test for each reason, so that each runs in its own process within the limit of one test (the eleven
// languages of all five took a minute in a sanitized build, on a quiet machine).
struct MissingModelCase {
  const char* name;
  std::function<SttNotice()> notice;
  bool downloadFirst;  // the download's notice (a snack bar) comes before it, as with a missing model
};

void PrintTo(const MissingModelCase& c, std::ostream* out) { *out << c.name; }

class RecordingPageMissingModelTest : public RecordingPageScreenTest,
                                      public ::testing::WithParamInterface<MissingModelCase> {};

TEST_P(RecordingPageMissingModelTest, IsToldInThePagesStripAndLeavesTheLevelMeterFree) {
  const auto sceneBox = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
  const MissingModelCase& c = GetParam();
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    RecordingScreen recording(languageTag);
    ScreenHarness& screen = recording.screen;
    ASSERT_NE(recording.open(), nullptr);
    recording.rig.recorder->amplitudeDbfs = -9;
    ASSERT_TRUE(recording.start());
    const auto notifier = recording.notifier();
    QQuickItem* level = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      level = find(screen, QStringLiteral("recordingLevel"));
      return shown(level);
    }));
    if (c.downloadFirst) {
      const SttNotice downloading = SttNotice::modelDownloading(LiveSttEngine::whisperBase);
      recording.rig.provider->stream->addError(downloading.message, downloading.kind);
      QQuickItem* snack = nullptr;
      ASSERT_TRUE(waitUntil([&] {
        snack = find(screen, QStringLiteral("snackText"));
        return shown(snack) && snack->property("text").toString() == downloading.message;
      }));
      settle(std::chrono::milliseconds(300));
      EXPECT_FALSE(sceneBox(find(screen, QStringLiteral("snackBar"))).intersects(sceneBox(level)))
          << "the download's snack bar covers the level meter";
    }
    const SttNotice notice = c.notice();
    recording.rig.provider->stream->addError(notice.message, notice.kind);
    ASSERT_TRUE(recording.noticeShows(notice.message));
    EXPECT_TRUE(shown(level));
    // One notice at a time: the download's snack bar, which said that the live transcript starts when
    // the download finishes, has gone.
    EXPECT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("snackBar"))); }, std::chrono::milliseconds(1000)))
        << "a snack bar still says " << textOf(screen, QStringLiteral("snackText")).toStdString();
    // The page's centre says what happens instead of listening: the audio is recorded, to be
    // transcribed afterwards.
    const QStringList hint = l10n::tr()
                                 .recordingWithoutLiveText(LanguageUtils::labelOf(notifier->state().sourceLang))
                                 .split(QLatin1Char('\n'));
    ASSERT_EQ(hint.size(), 2);
    for (int line = 0; line < 2; ++line) {
      QQuickItem* label = find(screen, QStringLiteral("listeningHintLine_%1").arg(line));
      EXPECT_TRUE(shown(label));
      EXPECT_EQ(label->property("text").toString(), hint.at(line));
    }
    EXPECT_EQ(find(screen, QStringLiteral("listeningHintIcon"))->property("name").toString(), QLatin1String("mic"));
    settle(std::chrono::milliseconds(400));
    // No snack bar says it again, and none lies over the meter.
    QQuickItem* snack = find(screen, QStringLiteral("snackText"));
    EXPECT_FALSE(shown(snack) && snack->property("text").toString() == notice.message)
        << "the notice is also a snack bar";
    QQuickItem* bar = find(screen, QStringLiteral("snackBar"));
    EXPECT_FALSE(shown(bar) && sceneBox(bar).intersects(sceneBox(level))) << "a snack bar covers the level meter";
    EXPECT_TRUE(waitUntil([&] { return level->property("level").toDouble() > 0.5; }));
    screen.screenshot(QStringLiteral("recording-model-%1").arg(QString::fromLatin1(c.name)));

    // The student leaves for the start page: no snack bar follows with the notice.
    recording.click("recordingClose");
    EXPECT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("page_RecordingPage")) == nullptr; }));
    settle(std::chrono::milliseconds(300));
    snack = find(screen, QStringLiteral("snackText"));
    EXPECT_FALSE(shown(snack) && snack->property("text").toString() == notice.message);
    waitForFrame(screen.window());
  }
}

INSTANTIATE_TEST_SUITE_P(Reasons, RecordingPageMissingModelTest,
                         ::testing::Values(MissingModelCase{"failed", SttNotice::modelFailed, true},
                                           MissingModelCase{"damaged", SttNotice::modelDamaged, false},
                                           MissingModelCase{"recogniserNotStarted", SttNotice::recogniserNotStarted, false},
                                           MissingModelCase{"otherVersion", SttNotice::modelOtherVersion, true},
                                           MissingModelCase{"recogniserLost", SttNotice::recogniserLost, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop that could not complete the recording's row (the database refuses the write, as on a read-only
// or full disk) is told on the page, which stays: after a capture that filled the disk, with the reason,
// and after End, which then opens no lecture; in English, Arabic and Traditional Chinese.
TEST_F(RecordingPageScreenTest, AStopThatCouldNotSaveTheRowIsToldOnThePageWhichStays) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    RecordingScreen recording(languageTag, [](RecordingSessionRig& rig) {
      rig.captureFile = FullDiskFile::factory(WavPcm::headerBytes + WavPcm::byteRate + 500);
    });
    ScreenHarness& screen = recording.screen;
    RecordingSessionRig& rig = recording.rig;
    ASSERT_NE(recording.open(), nullptr);
    awaitTask(screen.container().future(databaseInitProvider));
    const std::shared_ptr<AppDatabase> database = screen.container().read(databaseProvider);
    awaitTask(database->customStatement(
        QStringLiteral("CREATE TRIGGER refuse_completion BEFORE UPDATE OF status ON recordings "
                       "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END")));
    const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
    const QString location = router->location();
    const auto notifier = recording.notifier();
    const QString appName = QStringLiteral("Tallowin");

    ASSERT_TRUE(recording.start());
    rig.recorder->push(tonePcm(1.0, 0.1));
    rig.recorder->push(tonePcm(1.0, 0.1));
    ASSERT_TRUE(recording.noticeShows(l10n::tr().recordingDiskFullNotSaved(appName)));
    EXPECT_EQ(notifier->state().status, RecordingSessionStatus::idle);
    settle(std::chrono::milliseconds(300));
    screen.screenshot(QStringLiteral("recording-disk-full-not-saved"));

    // Room on the disk again, not in the database: End stops, stays and tells it.
    rig.captureFile = nullptr;
    ASSERT_TRUE(recording.start());
    EXPECT_FALSE(shown(find(screen, QStringLiteral("captureIssue"))));
    rig.recorder->push(tonePcm(1.0, 0.1));
    recording.click("endButton");
    ASSERT_TRUE(recording.noticeShows(l10n::tr().recordingNotSavedYet(appName)));
    EXPECT_EQ(notifier->state().status, RecordingSessionStatus::idle);
    settle(std::chrono::milliseconds(300));
    EXPECT_EQ(router->location(), location);
    EXPECT_NE(find(screen, QStringLiteral("page_RecordingPage")), nullptr);
    EXPECT_FALSE(find(screen, QStringLiteral("endButton"))->isEnabled());
    screen.screenshot(QStringLiteral("recording-not-saved"));
  }
}

// From the keyboard, each control of the bar shows the kit's focus ring where it can be seen: highlight
// and End (more than a faint fill), and the round microphone, whose dark circle would swallow a ring
// drawn on its edge, before and while recording, also after Space has started the recording from it.
TEST_F(RecordingPageScreenTest, TheBarsControlsShowAFocusRingThatCanBeSeen) {
  RecordingScreen recording(QStringLiteral("en"));
  ScreenHarness& screen = recording.screen;
  ASSERT_NE(recording.open(), nullptr);
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  // The pixels of the control's box and a few around it that change clearly (by a third of the colour
  // range or more) when the control takes the focus from the keyboard: a ring drawn where it shows.
  const auto ringPixels = [&](QQuickItem* control) {
    const QRect box = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()))
                          .toAlignedRect()
                          .adjusted(-6, -6, 6, 6);
    // The focus elsewhere first: on the close button, as a click puts it there.
    find(screen, QStringLiteral("recordingClose"))->forceActiveFocus(Qt::MouseFocusReason);
    waitForFrame(screen.window());
    const QImage unfocused = screen.window().grabWindow().copy(box);
    control->forceActiveFocus(Qt::TabFocusReason);
    waitForFrame(screen.window());
    const QImage focused = screen.window().grabWindow().copy(box);
    int changed = 0;
    for (int y = 0; y < box.height(); ++y) {
      for (int x = 0; x < box.width(); ++x) {
        const QColor a = unfocused.pixelColor(x, y);
        const QColor b = focused.pixelColor(x, y);
        const int difference = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                          std::abs(a.blue() - b.blue())});
        if (difference >= 85) ++changed;
      }
    }
    return changed;
  };
  // A ring goes all around: at least once the box's perimeter.
  const auto perimeter = [](QQuickItem* control) { return int(2 * (control->width() + control->height())); };

  QQuickItem* mic = find(screen, QStringLiteral("micButton"));
  EXPECT_GE(ringPixels(mic), perimeter(mic)) << "ready";

  // Space on the focused microphone starts the recording; the focus and its ring stay on it.
  mic->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&screen.window(), Qt::Key_Space);
  const auto notifier = recording.notifier();
  ASSERT_TRUE(waitUntil([&] { return notifier->state().status == RecordingSessionStatus::recording; }));
  ASSERT_TRUE(waitUntil([&] { return mic->isEnabled(); }));
  EXPECT_TRUE(mic->hasActiveFocus());
  EXPECT_TRUE(mic->property("visualFocus").toBool());
  EXPECT_GE(ringPixels(mic), perimeter(mic)) << "recording";

  for (const char* name : {"highlightButton", "endButton"}) {
    SCOPED_TRACE(name);
    QQuickItem* control = find(screen, QString::fromLatin1(name));
    ASSERT_TRUE(control->isEnabled());
    EXPECT_GE(ringPixels(control), perimeter(control));
  }
  screen.screenshot(QStringLiteral("recording-end-focused"));
}

// The four controls of the bar stand at even steps across the window, in reading order: highlight,
// split, the microphone, end from the left, from the right in Arabic; in the usual and in a narrow window.
TEST_F(RecordingPageScreenTest, TheControlsAreSpreadEvenlyAndMirrored) {
  struct Case {
    QString language;
    QSize size;
  };
  const Case cases[] = {{QStringLiteral("en"), QSize(1280, 720)}, {QStringLiteral("ar"), QSize(1280, 720)},
                        {QStringLiteral("zh-Hant"), QSize(1280, 720)}, {QStringLiteral("en"), QSize(800, 600)},
                        {QStringLiteral("ar"), QSize(800, 600)}, {QStringLiteral("zh-Hant"), QSize(800, 600)}};
  for (const Case& c : cases) {
    SCOPED_TRACE((c.language + QStringLiteral(" %1x%2").arg(c.size.width()).arg(c.size.height())).toStdString());
    RecordingScreen recording(c.language);
    ScreenHarness& screen = recording.screen;
    screen.window().resize(c.size);
    QQuickItem* page = recording.open();
    ASSERT_NE(page, nullptr);
    waitForFrame(screen.window());
    const qreal width = page->width();
    ASSERT_EQ(width, c.size.width());
    std::vector<qreal> centres;
    for (const char* name : {"highlightButton", "splitButton", "micButton", "endButton"}) {
      QQuickItem* control = find(screen, QString::fromLatin1(name));
      ASSERT_NE(control, nullptr) << name;
      centres.push_back(control->mapToScene(QPointF(control->width() / 2, 0)).x());
    }
    // A quarter of the width apart, the first an eighth in from its side.
    const bool mirrored = c.language == QLatin1String("ar");
    const qreal step = mirrored ? -width / 4 : width / 4;
    const qreal first = mirrored ? width * 7 / 8 : width / 8;
    for (std::size_t i = 0; i < centres.size(); ++i) {
      EXPECT_NEAR(centres.at(i), first + qreal(i) * step, 1.5) << "control " << i;
    }
    screen.screenshot(QStringLiteral("recording-controls-%1").arg(c.size.width()));
  }
}

TEST_F(RecordingPageScreenTest, ANarrowWindowAndACourseThatIsNotANumber) {
  RecordingScreen recording(QStringLiteral("en"));
  ScreenHarness& screen = recording.screen;
  screen.window().resize(800, 600);
  QQuickItem* page = recording.open(QStringLiteral("/lectures/new?courseId=x"));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(find(screen, QStringLiteral("recordingTitle"))->property("text").toString(), l10n::tr().newLecture());
  // The close button, the chips and the controls are all on screen in the narrow window.
  for (const char* name : {"recordingClose", "chipLanguage", "chipLength", "chipEngine", "chipAiStt", "highlightButton",
                           "splitButton", "micButton", "endButton"}) {
    SCOPED_TRACE(name);
    QQuickItem* item = find(screen, QString::fromLatin1(name));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(shown(item));
  }
  screen.screenshot(QStringLiteral("recording-idle-narrow"));

  // The length chip opens its sheet; the length chosen there shows on the chip.
  recording.click("chipLength");
  QQuickItem* longest = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    longest = find(screen, QStringLiteral("segmentLength_200"));
    return shown(longest);
  }));
  settle(std::chrono::milliseconds(400));  // the sheet's entrance
  clickItem(screen.window(), longest);
  QQuickItem* lengthChip = find(screen, QStringLiteral("chipLength"));
  EXPECT_TRUE(waitUntil([&] { return lengthChip->property("text").toString() == l10n::tr().charsLabel(200); }))
      << lengthChip->property("text").toString().toStdString();
  // The engine chip opens the engine sheet (once the length sheet has gone); the engine chosen there is
  // stored.
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("segmentLength_200"))); }));
  settle(std::chrono::milliseconds(300));
  recording.click("chipEngine");
  QQuickItem* onDevice = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    onDevice = find(screen, QStringLiteral("engineTile_onDevice"));
    return shown(onDevice);
  }));
  settle(std::chrono::milliseconds(400));
  clickItem(screen.window(), onDevice);
  const auto preferences = screen.container().read(preferenceStoreProvider);
  EXPECT_TRUE(waitUntil([&] {
    return preferences->getString(QString::fromLatin1(preference_keys::kSttEngine)) == QLatin1String("onDevice");
  }));

  // The cross leaves the screen (once the engine sheet has gone).
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("engineTile_onDevice"))); }));
  settle(std::chrono::milliseconds(300));
  recording.click("recordingClose");
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  EXPECT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/"); })) << router->location().toStdString();
}

}  // namespace
