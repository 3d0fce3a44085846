// The read-aloud engine's look at the sound server, against a PulseAudio of the test's own: a server that
// answers, one that hangs (SIGSTOP: told within the bound, not after it), and none at all (nothing to wait
// for).

#include "platform/tts/sound_server_probe.h"
#include "support/env_guard.h"
#include "support/private_sound_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

TEST(SoundServerProbe, TellsWhetherTheServerAnswers) {
  test_support::PrivateSoundServer server;
  if (!server.up()) GTEST_SKIP() << "no PulseAudio of the test's own";
  server.useInThisProcess();
  QElapsedTimer clock;

  clock.start();
  EXPECT_TRUE(sound_server::answers(5s));
  EXPECT_LT(clock.elapsed(), 5'000);

  ASSERT_TRUE(server.stall());
  clock.start();
  EXPECT_FALSE(sound_server::answers(500ms));
  EXPECT_GE(clock.elapsed(), 450);
  EXPECT_LT(clock.elapsed(), 5'000) << "the look waited past its bound";

  ASSERT_TRUE(server.resume());
  EXPECT_TRUE(sound_server::answers(5s));

  // No server listens at the address: nothing that could answer later.
  QTemporaryDir dir;
  test_support::EnvGuard nowhere("PULSE_SERVER", "unix:" + QFile::encodeName(dir.filePath(QStringLiteral("none"))));
  clock.start();
  EXPECT_TRUE(sound_server::answers(5s));
  EXPECT_LT(clock.elapsed(), 5'000);
}

}  // namespace
