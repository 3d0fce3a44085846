// Playback over a fake player: the single timeline over several parts (duration, position, seeking),
// range playback, reloading the same source, the playing stream and the static file checks.

#include "l10n/l10n.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/playback_state_error.h"
#include "services/storage/app_data_dir.h"
#include "support/await.h"
#include "support/fake_audio_player.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using test_support::awaitTask;
using test_support::FakeAudioPlayer;
using test_support::FakeAudioPlayerLog;

namespace {

using Seek = QPair<qint64, std::optional<int>>;

// Runs a real AudioPlaybackService over a FakeAudioPlayer, with stored paths resolved under a
// temporary data root. A test calls the service and reads what reached the player from the shared
// log_, then reports positions or playing changes through player_ and checks what the service
// makes of them. The service owns the fake, so player_ is only a borrowed pointer. The file checks
// and the duration probe are static: they use the data root, and the probe gets a player of its
// own.
class AudioPlaybackServiceTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    root_ = tempPath(QStringLiteral("data"));
    AppDataDir::resetForTesting();
    // The lambda reads root_ when it is called, not when it is installed, and it holds the
    // fixture's this pointer, which is why TearDown has to replace it.
    AppDataDir::setFolderLookupForTesting([this] { return PlatformFolders{tempPath(QStringLiteral("Documents")), root_}; });
    auto player = std::make_unique<FakeAudioPlayer>(log_);
    // Taken before the move below, which leaves the local pointer empty.
    player_ = player.get();
    service_ = std::make_unique<AudioPlaybackService>(std::move(player));
  }
  void TearDown() override {
    service_.reset();
    AppDataDir::resetForTesting();
    AppDataDir::setFolderLookupForTesting({});
  }

  QString inRoot(const QString& stored) const { return root_ + QLatin1Char('/') + stored; }

  // ASSERT_TRUE returns from this helper only, so a failed open marks the test as failed but does
  // not stop it. The bytes are flushed when out closes at the end of the scope.
  void write(const QString& stored, const QByteArray& bytes) const {
    QDir().mkpath(QFileInfo(inRoot(stored)).absolutePath());
    QFile out(inRoot(stored));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }

  // Two parts of 60,000 and 30,000 ms.
  const QList<PlaybackClip> twoParts_ = {{QStringLiteral("recordings/p0.wav"), 60'000},
                                         {QStringLiteral("recordings/p1.wav"), 30'000}};

  QString root_;
  // Shared with the fake, so the counts can still be read once the player has been released.
  std::shared_ptr<FakeAudioPlayerLog> log_ = std::make_shared<FakeAudioPlayerLog>();
  FakeAudioPlayer* player_ = nullptr;
  std::unique_ptr<AudioPlaybackService> service_;
};

TEST_F(AudioPlaybackServiceTest, PartsFormOneTimeline) {
  EXPECT_EQ(awaitTask(service_->loadParts(twoParts_)), 90'000);
  // Both parts reach the player in a single load, logged as one entry with the paths joined by a
  // bar.
  EXPECT_EQ(log_->loads, QStringList{inRoot("recordings/p0.wav") + "|" + inRoot("recordings/p1.wav")});
  EXPECT_EQ(service_->duration(), 90'000);

  // A target is mapped to an offset and a part index: 75,000 - 60,000 = 15,000 in part 1. The
  // boundary 60,000 belongs to the later part. A negative target becomes 0, while 100,000, past
  // the 90,000 end, is passed on as 40,000 in part 1.
  const QList<QPair<qint64, Seek>> seeks = {{75'000, {15'000, 1}}, {100'000, {40'000, 1}}, {0, {0, 0}},
                                            {-5, {0, 0}},          {59'999, {59'999, 0}},  {60'000, {0, 1}}};
  for (const auto& [target, expected] : seeks) {
    log_->seeks.clear();
    awaitTask(service_->seekMs(target));
    EXPECT_EQ(log_->seeks, QList<Seek>{expected}) << target;
  }

  QList<qint64> published;
  QObject::connect(service_.get(), &AudioPlaybackService::positionChanged, [&](qint64 ms) { published.append(ms); });
  // The way back adds the lengths of the earlier parts: 5,000 in part 1 is 60,000 + 5,000 =
  // 65,000. A position without an index gets no offset.
  const QList<QPair<std::optional<int>, qint64>> positions = {{1, 5'000}, {0, 1'234}, {std::nullopt, 700}};
  const QList<qint64> timeline = {65'000, 1'234, 700};
  for (qsizetype i = 0; i < positions.size(); ++i) {
    player_->reachPosition(positions[i].first, positions[i].second);
    EXPECT_EQ(service_->position(), timeline[i]) << i;
  }
  EXPECT_EQ(published, timeline);
}

TEST_F(AudioPlaybackServiceTest, OneFileUsesThePlayersOwnTimeline) {
  player_->loadDuration = 42'000;
  EXPECT_EQ(awaitTask(service_->load(QStringLiteral("recordings/one.wav"))), 42'000);
  EXPECT_EQ(log_->loads, QStringList{inRoot("recordings/one.wav")});
  awaitTask(service_->seekMs(75'000));
  // The target goes through unchanged and without an index, even though it lies beyond the 42,000
  // ms of the file.
  EXPECT_EQ(log_->seeks, QList<Seek>{Seek(75'000, std::nullopt)});
  player_->reachPosition(3, 5'000);  // an index means nothing for one file
  EXPECT_EQ(service_->position(), 5'000);
  EXPECT_EQ(service_->duration(), 42'000);

  // One clip plays as that one file.
  log_->loads.clear();
  // The player's 42,000 ms wins over the 1,000 ms the clip states, because a single clip takes the
  // one-file path.
  EXPECT_EQ(awaitTask(service_->loadParts({{QStringLiteral("recordings/solo.wav"), 1'000}})), 42'000);
  EXPECT_EQ(log_->loads, QStringList{inRoot("recordings/solo.wav")});
}

TEST_F(AudioPlaybackServiceTest, LoadingTheSameSourceAgainKeepsPositionAndState) {
  awaitTask(service_->load(QStringLiteral("recordings/one.wav")));
  awaitTask(service_->play());
  player_->reachPosition(0, 12'000);
  EXPECT_EQ(awaitTask(service_->load(QStringLiteral("recordings/one.wav"))), 60'000);
  // The second load returned the known duration without reaching the player, which is what
  // preserves the position.
  EXPECT_EQ(log_->loads.size(), 1);
  EXPECT_EQ(service_->position(), 12'000);
  EXPECT_TRUE(service_->isPlaying());

  EXPECT_EQ(awaitTask(service_->loadParts(twoParts_)), 90'000);
  player_->reachPosition(1, 2'000);
  EXPECT_EQ(awaitTask(service_->loadParts(twoParts_)), 90'000);
  EXPECT_EQ(log_->loads.size(), 2);
  EXPECT_EQ(service_->position(), 62'000);

  // Another length makes other clips: loaded anew.
  QList<PlaybackClip> longer = twoParts_;
  // The paths stay the same, so only the length tells the two lists apart.
  longer[1].durationMs = 31'000;
  EXPECT_EQ(awaitTask(service_->loadParts(longer)), 91'000);
  EXPECT_EQ(log_->loads.size(), 3);
  // Back to a single file after parts: loaded anew, the timeline is the player's again.
  awaitTask(service_->load(QStringLiteral("recordings/one.wav")));
  // This file was loaded at the start of the test, but only the current source counts as already
  // loaded.
  EXPECT_EQ(log_->loads.size(), 4);
  EXPECT_EQ(service_->duration(), 60'000);
}

TEST_F(AudioPlaybackServiceTest, NoClipsIsNotPlayable) {
  try {
    awaitTask(service_->loadParts({}));
    ADD_FAILURE() << "empty clips loaded";
  } catch (const PlaybackStateError& error) {
    EXPECT_EQ(error.message(), l10n::tr().noPlayableSegments());
  }
  // The empty list is refused before the player is touched.
  EXPECT_TRUE(log_->loads.isEmpty());
}

TEST_F(AudioPlaybackServiceTest, PlayRangePausesWhenTheTimelineReachesItsEnd) {
  awaitTask(service_->loadParts(twoParts_));
  awaitTask(service_->playRange(70'000, 80'000));
  // 70,000 on the timeline is 10,000 in part 1, and the end of 80,000 is 20,000 there. The report
  // of 19,999 below is therefore one millisecond short of the pause.
  EXPECT_EQ(log_->seeks, QList<Seek>{Seek(10'000, 1)});
  EXPECT_EQ(log_->plays, 1);
  player_->reachPosition(1, 19'999);
  EXPECT_EQ(log_->pauses, 0);
  player_->reachPosition(1, 20'000);
  EXPECT_EQ(log_->pauses, 1);
  player_->reachPosition(1, 25'000);  // the watch ended with the pause
  EXPECT_EQ(log_->pauses, 1);

  struct Case {
    const char* label;
    std::function<void()> after;  // what happens after playRange(0, 1000)
    qint64 endMs;
  };
  // The cases share one service and run in order, so each playRange also has to replace whatever
  // the case before left behind.
  const std::vector<Case> cases = {
      {"play cancels", [this] { awaitTask(service_->play()); }, 1'000},
      {"stop cancels", [this] { awaitTask(service_->stop()); }, 1'000},
      {"a new range replaces", [this] { awaitTask(service_->playRange(0, 50'000)); }, 1'000},
      {"an empty range plays on", [] {}, 0},
  };
  for (const Case& c : cases) {
    awaitTask(service_->playRange(0, c.endMs));
    c.after();
    // Counted after the case's action, so that a pause made by the action itself is not mistaken
    // for the range stop.
    const int pauses = log_->pauses;
    // Past the first range's end of 1,000 but well inside the replacement's 50,000, so a pause
    // here could only come from the old range.
    player_->reachPosition(0, 5'000);
    EXPECT_EQ(log_->pauses, pauses) << c.label;
  }
  // A plain pause keeps the range stop.
  awaitTask(service_->playRange(0, 1'000));
  awaitTask(service_->pause());
  // Includes the explicit pause above; the range stop must add exactly one more.
  const int pauses = log_->pauses;
  player_->reachPosition(0, 1'000);
  EXPECT_EQ(log_->pauses, pauses + 1);
}

TEST_F(AudioPlaybackServiceTest, PlayingStreamDropsRepeatsAndToggleFollowsIt) {
  QList<bool> published;
  QObject::connect(service_.get(), &AudioPlaybackService::playingChanged, [&](bool playing) { published.append(playing); });
  awaitTask(service_->load(QStringLiteral("recordings/one.wav")));
  awaitTask(service_->toggle());
  // The player reports a state the service already has from the toggle; such a repeat must not be
  // published again.
  player_->setPlaying(true);
  awaitTask(service_->toggle());
  player_->setPlaying(false);
  EXPECT_EQ(log_->plays, 1);
  EXPECT_EQ(log_->pauses, 1);
  // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(published, (QList<bool>{true, false}));

  awaitTask(service_->dispose());
  EXPECT_EQ(log_->releases, 1);
}

TEST_F(AudioPlaybackServiceTest, FileChecksNeedAFileWithBytes) {
  write(QStringLiteral("recordings/empty.wav"), QByteArray());
  // One byte is enough: the check looks at the size, not at whether the content is valid audio.
  write(QStringLiteral("recordings/full.wav"), "R");
  // A folder with an audio file's name exists on disk but must not pass as a file.
  QDir().mkpath(inRoot("recordings/folder.wav"));
  const QList<QPair<std::optional<QString>, bool>> cases = {{std::nullopt, false},
                                                            {QString(), false},
                                                            {QStringLiteral("recordings/missing.wav"), false},
                                                            {QStringLiteral("recordings/empty.wav"), false},
                                                            {QStringLiteral("recordings/folder.wav"), false},
                                                            {QStringLiteral("recordings/full.wav"), true},
                                                            {inRoot("recordings/full.wav"), true}};
  // The last case shows that an absolute path is accepted as well as one relative to the data
  // root.
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(awaitTask(AudioPlaybackService::fileExists(path)), expected) << path.value_or("(none)").toStdString();
  }
  EXPECT_TRUE(awaitTask(AudioPlaybackService::anyFileExists(
      {QStringLiteral("recordings/missing.wav"), QStringLiteral("recordings/empty.wav"), QStringLiteral("recordings/full.wav")})));
  EXPECT_FALSE(awaitTask(AudioPlaybackService::anyFileExists(
      {QStringLiteral("recordings/missing.wav"), QStringLiteral("recordings/empty.wav")})));
  // With no candidates there is nothing to find, so the answer is false, not an error.
  EXPECT_FALSE(awaitTask(AudioPlaybackService::anyFileExists({})));
}

TEST_F(AudioPlaybackServiceTest, ProbeDurationTruncatesAndAlwaysReleasesItsPlayer) {
  struct Case {
    const char* label;
    std::optional<qint64> duration;
    bool failLoad;
    int expected;
  };
  // Whole seconds, rounded down: 59,900 ms gives 59 and 999 ms gives 0. An unknown duration and a
  // failed load both give 0 instead of an exception.
  const Case cases[] = {{"59.9 s", 59'900, false, 59},
                        {"no duration", std::nullopt, false, 0},
                        {"under a second", 999, false, 0},
                        {"load fails", 10'000, true, 0}};
  for (const Case& c : cases) {
    // A new log for each case, so the single load and release expected below belong to this probe
    // alone.
    auto log = std::make_shared<FakeAudioPlayerLog>();
    // The return type is spelled out because the lambda returns a pointer to the fake where the
    // base type is wanted. Holding c by reference is enough, since the probe is awaited within the
    // same iteration.
    auto makePlayer = [&c, log]() -> std::unique_ptr<AudioPlayer> {
      auto player = std::make_unique<FakeAudioPlayer>(log);
      player->loadDuration = c.duration;
      player->failLoad = c.failLoad;
      return player;
    };
    EXPECT_EQ(awaitTask(AudioPlaybackService::probeDurationSec(QStringLiteral("recordings/x.wav"), makePlayer)),
              c.expected)
        << c.label;
    EXPECT_EQ(log->loads, QStringList{inRoot("recordings/x.wav")}) << c.label;
    // Holds for the failing load too: the probe must not leave its player open on any of these
    // paths.
    EXPECT_EQ(log->releases, 1) << c.label;
  }
}

}  // namespace
