// The lecture player bar's state over the application's playback service: what it loads (one file, one
// part, a gap-free sequence), the start position and auto-play, the slider and time it shows, the
// operations of the lecture screen before and after loading and after the player is released, and a load
// that fails. First over a scripted audio player whose log shows the calls, then over the real libmpv
// player with WAV files.

#include "features/lecture/widgets/lecture_player_bar_controller.h"
#include "platform/player/mpv_audio_player.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/playback_providers.h"

#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fake_audio_player.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using test_support::awaitTask;
using test_support::FakeAudioPlayer;
using test_support::FakeAudioPlayerLog;
using test_support::pcmPattern;
using test_support::TempDirTest;
using test_support::waitUntil;
using test_support::wavBytes;
using test_support::writeBytes;

namespace {

// Exercises one controller class against two players behind the same playback service. A test sets
// the inputs, calls `shown()` to start the load and waits until `loaded()` or `failed()` turns
// true; before that the controller's jumps do nothing. With the scripted player the exact calls
// are read from a shared log and positions are injected by hand. With libmpv real files play, so
// those tests check ranges of positions. The service is shared through the container and outlives
// the controllers, which is what lets a second bar follow a first.
QCoro::Task<QString> underRoot(QString root, QString storedPath) { co_return QDir(root).filePath(storedPath); }

// The lambda hands its captured root to a coroutine that takes it by value. The path thus lives in
// the coroutine's frame and stays valid even if the resolver is gone. With root `/data`,
// `recordings/rec_1.wav` becomes `/data/recordings/rec_1.wav`.
AudioPlaybackService::PathResolver resolverUnder(const QString& root) {
  return [root](QString storedPath) { return underRoot(root, std::move(storedPath)); };
}

using Seek = QPair<qint64, std::optional<int>>;

// Keeps the log, the player and the service together. A logged `Seek` is a position in
// milliseconds plus the index of the part it lies in, or no index when a single file is loaded.
class LecturePlayerBarFakeTest : public ::testing::Test {
 protected:
  // Also called by the table test for each case, so everything a case can change is created or
  // reset here.
  void SetUp() override {
    log = std::make_shared<FakeAudioPlayerLog>();
    seeksBeforeFirstPlay.reset();
    auto fake = std::make_unique<FakeAudioPlayer>(log);
    // Taken before ownership moves into the service; the raw pointer is valid as long as that
    // service lives.
    player = fake.get();
    service = std::make_shared<AudioPlaybackService>(std::move(fake), resolverUnder(QStringLiteral("/data")));
    container = std::make_unique<rx::ProviderContainer>(
        std::vector<rx::Override>{audioPlaybackServiceProvider.overrideWithValue(service)});
    // How many seeks had been made when playback first started.
    QObject::connect(player, &AudioPlayer::playingChanged, [this](bool playing) {
      // Keeps the first start alone; it stays empty if playback never begins, and later starts do
      // not overwrite it.
      if (playing && !seeksBeforeFirstPlay) seeksBeforeFirstPlay = int(log->seeks.size());
    });
  }

  // Sets the inputs but does not start the load, so a test can look at or use the bar before its
  // first frame.
  std::unique_ptr<LecturePlayerBarController> bar(const QString& audioPath, const QList<PlaybackClip>& parts = {},
                                                  std::optional<qint64> seekPosition = std::nullopt,
                                                  bool autoPlay = false) {
    auto controller = std::make_unique<LecturePlayerBarController>(*container);
    controller->setAudioPath(audioPath);
    controller->setParts(parts);
    controller->setSeekPosition(seekPosition);
    controller->setAutoPlay(autoPlay);
    return controller;
  }

  // Shows the bar and waits until its load has ended either way.
  static void show(LecturePlayerBarController& controller) {
    // Starts the load. A failed wait leaves this helper but not the calling test, so the tests
    // check `loaded()` or `failed()` again themselves.
    controller.shown();
    ASSERT_TRUE(waitUntil([&] { return controller.loaded() || controller.failed(); }));
  }

