// The libmpv player against the real library with the null audio output: durations, the duration probe,
// gap-free parts into a PCM file, seeks between parts, failures and the library's location; and against
// a sound server of the test's own that hangs (SIGSTOP): the calling thread goes on, the player says it
// waits and plays once the server answers, from where the play was asked, a player released meanwhile
// leaves nothing waiting, and a duration probe does not wait at all.

#include "platform/player/mpv_audio_player.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/playback_providers.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/env_guard.h"
#include "support/private_sound_server.h"
#include "support/test_paths.h"
#include "support/tick_gaps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using test_support::awaitTask;

namespace {

QCoro::Task<QString> asGiven(QString path) { co_return path; }

class MpvAudioPlayerTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    if (const auto error = MpvAudioPlayer::libraryError()) GTEST_SKIP() << error->toStdString();
  }

  static MpvAudioPlayerOptions silent() {
    MpvAudioPlayerOptions options;
    options.audioOutput = QStringLiteral("null");
    return options;
  }

  // A WAV file of the application's PCM format lasting `ms`.
  QString wav(const QString& name, qint64 ms, int seed = 0) const {
    const QString path = tempPath(name);
    EXPECT_TRUE(test_support::writeBytes(path, test_support::wavBytes(test_support::pcmPattern(ms * 32, seed))));
    return path;
  }
};

