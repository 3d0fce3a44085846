// The read-aloud engine's look at the sound server, against a PulseAudio of the test's own: a server that
// answers, one that hangs (SIGSTOP: told silent after the bound, then answering on the same connection
// once it goes on), a look no longer wanted, and no server at all (nothing to wait for).

#include "platform/tts/sound_server_probe.h"
#include "support/env_guard.h"
#include "support/private_sound_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What one look reported, with the time of each report since the look began, in milliseconds.
struct Look {
  std::vector<bool> answers;
  std::vector<qint64> atMs;
  qint64 tookMs = 0;
};

Look lookAt(std::chrono::milliseconds silentAfter, const std::function<bool()>& wanted) {
  Look look;
  QElapsedTimer clock;
  clock.start();
  sound_server::watch(silentAfter, wanted, [&](bool answers) {
    look.answers.push_back(answers);
    look.atMs.push_back(clock.elapsed());
  });
  look.tookMs = clock.elapsed();
  return look;
}

TEST(SoundServerProbe, TellsWhetherTheServerAnswers) {
  test_support::PrivateSoundServer server;
  if (!server.up()) GTEST_SKIP() << "no PulseAudio of the test's own";
  server.useInThisProcess();
  const auto always = [] { return true; };

  Look answering = lookAt(5s, always);
  EXPECT_EQ(answering.answers, std::vector<bool>{true});
  EXPECT_LT(answering.tookMs, 5'000);

  // Stopped: silent after the bound; the same connection is answered once the server goes on, 2 s later.
  ASSERT_TRUE(server.stall());
  const qint64 pid = server.pid();
  std::thread continuing([pid] {
    std::this_thread::sleep_for(2s);
    ::kill(static_cast<pid_t>(pid), SIGCONT);
  });
  Look hung = lookAt(500ms, always);
  continuing.join();
  EXPECT_EQ(hung.answers, (std::vector<bool>{false, true}));
  if (hung.atMs.size() == 2) {
    EXPECT_GE(hung.atMs[0], 450);
    EXPECT_LT(hung.atMs[0], 1'900) << "told silent only when the server answered";
    EXPECT_GE(hung.atMs[1], 1'900) << "answered while the server was stopped";
  }

  // No longer wanted while the server hangs: the look ends without an answer.
  ASSERT_TRUE(server.stall());
  QElapsedTimer sinceStart;
  sinceStart.start();
  Look given = lookAt(300ms, [&] { return sinceStart.elapsed() < 800; });
  EXPECT_EQ(given.answers, std::vector<bool>{false});
  EXPECT_LT(given.tookMs, 2'000);
  ASSERT_TRUE(server.resume());

  // No server listens at the address: nothing that could answer later.
  QTemporaryDir dir;
  test_support::EnvGuard nowhere("PULSE_SERVER", "unix:" + QFile::encodeName(dir.filePath(QStringLiteral("none"))));
  Look none = lookAt(5s, always);
  EXPECT_EQ(none.answers, std::vector<bool>{true});
  EXPECT_LT(none.tookMs, 5'000);
}

}  // namespace