  std::shared_ptr<FakeAudioPlayerLog> log;
  FakeAudioPlayer* player = nullptr;
  std::shared_ptr<AudioPlaybackService> service;
  std::unique_ptr<rx::ProviderContainer> container;
  std::optional<int> seeksBeforeFirstPlay;
};

TEST_F(LecturePlayerBarFakeTest, LoadsTheFileThePartOrTheSequenceThenSeeksThenPlays) {
  const QList<PlaybackClip> threeParts{{QStringLiteral("uploads/p0.wav"), 60'000},
                                      {QStringLiteral("uploads/p1.wav"), 60'000},
                                      {QStringLiteral("uploads/p2.wav"), 30'000}};
  // `loads` holds one string per load; a sequence appears as its paths joined with `|`, which
  // tells one gap-free load from three separate ones.
  const struct {
    const char* name;
    QList<PlaybackClip> parts;
    std::optional<qint64> seekPosition;
    bool autoPlay;
    QStringList loads;
    QList<Seek> seeks;
    int plays;
  } cases[] = {
      {"one file", {}, std::nullopt, false, {QStringLiteral("/data/recordings/rec_1.wav")}, {}, 0},
      {"one part: that part's file, not the audio path",
       {{QStringLiteral("uploads/only.wav"), 40'000}},
       std::nullopt,
       true,
       {QStringLiteral("/data/uploads/only.wav")},
       {},
       1},
      {"a start position of 0 is still sought before auto-play",
       {},
       0,
       true,
       {QStringLiteral("/data/recordings/rec_1.wav")},
       {{0, std::nullopt}},
       1},
      {"three parts as one sequence, started inside the second",
       threeParts,
       75'000,
       false,
       {QStringLiteral("/data/uploads/p0.wav|/data/uploads/p1.wav|/data/uploads/p2.wav")},
       {{15'000, 1}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case an empty log and a new player; otherwise the counts of one case would add to
    // the next.
    SetUp();
    auto controller = bar(QStringLiteral("recordings/rec_1.wav"), c.parts, c.seekPosition, c.autoPlay);
    EXPECT_FALSE(controller->loaded());
    EXPECT_TRUE(log->loads.isEmpty()) << "nothing loads before the first frame";
    show(*controller);
    EXPECT_TRUE(controller->loaded());
    EXPECT_FALSE(controller->failed());
    EXPECT_EQ(log->loads, c.loads);
    EXPECT_EQ(log->seeks, c.seeks);
    EXPECT_EQ(log->plays, c.plays);
    if (c.plays > 0) {
      // Every seek of the case was made before the first start, so the listener never hears the
      // beginning before the jump.
      EXPECT_EQ(seeksBeforeFirstPlay, std::optional<int>(int(c.seeks.size())));
    }

    // A second first frame, or inputs changed afterwards, load nothing more.
    controller->setAudioPath(QStringLiteral("recordings/other.wav"));
    controller->shown();
    EXPECT_EQ(log->loads, c.loads);
  }
}

TEST_F(LecturePlayerBarFakeTest, ThreePartsShowTheirTotalAndTheSliderSeeksInsideTheSecondPart) {
  auto controller = bar(QStringLiteral("recordings/merged.wav"), {{QStringLiteral("uploads/p0.wav"), 60'000},
                                                                  {QStringLiteral("uploads/p1.wav"), 60'000},
                                                                  {QStringLiteral("uploads/p2.wav"), 30'000}});
  show(*controller);
  // 60 + 60 + 30 seconds make 150,000 ms, shown as 02:30.
  EXPECT_EQ(controller->total(), 150'000);
  EXPECT_EQ(controller->sliderMaximum(), 150'000);
  EXPECT_EQ(controller->timeText(), QStringLiteral("00:00 / 02:30"));

  // The slider gives fractions: 90,000.4 is taken as 90,000, and less the 60,000 of the first part
  // that is 30,000 in part 1.
  controller->moveSlider(90'000.4);
  ASSERT_FALSE(log->seeks.isEmpty());
  EXPECT_EQ(log->seeks.last(), Seek(30'000, 1));
  controller->toggle();
  EXPECT_EQ(log->plays, 1);
  EXPECT_TRUE(controller->playing());

  // The player reports its place inside the second part; the bar shows it on the whole timeline.
  player->reachPosition(1, 31'200);
  // 60,000 ms of the first part plus 31,200 inside the second.
  EXPECT_EQ(controller->position(), 91'200);
  EXPECT_EQ(controller->sliderValue(), 91'200);
  // 91.2 seconds read 01:31, as the fraction is dropped.
  EXPECT_EQ(controller->timeText(), QStringLiteral("01:31 / 02:30"));

  controller->toggle();
  EXPECT_EQ(log->pauses, 1);
  EXPECT_FALSE(controller->playing());
}

TEST_F(LecturePlayerBarFakeTest, WithoutADurationTheSliderRunsToOneAndTheTotalReadsZero) {
  // Has to be set before the bar loads, since the duration comes with the load.
  player->loadDuration = std::nullopt;
  auto controller = bar(QStringLiteral("recordings/rec_1.wav"));
  show(*controller);
  EXPECT_EQ(controller->total(), 0);
  // A maximum of 1 keeps the slider's range from being empty when the total is 0.
  EXPECT_EQ(controller->sliderMaximum(), 1);
  EXPECT_EQ(controller->sliderValue(), 0);
  EXPECT_EQ(controller->timeText(), QStringLiteral("00:00 / 00:00"));
  player->reachPosition(0, 4'000);
  // The position of 4,000 is cut to the slider's maximum of 1, while the time text goes on showing
  // the real place.
  EXPECT_EQ(controller->sliderValue(), 1);
  EXPECT_EQ(controller->timeText(), QStringLiteral("00:04 / 00:00"));
}

TEST_F(LecturePlayerBarFakeTest, SegmentsAndJumpsPlayOnlyOnceLoaded) {
  auto controller = bar(QStringLiteral("recordings/rec_1.wav"));
  // Before the load both calls must finish without doing anything; awaiting them also shows that
  // they do not wait for a load that has not begun.
  awaitTask(controller->playSegment(1'000, 2'000));
  awaitTask(controller->seekTo(5'000));
  EXPECT_TRUE(log->seeks.isEmpty());
  EXPECT_EQ(log->plays, 0);

  show(*controller);
  awaitTask(controller->seekTo(5'000));
  EXPECT_EQ(log->seeks, (QList<Seek>{{5'000, std::nullopt}}));
  // A jump also starts playback; no separate call was made for it.
  EXPECT_EQ(log->plays, 1);

  awaitTask(controller->playSegment(1'000, 2'000));
  EXPECT_EQ(log->seeks.last(), Seek(1'000, std::nullopt));
  EXPECT_EQ(log->plays, 2);
  player->reachPosition(0, 1'500);
  EXPECT_EQ(log->pauses, 0);
  // The end belongs to the stop condition: 1,500 plays on, and exactly 2,000 pauses.
  player->reachPosition(0, 2'000);
  EXPECT_EQ(log->pauses, 1) << "the segment stops at its end";
}

TEST_F(LecturePlayerBarFakeTest, AfterDisposingThePlayerTheBarIgnoresJumpsAndTheNextBarStillPlays) {
  auto controller = bar(QStringLiteral("recordings/rec_1.wav"), {}, std::nullopt, true);
  show(*controller);
  ASSERT_EQ(log->plays, 1);

  // Stops playback and unloads this bar. Afterwards it is neither loaded nor failed, a state of
  // its own in which jumps are dropped.
  awaitTask(controller->disposePlayer());
  EXPECT_EQ(log->stops, 1);
  EXPECT_FALSE(controller->loaded());
  EXPECT_FALSE(controller->failed());
  awaitTask(controller->seekTo(8'000));
  awaitTask(controller->playSegment(1'000, 2'000));
  EXPECT_TRUE(log->seeks.isEmpty());
  EXPECT_EQ(log->plays, 1);

  // The shared player was not released: the next lecture's bar loads and plays on it.
  auto next = bar(QStringLiteral("recordings/rec_2.wav"), {}, std::nullopt, true);
  show(*next);
  EXPECT_TRUE(next->loaded());
  EXPECT_EQ(log->releases, 0);
  EXPECT_EQ(log->loads.last(), QStringLiteral("/data/recordings/rec_2.wav"));
  // The log is shared by both bars: one start from each.
  EXPECT_EQ(log->plays, 2);
  EXPECT_TRUE(service->isPlaying());
}

TEST_F(LecturePlayerBarFakeTest, AFailedLoadLeavesTheBarUnplayableForGood) {
  player->failLoad = true;
  // A start position and auto-play are both requested, so a load that carried on after its error
  // would leave a seek or a start in the log.
  auto controller = bar(QStringLiteral("recordings/rec_1.wav"), {}, 3'000, true);
  show(*controller);
  EXPECT_TRUE(controller->failed());
  EXPECT_FALSE(controller->loaded());
  EXPECT_EQ(controller->error(), std::optional<QString>(QStringLiteral("cannot open")));
  EXPECT_TRUE(log->seeks.isEmpty()) << "nothing after the failed step";
  EXPECT_EQ(log->plays, 0);

  // From here a load would succeed, so the single entry in the log proves that a second `shown()`
  // does not try again.
  player->failLoad = false;
  controller->shown();
  awaitTask(controller->seekTo(1'000));
  EXPECT_EQ(log->loads.size(), 1);
  EXPECT_TRUE(log->seeks.isEmpty());
  EXPECT_TRUE(controller->failed());
}

TEST_F(LecturePlayerBarFakeTest, LeavingTheBarStopsPlayback) {
  auto controller = bar(QStringLiteral("recordings/rec_1.wav"), {}, std::nullopt, true);
  show(*controller);
  ASSERT_TRUE(service->isPlaying());
  // Destroying the controller is the whole act of leaving; the service outlives it and can be
  // asked whether it still plays.
  controller.reset();
  EXPECT_EQ(log->stops, 1);
  EXPECT_FALSE(service->isPlaying());
}

// The same bar over libmpv: real WAV files under a data root in a temporary folder.
class LecturePlayerBarMpvTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Leaves `service` null when the library cannot be used.
    if (const auto error = MpvAudioPlayer::libraryError()) GTEST_SKIP() << error->toStdString();
    service = std::make_shared<AudioPlaybackService>(std::make_unique<MpvAudioPlayer>(), resolverUnder(tempPath(QString())));
    container = std::make_unique<rx::ProviderContainer>(
        std::vector<rx::Override>{audioPlaybackServiceProvider.overrideWithValue(service)});
  }
  void TearDown() override {
    // Also runs after a skipped `SetUp()`, hence the null check. Awaiting the disposal lets the
    // real player finish before the fixture goes away.
    if (service) awaitTask(service->dispose());
  }

  // A WAV file of the application's format lasting `ms`, under its stored path.
  PlaybackClip wav(const QString& storedPath, qint64 ms, int seed = 0) {
    // The folder has to exist before the file can be written.
    QDir().mkpath(QFileInfo(tempPath(storedPath)).path());
    // 32 bytes of samples per millisecond, so 60,000 ms take 1,920,000 bytes. Different seeds give
    // the parts different content.
    EXPECT_TRUE(writeBytes(tempPath(storedPath), wavBytes(pcmPattern(ms * 32, seed))));
    // Returns the stored path, not the full one, because the service's resolver adds the root.
    return {storedPath, ms};
  }

  // Sets the inputs, shows the bar and waits for the load to end either way; the caller decides
  // which end it expects.
  std::unique_ptr<LecturePlayerBarController> shownBar(const QString& audioPath, const QList<PlaybackClip>& parts,
                                                       std::optional<qint64> seekPosition, bool autoPlay) {
    auto controller = std::make_unique<LecturePlayerBarController>(*container);
    controller->setAudioPath(audioPath);
    controller->setParts(parts);
    controller->setSeekPosition(seekPosition);
    controller->setAutoPlay(autoPlay);
    controller->shown();
    EXPECT_TRUE(waitUntil([&] { return controller->loaded() || controller->failed(); }));
    return controller;
  }

  std::shared_ptr<AudioPlaybackService> service;
  std::unique_ptr<rx::ProviderContainer> container;
};

TEST_F(LecturePlayerBarMpvTest, ThreePartsPlayAsOneTimelineFromWhereTheSliderIs) {
  const QList<PlaybackClip> parts{wav(QStringLiteral("uploads/p0.wav"), 60'000, 1),
                                  wav(QStringLiteral("uploads/p1.wav"), 60'000, 2),
                                  wav(QStringLiteral("uploads/p2.wav"), 30'000, 3)};
  // The audio path names no file, so a successful load shows that the parts were used in its
  // place.
  auto controller = shownBar(QStringLiteral("recordings/missing.wav"), parts, std::nullopt, false);
  ASSERT_TRUE(controller->loaded());
  EXPECT_EQ(controller->total(), 150'000);
  EXPECT_EQ(controller->timeText(), QStringLiteral("00:00 / 02:30"));

  controller->moveSlider(90'000);
  controller->toggle();
  // Strictly beyond 90,000: the seek alone would give that value, so a larger one means that sound
  // is advancing.
  ASSERT_TRUE(waitUntil([&] { return controller->playing() && controller->position() > 90'000; }));
  // Playing on from 90 s: inside the second part, 30 s into it.
  EXPECT_LT(controller->position(), 95'000);
  // Accepts 90 to 99 seconds, since real playback moves on between the checks.
  EXPECT_TRUE(controller->timeText().startsWith(QStringLiteral("01:3")));
  EXPECT_TRUE(controller->timeText().endsWith(QStringLiteral(" / 02:30")));
}

TEST_F(LecturePlayerBarMpvTest, OnePartPlaysThatFileFromTheStartPosition) {
  const PlaybackClip part = wav(QStringLiteral("uploads/only.wav"), 20'000);
  // The audio path names no file: only the part's file can play.
  auto controller = shownBar(QStringLiteral("recordings/missing.wav"), {part}, 0, true);
  ASSERT_TRUE(controller->loaded()) << controller->error().value_or(QString()).toStdString();
  // A start position of 0 is given, so a position above it shows that auto-play followed the seek.
  ASSERT_TRUE(waitUntil([&] { return controller->playing() && controller->position() > 0; }));
  EXPECT_LT(controller->position(), 5'000);
  // The total may differ slightly from the 20,000 ms written, so 50 ms either way are allowed.
  EXPECT_NEAR(double(controller->total()), 20'000.0, 50.0);
}

TEST_F(LecturePlayerBarMpvTest, AMissingFileMakesTheBarUnplayable) {
  // Auto-play is requested to show that a failed load does not lead to playback.
  auto controller = shownBar(QStringLiteral("recordings/missing.wav"), {}, std::nullopt, true);
  EXPECT_TRUE(controller->failed());
  EXPECT_FALSE(controller->loaded());
  EXPECT_FALSE(service->isPlaying());
}

TEST_F(LecturePlayerBarMpvTest, AfterDisposingThePlayerTheNextBarStillPlays) {
  const PlaybackClip first = wav(QStringLiteral("recordings/a.wav"), 10'000, 1);
  const PlaybackClip second = wav(QStringLiteral("recordings/b.wav"), 10'000, 2);
  auto controller = shownBar(first.path, {}, std::nullopt, true);
  ASSERT_TRUE(controller->loaded());
  // Awaited while the first file is playing, so this covers stopping a busy player.
  awaitTask(controller->disposePlayer());
  EXPECT_FALSE(controller->loaded());
  // The player reports the stop as an event of its own.
  ASSERT_TRUE(waitUntil([&] { return !service->isPlaying(); }));
  awaitTask(controller->seekTo(4'000));
  // Waits for something that must not happen, so the passing case uses the full 400 ms. Checking
  // once would miss a late start.
  EXPECT_FALSE(waitUntil([&] { return service->isPlaying() || service->position() >= 4'000; },
                         std::chrono::milliseconds(400)))
      << "a jump after the release plays nothing";

  auto next = shownBar(second.path, {}, 2'000, true);
  ASSERT_TRUE(next->loaded()) << next->error().value_or(QString()).toStdString();
  // Beyond 2,000 means that the second file both reached its start position and went on playing.
  ASSERT_TRUE(waitUntil([&] { return next->playing() && next->position() > 2'000; }));
  // The upper bound leaves time for polling, yet catches a start far from the requested 2 seconds.
  EXPECT_LT(next->position(), 6'000);
}

}  // namespace