TEST_F(MpvAudioPlayerTest, AWavReportsItsDuration) {
  MpvAudioPlayer player(silent());
  const std::optional<qint64> duration = awaitTask(player.load(wav(QStringLiteral("a.wav"), 1'500)));
  ASSERT_TRUE(duration.has_value());
  EXPECT_NEAR(static_cast<double>(*duration), 1'500.0, 20.0);
  EXPECT_TRUE(player.hasSource());
  EXPECT_FALSE(player.isPlaying());
  awaitTask(player.release());
}

TEST_F(MpvAudioPlayerTest, AFileThatCannotBePlayedFailsTheLoad) {
  MpvAudioPlayer player(silent());
  const QString notAudio = tempPath(QStringLiteral("notes.wav"));
  ASSERT_TRUE(test_support::writeBytes(notAudio, QByteArray(4000, 'x')));
  for (const QString& path : {tempPath(QStringLiteral("missing.wav")), notAudio}) {
    EXPECT_ANY_THROW(awaitTask(player.load(path))) << path.toStdString();
  }
}

TEST_F(MpvAudioPlayerTest, ProbeDurationTruncatesToWholeSeconds) {
  const auto makePlayer = [] { return std::make_unique<MpvAudioPlayer>(silent()); };
  const auto probe = [&](const QString& path) {
    return awaitTask(AudioPlaybackService::probeDurationSec(path, makePlayer, asGiven));
  };
  EXPECT_EQ(probe(wav(QStringLiteral("long.wav"), 59'900)), 59);
  EXPECT_EQ(probe(tempPath(QStringLiteral("missing.wav"))), 0);
}

TEST_F(MpvAudioPlayerTest, TwoPartsPlayWithoutAGap) {
  const QString first = wav(QStringLiteral("p0.wav"), 300, 1);
  const QString second = wav(QStringLiteral("p1.wav"), 200, 2);
  const QString out = tempPath(QStringLiteral("out.pcm"));
  MpvAudioPlayerOptions options;
  options.audioOutput = QStringLiteral("pcm");
  options.extra = {{QStringLiteral("ao-pcm-file"), out}, {QStringLiteral("ao-pcm-waveheader"), QStringLiteral("no")}};
  {
    MpvAudioPlayer player(options);
    awaitTask(player.loadSequence({first, second}));
    EXPECT_EQ(player.itemCount(), 2);
    awaitTask(player.play());
    EXPECT_TRUE(test_support::waitUntil([&] { return player.currentIndex() == 1 && !player.isPlaying(); },
                                        std::chrono::seconds(10)));
    awaitTask(player.release());
  }
  const QByteArray expected = test_support::pcmPattern(300 * 32, 1) + test_support::pcmPattern(200 * 32, 2);
  EXPECT_EQ(test_support::readBytes(out), expected);
}

// Two seeks asked at once: the second finds libmpv already on its way to the part the first selected
// while the player's own part still says the first part, or it turns back; a part the sequence lacks.
// Every seek ends; the later one decides where the player is; a refused one leaves the player where it
// was and waiting for nothing.
TEST_F(MpvAudioPlayerTest, EverySeekBetweenPartsEndsAndTheLaterOneDecides) {
  struct Case {
    const char* name;
    std::vector<std::pair<qint64, int>> seeks;  // position and part, asked in one go
    std::optional<int> part;                    // where the player ends; none: the last seek is refused
    qint64 positionMs = 0;
  };
  const std::vector<Case> cases = {
      {"the part libmpv already has", {{0, 1}, {700, 1}}, 1, 700},
      {"back to the first part", {{0, 1}, {500, 0}}, 0, 500},
      {"a part the sequence lacks", {{0, 5}}, std::nullopt, 0},
  };
  const QStringList parts = {wav(QStringLiteral("p0.wav"), 2'000, 1), wav(QStringLiteral("p1.wav"), 2'000, 2),
                             wav(QStringLiteral("p2.wav"), 2'000, 3)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MpvAudioPlayer player(silent());
    awaitTask(player.loadSequence(parts));
    ASSERT_TRUE(test_support::waitUntil([&] { return player.currentIndex() == 0; }));
    std::vector<QCoro::Task<void>> seeks;
    for (const auto& [ms, part] : c.seeks) seeks.push_back(player.seek(ms, part));
    for (size_t i = 0; i < seeks.size(); ++i) {
      const bool refused = !c.part && i + 1 == seeks.size();
      try {
        awaitTask(std::move(seeks[i]), std::chrono::seconds(10));
        EXPECT_FALSE(refused) << "seek " << i << " was taken";
      } catch (const std::exception& e) {
        EXPECT_TRUE(refused) << "seek " << i << ": " << e.what();
      }
    }
    const int part = c.part.value_or(0);
    EXPECT_TRUE(test_support::waitUntil([&] {
      return player.currentIndex() == part && std::abs(player.positionMs() - c.positionMs) < 50;
    })) << "part " << player.currentIndex().value_or(-1) << " at " << player.positionMs() << " ms";
    if (!c.part) {
      EXPECT_FALSE(test_support::waitUntil([&] { return player.isWaiting(); }, std::chrono::milliseconds(1'800)))
          << "a refused seek left a request waiting";
    }
    awaitTask(player.release());
  }
}

// At the end of the file libmpv pauses again by itself when asked to play, without a change of its
// pause for the player to read: the press ends paused, and nothing waits.
TEST_F(MpvAudioPlayerTest, APlayAtTheEndEndsPausedWithoutWaiting) {
  MpvAudioPlayer player(silent());
  awaitTask(player.load(wav(QStringLiteral("a.wav"), 500)));
  awaitTask(player.play());
  ASSERT_TRUE(test_support::waitUntil([&] { return !player.isPlaying() && player.positionMs() >= 450; }));
  std::vector<bool> waiting;
  QObject::connect(&player, &AudioPlayer::waitingChanged, [&](bool now) { waiting.push_back(now); });
  awaitTask(player.play());
  EXPECT_TRUE(test_support::waitUntil([&] { return !player.isPlaying(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(waiting.empty());
  awaitTask(player.release());
}

TEST_F(MpvAudioPlayerTest, AMissingConfiguredLibraryFallsBackToTheSystemOne) {
  test_support::EnvGuard guard("LIBMPV_LIBRARY_PATH", QByteArray("/nonexistent/libmpv.so"));
  EXPECT_FALSE(MpvAudioPlayer::libraryError().has_value());
  MpvAudioPlayer player(silent());
  EXPECT_TRUE(awaitTask(player.load(wav(QStringLiteral("a.wav"), 500))).has_value());
}

#ifdef Q_OS_LINUX
// mpv runs each of its Lua scripts on a thread named "mpv/lua script …"; the player loads none.
TEST_F(MpvAudioPlayerTest, APlayerRunsNoneOfTheLibrarysScripts) {
  const auto scriptThreads = [] {
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
      if (!comm.open(QIODevice::ReadOnly)) continue;
      const QString name = QString::fromUtf8(comm.readAll()).trimmed();
      if (name.startsWith(QStringLiteral("mpv/lua"))) names << name;
    }
    return names;
  };
  MpvAudioPlayer player(silent());
  awaitTask(player.load(wav(QStringLiteral("a.wav"), 1'000)));
  awaitTask(player.play());
  EXPECT_FALSE(test_support::waitUntil([&] { return !scriptThreads().isEmpty(); }, std::chrono::milliseconds(500)))
      << scriptThreads().join(QStringLiteral(", ")).toStdString();
  awaitTask(player.release());
}
#endif

TEST_F(MpvAudioPlayerTest, APlayingPlayerIsATallowinStreamOnTheSoundServer) {
  if (qEnvironmentVariableIsEmpty("TALLOWIN_TEST_PULSE")) GTEST_SKIP() << "no test PulseAudio";
  MpvAudioPlayer player;  // the default outputs: the test session's PulseAudio
  awaitTask(player.load(wav(QStringLiteral("a.wav"), 3'000)));
  awaitTask(player.play());
  const auto sinkInputs = [] {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished(5000);
    return QString::fromUtf8(pactl.readAllStandardOutput());
  };
  EXPECT_TRUE(test_support::waitUntil([&] { return sinkInputs().contains(QStringLiteral("\"Tallowin\"")); },
                                      std::chrono::seconds(5)))
      << sinkInputs().toStdString();
  awaitTask(player.release());
}

class MpvHungServerTest : public MpvAudioPlayerTest {
 protected:
  void SetUp() override {
    MpvAudioPlayerTest::SetUp();
    if (IsSkipped()) return;
    if (!server.up()) GTEST_SKIP() << "no PulseAudio of the test's own";
    server.useInThisProcess();
  }
  void TearDown() override {
    if (continuing.joinable()) continuing.join();
    // What the server said of its clients and its ends, for a failure that shows only under load.
    if (HasFailure()) {
      QFile log(server.runtimeFolder() + QStringLiteral("/pulse.log"));
      if (log.open(QIODevice::ReadOnly)) {
        const QByteArray text = log.readAll();
        std::cerr << "The test's sound server's log (its end):\n" << text.right(6'000).toStdString() << '\n';
      }
    }
  }

  // Stops the server now and continues it after `time` from a thread of the test's own, so that a
  // calling thread held by the player shows as one long gap between ticks instead of a test that hangs.
  void stallFor(std::chrono::milliseconds time) {
    ASSERT_TRUE(server.stall());
    const qint64 pid = server.pid();
    continuing = std::thread([pid, time] {
      std::this_thread::sleep_for(time);
      ::kill(static_cast<pid_t>(pid), SIGCONT);
    });
  }

  test_support::PrivateSoundServer server;
  std::thread continuing;
};

// The page's case: the server hangs before the recording is loaded and played. The core waits for the
// server once it opens the audio output, right after the file has loaded: the load waits, or, when the
// core answered it just before, the play that follows does.
TEST_F(MpvHungServerTest, AHungServerHoldsNeitherTheLoadNorTheCallingThread) {
  const QString path = wav(QStringLiteral("lecture.wav"), 3'000);
  test_support::TickGaps gaps;
  stallFor(std::chrono::seconds(6));
  MpvAudioPlayer player;  // the default outputs: this test's server
  std::vector<bool> waiting;
  QObject::connect(&player, &AudioPlayer::waitingChanged, [&](bool now) { waiting.push_back(now); });
  std::optional<std::optional<qint64>> duration;
  bool played = false;
  auto loadAndPlay = [&]() -> QCoro::Task<void> {
    duration = co_await player.load(path);
    test_support::runEventsFor(std::chrono::milliseconds(300));  // the core is in the output's opening now
    co_await player.play();
    played = true;
  };
  QCoro::Task<void> task = loadAndPlay();

  // The player says it waits; the play waits with it.
  const bool saidSo = test_support::waitUntil([&] { return player.isWaiting(); }, std::chrono::seconds(4));
  EXPECT_LT(gaps.longestMs(), 1'000) << "the calling thread was held";
  ASSERT_TRUE(saidSo);
  EXPECT_FALSE(played);

  // Once the server answers: the duration, the waiting over, and the file plays.
  ASSERT_TRUE(test_support::waitUntil([&] { return played; }, std::chrono::seconds(15)));
  ASSERT_TRUE(duration.has_value() && duration->has_value());
  EXPECT_NEAR(static_cast<double>(**duration), 3'000.0, 20.0);
  EXPECT_FALSE(player.isWaiting());
  EXPECT_EQ(waiting, (std::vector<bool>{true, false}));
  EXPECT_TRUE(test_support::waitUntil([&] { return player.positionMs() > 200; }, std::chrono::seconds(5)));
  test_support::awaitTask(player.release());
  EXPECT_LT(gaps.longestMs(), 1'000) << "the calling thread was held";
}

// What the test's server plays into its speakers, recorded from their monitor.
class SpeakerRecording {
 public:
  SpeakerRecording(const test_support::PrivateSoundServer& server, QString file) : file_(std::move(file)) {
    parec_.setStandardOutputFile(file_);
    parec_.start(QStringLiteral("parec"), {QStringLiteral("--server=") + server.address(), QStringLiteral("--device=room.monitor"),
                                           QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                                           QStringLiteral("--channels=1"), QStringLiteral("--raw")});
  }
  ~SpeakerRecording() {
    parec_.kill();
    parec_.waitForFinished(5'000);
  }
  bool started() { return parec_.waitForStarted(5'000); }

  // The steps of a staircase (see `staircase`) heard so far: each level held for at least 20 ms.
  std::set<int> stepsHeard() const {
    const std::vector<int> order = stepsInOrder();
    return {order.begin(), order.end()};
  }

  // The same steps in the order the speakers played them, one entry per run of a level.
  std::vector<int> stepsInOrder() const {
    const QByteArray bytes = test_support::readBytes(file_);
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
    const qsizetype count = bytes.size() / 2;
    std::vector<int> steps;
    qsizetype runStart = 0;
    for (qsizetype i = 1; i <= count; ++i) {
      const auto level = [&](qsizetype at) { return (samples[at] + kStepHeight / 2) / kStepHeight; };
      if (i < count && level(i) == level(runStart)) continue;
      if (i - runStart >= 320 && level(runStart) > 0) steps.push_back(level(runStart) - 1);
      runStart = i;
    }
    return steps;
  }

  // App PCM whose level climbs one step every 100 ms: step k (from k * 100 ms) has the level
  // (k + 1) * kStepHeight, which the sound server's resampling keeps, so what is heard tells where in
  // the file it was.
  static QByteArray staircase(int steps) {
    QByteArray pcm;
    for (int k = 0; k < steps; ++k) {
      const qint16 level = static_cast<qint16>((k + 1) * kStepHeight);
      for (int i = 0; i < 1'600; ++i) pcm.append(reinterpret_cast<const char*>(&level), 2);
    }
    return pcm;
  }

  static constexpr int kStepHeight = 100;

 private:
  QString file_;
  QProcess parec_;
};

// The press of Play while the server hangs: it shows at once, the player says it waits within the
// waiting time, the waiting ends once the server answers, and the speakers then play on from where the
// play was asked: no part of the time the server was silent is skipped.
TEST_F(MpvHungServerTest, APlayWhileTheServerHangsSaysItWaitsAndStartsWhereItWasAsked) {
  const QString path = tempPath(QStringLiteral("lecture.wav"));
  ASSERT_TRUE(test_support::writeBytes(path, test_support::wavBytes(SpeakerRecording::staircase(150))));
  SpeakerRecording speakers(server, tempPath(QStringLiteral("speakers.raw")));
  ASSERT_TRUE(speakers.started());
  MpvAudioPlayer player;  // the default outputs: this test's server
  awaitTask(player.load(path));
  // A second of it, as a student listens before pausing: the stream has started on the server.
  awaitTask(player.play());
  ASSERT_TRUE(test_support::waitUntil([&] { return player.positionMs() > 1'000; }));
  awaitTask(player.pause());
  test_support::runEventsFor(std::chrono::milliseconds(300));
  const qint64 asked = player.positionMs();

  std::vector<bool> waiting;
  QObject::connect(&player, &AudioPlayer::waitingChanged, [&](bool now) { waiting.push_back(now); });
  ASSERT_TRUE(server.stall());
  QElapsedTimer stalled;
  stalled.start();
  test_support::runEventsFor(std::chrono::milliseconds(500));
  bool played = false;
  auto playing = [&]() -> QCoro::Task<void> {
    co_await player.play();
    played = true;
  };
  QCoro::Task<void> task = playing();
  EXPECT_TRUE(player.isPlaying()) << "the press shows at once";
  EXPECT_TRUE(test_support::waitUntil([&] { return player.isWaiting(); }, std::chrono::seconds(4)));
  // Five seconds of silence, a skip of which could not hide among the steps.
  test_support::runEventsFor(std::chrono::milliseconds(std::max<qint64>(0, 5'000 - stalled.elapsed())));
  EXPECT_FALSE(played);
  ASSERT_TRUE(server.resume());

  ASSERT_TRUE(test_support::waitUntil([&] { return played && !player.isWaiting(); }, std::chrono::seconds(15)));
  EXPECT_EQ(waiting, (std::vector<bool>{true, false}));
  // From the step where the play was asked, the next 1.5 s (some leeway for its first steps).
  const int first = static_cast<int>(asked / 100) + 3;
  const int last = first + 15;
  ASSERT_TRUE(test_support::waitUntil([&] { return speakers.stepsHeard().count(last) > 0; }, std::chrono::seconds(15)))
      << "heard up to step " << (speakers.stepsHeard().empty() ? -1 : *speakers.stepsHeard().rbegin());
  const std::set<int> heard = speakers.stepsHeard();
  std::vector<int> skipped;
  for (int step = first; step <= last; ++step) {
    if (heard.count(step) == 0) skipped.push_back(step);
  }
  EXPECT_TRUE(skipped.empty()) << skipped.size() << " steps of 100 ms skipped after the play was asked at "
                               << asked << " ms, the first " << skipped.front();
  awaitTask(player.release());
}

// A server that hangs while the player plays: libmpv took the play, but no sound goes out and the
// position stops; the player says it waits until the position moves again.
TEST_F(MpvHungServerTest, APlayerWhoseSoundStopsGoingOutSaysItWaits) {
  const QString path = wav(QStringLiteral("lecture.wav"), 30'000);
  MpvAudioPlayer player;  // the default outputs: this test's server
  awaitTask(player.load(path));
  awaitTask(player.play());
  ASSERT_TRUE(test_support::waitUntil([&] { return player.positionMs() > 500; }));
  ASSERT_FALSE(player.isWaiting());
  ASSERT_TRUE(server.stall());
  EXPECT_TRUE(test_support::waitUntil([&] { return player.isWaiting(); }, std::chrono::seconds(6)));
  EXPECT_TRUE(player.isPlaying());
  ASSERT_TRUE(server.resume());
  EXPECT_TRUE(test_support::waitUntil([&] { return !player.isWaiting(); }, std::chrono::seconds(15)));
  const qint64 resumed = player.positionMs();
  EXPECT_TRUE(test_support::waitUntil([&] { return player.positionMs() > resumed + 300; }));
  awaitTask(player.release());
}

// The player's sound server killed (a crash, a restart) and started again: while it is gone the player
// waits and its time stands; once it is back, the play is heard on the new server's speakers from where
// the player stood, and the waiting ends once sound goes out. The server goes while the player is
// paused (Play is pressed once it is back, before or after the player has opened its output on it) or
// while it plays. libmpv's new output drops the sound the old one held, up to a second or two ahead of
// where the player stood; a paused player's time stands through that and its play starts there.
TEST_F(MpvHungServerTest, AfterTheServerRestartsThePlayIsHeardFromWhereItStood) {
  struct Case {
    const char* name;
    bool playingWhenItGoes;
    std::chrono::milliseconds beforePlay;  // from the server's start to the press of Play
  };
  const std::vector<Case> cases = {
      {"paused, then Play once it is back", false, std::chrono::milliseconds(0)},
      {"paused, then Play once its output is open again", false, std::chrono::milliseconds(4'000)},
      {"playing", true, std::chrono::milliseconds(0)}};
  const QString path = tempPath(QStringLiteral("lecture.wav"));
  ASSERT_TRUE(test_support::writeBytes(path, test_support::wavBytes(SpeakerRecording::staircase(150))));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!server.up()) ASSERT_TRUE(server.start());
    MpvAudioPlayer player;  // the default outputs: this test's server
    awaitTask(player.load(path));
    awaitTask(player.play());
    ASSERT_TRUE(test_support::waitUntil([&] { return player.positionMs() > 1'000; }));
    if (!c.playingWhenItGoes) {
      awaitTask(player.pause());
      test_support::runEventsFor(std::chrono::milliseconds(300));
    }
    const qint64 before = player.positionMs();
    ASSERT_TRUE(server.kill());
    qint64 stood = before;
    if (c.playingWhenItGoes) {
      // No sound goes out: the player says so, and its time does not run on.
      ASSERT_TRUE(test_support::waitUntil([&] { return player.isWaiting(); }, std::chrono::seconds(6)));
      EXPECT_TRUE(player.isPlaying());
      stood = player.positionMs();
      test_support::runEventsFor(std::chrono::milliseconds(1'500));
      EXPECT_LT(player.positionMs(), stood + 300) << "the time ran while no sound went out";
    } else {
      test_support::runEventsFor(std::chrono::milliseconds(1'500));
    }
    ASSERT_TRUE(server.start());
    SpeakerRecording speakers(server, tempPath(QStringLiteral("speakers-%1.raw").arg(c.name)));
    ASSERT_TRUE(speakers.started());
    if (!c.playingWhenItGoes) {
      // The player asks for its output again every second; after four it has the new server's.
      test_support::runEventsFor(c.beforePlay);
      EXPECT_LT(std::abs(player.positionMs() - stood), 300) << "a paused player's time moved while the server was away";
      awaitTask(player.play());
    }

    const int first = static_cast<int>(stood / 100);
    ASSERT_TRUE(test_support::waitUntil([&] { return speakers.stepsHeard().count(first + 10) > 0; }, std::chrono::seconds(20)))
        << "heard " << (speakers.stepsHeard().empty() ? -1 : *speakers.stepsHeard().begin()) << " to "
        << (speakers.stepsHeard().empty() ? -1 : *speakers.stepsHeard().rbegin()) << ", the player stood at " << stood;
    const std::vector<int> heard = speakers.stepsInOrder();
    EXPECT_GE(heard.front(), first - 2) << "stood at " << stood << " ms";
    EXPECT_LE(heard.front(), first + 3) << "stood at " << stood << " ms";
    // Sound goes out: the waiting is over within 2 s of it (a second of it has been heard by now).
    EXPECT_TRUE(test_support::waitUntil([&] { return !player.isWaiting(); }, std::chrono::seconds(1)));
    EXPECT_TRUE(player.isPlaying());
    awaitTask(player.release());
  }
}

// The server stops (SIGSTOP) while the player plays, for long: when it answers again, PulseAudio's null
// sink renders the time it missed at once, and a stream still running then is drained at that pace: its
// sound is played out in fragments or not at all and the player's time races on. Measured with a player
// that let the stream run through the stop: unhurt after 4 and 12 s, fragments after 16 and 20 s, the
// rest of the file gone at once after 25 and 40 s. After 30 s it showed in five runs of six, after 40 s
// in three of four: the test stops for 30 s.
// The speakers must hear the steps in order from where the player stood, none early, none skipped, for
// five seconds on, and the waiting ends.
TEST_F(MpvHungServerTest, AfterALongStopThePlayGoesOnWhereItStoodWithNothingEarly) {
  const QString path = tempPath(QStringLiteral("lecture.wav"));
  ASSERT_TRUE(test_support::writeBytes(path, test_support::wavBytes(SpeakerRecording::staircase(150))));
  SpeakerRecording speakers(server, tempPath(QStringLiteral("speakers.raw")));
  ASSERT_TRUE(speakers.started());
  MpvAudioPlayer player;  // the default outputs: this test's server
  awaitTask(player.load(path));
  awaitTask(player.play());
  ASSERT_TRUE(test_support::waitUntil([&] { return player.positionMs() > 1'000; }));
  ASSERT_TRUE(server.stall());
  QElapsedTimer stalled;
  stalled.start();
  ASSERT_TRUE(test_support::waitUntil([&] { return player.isWaiting(); }, std::chrono::seconds(6)));
  const qint64 stood = player.positionMs();
  test_support::runEventsFor(std::chrono::milliseconds(std::max<qint64>(0, 30'000 - stalled.elapsed())));
  ASSERT_TRUE(server.resume());

  const auto described = [&] {
    std::string text = "the player stood at " + std::to_string(stood) + " ms and is at " +
                       std::to_string(player.positionMs()) + " ms; heard:";
    for (const int step : speakers.stepsInOrder()) text += " " + std::to_string(step);
    return text;
  };
  const int first = static_cast<int>(stood / 100);
  const int last = first + 50;
  // The player's time follows what is heard: at each look, it is within a second of the last step the
  // speakers played (the time of the stop included, when it must not have run).
  std::vector<std::pair<int, qint64>> aheadOrBehind;
  const auto heardUpTo = [&] {
    const std::vector<int> order = speakers.stepsInOrder();
    const int step = order.empty() ? -1 : order.back();
    const qint64 position = player.positionMs();
    if (step >= 0 && std::abs(position - step * 100) > 1'000) aheadOrBehind.emplace_back(step, position);
    return step;
  };
  ASSERT_TRUE(test_support::waitUntil([&] { return heardUpTo() >= last; }, std::chrono::seconds(25))) << described();
  // Five seconds of sound have gone out: the waiting has long been over.
  EXPECT_FALSE(player.isWaiting());
  // In the order heard: never a step ahead of the next one (a skip, or a step come early), and every
  // step from where the player stood to five seconds on.
  const std::vector<int> heard = speakers.stepsInOrder();
  std::vector<std::pair<int, int>> jumps;
  for (size_t i = 1; i < heard.size(); ++i) {
    if (heard[i] > heard[i - 1] + 2) jumps.emplace_back(heard[i - 1], heard[i]);
  }
  EXPECT_TRUE(jumps.empty()) << jumps.size() << " jumps, the first from step " << jumps.front().first << " to "
                             << jumps.front().second << "; " << described();
  const std::set<int> steps(heard.begin(), heard.end());
  std::vector<int> missing;
  for (int step = first; step <= last; ++step) {
    if (steps.count(step) == 0) missing.push_back(step);
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " steps never heard, the first " << missing.front() << "; "
                               << described();
  EXPECT_TRUE(aheadOrBehind.empty()) << aheadOrBehind.size() << " looks with the time away from the sound, the first "
                                     << "at step " << aheadOrBehind.front().first << " with the time at "
                                     << aheadOrBehind.front().second << " ms; " << described();
  awaitTask(player.release());
}

// Closing the page or the application while the server hangs: every call returns at once, the waiting
// calls fail, the destroy is left to its thread and the bounded wait at the end gives up on it.
TEST_F(MpvHungServerTest, APlayerReleasedWhileTheServerHangsLeavesNothingWaiting) {
  const QString path = wav(QStringLiteral("a.wav"), 2'000);
  test_support::TickGaps gaps;
  stallFor(std::chrono::seconds(6));
  auto player = std::make_unique<MpvAudioPlayer>();
  bool playFailed = false;
  auto playing = [&]() -> QCoro::Task<void> {
    try {
      co_await player->load(path);
      // The load can be answered before the core opens the output; the play then waits for the server.
      test_support::runEventsFor(std::chrono::milliseconds(300));
      co_await player->play();
    } catch (const std::exception&) {
      playFailed = true;
    }
  };
  QCoro::Task<void> task = playing();
  const bool saidSo = test_support::waitUntil([&] { return player->isWaiting(); }, std::chrono::seconds(3));
  EXPECT_LT(gaps.longestMs(), 1'000) << "the calling thread was held";
  ASSERT_TRUE(saidSo);
  bool released = false;
  auto releasing = [&]() -> QCoro::Task<void> {
    co_await player->release();
    released = true;
  };
  QCoro::Task<void> release = releasing();
  EXPECT_TRUE(test_support::waitUntil([&] { return playFailed; }, std::chrono::seconds(1)));
  player.reset();
  QElapsedTimer bounded;
  bounded.start();
  EXPECT_FALSE(MpvAudioPlayer::waitForDestroys(std::chrono::milliseconds(200)));
  EXPECT_LT(bounded.elapsed(), 1'000);
  EXPECT_FALSE(released);
  EXPECT_LT(gaps.longestMs(), 1'000) << "the calling thread was held";

  // Once the server answers, the destroy ends.
  EXPECT_TRUE(MpvAudioPlayer::waitForDestroys(std::chrono::seconds(15)));
  EXPECT_TRUE(test_support::waitUntil([&] { return released; }, std::chrono::seconds(2)));
}

// The duration probes (course hub, audio import, merges) play into no sound output: a hung server
// never holds them.
TEST_F(MpvHungServerTest, ADurationProbeNeverWaitsForTheServer) {
  const QString path = wav(QStringLiteral("import.wav"), 2'500);
  stallFor(std::chrono::seconds(6));
  QCoro::Task<int> probe = AudioPlaybackService::probeDurationSec(path, createAudioPlayerFactory(), asGiven);
  EXPECT_EQ(test_support::awaitTask(std::move(probe), std::chrono::seconds(3)), 2);
}

}  // namespace
