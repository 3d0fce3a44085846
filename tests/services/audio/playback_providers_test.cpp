// The playback and read-aloud providers: one service per container, and the container's disposal
// releases the real player.

#include "platform/player/mpv_audio_player.h"
#include "services/audio/playback_providers.h"
#include "services/storage/app_data_dir.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

using test_support::awaitTask;

namespace {

class PlaybackProvidersTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    AppDataDir::resetForTesting();
    AppDataDir::setFolderLookupForTesting([this] { return PlatformFolders{tempPath(QStringLiteral("Documents")), tempPath(QStringLiteral("data"))}; });
  }
  void TearDown() override {
    AppDataDir::resetForTesting();
    AppDataDir::setFolderLookupForTesting({});
  }
};

TEST_F(PlaybackProvidersTest, DisposingTheContainerReleasesThePlayer) {
  if (const auto error = MpvAudioPlayer::libraryError()) GTEST_SKIP() << error->toStdString();
  const QString wav = tempPath(QStringLiteral("a.wav"));
  ASSERT_TRUE(test_support::writeBytes(wav, test_support::wavBytes(test_support::pcmPattern(16'000))));

  std::shared_ptr<AudioPlaybackService> service;
  {
    // The read-aloud service's engine is the test environment's speech-dispatcher, which Qt tells to
    // cancel all its speech when the engine goes; the read-aloud tests speak through daemons of their own.
    rx::ProviderContainer container;
    service = container.read(audioPlaybackServiceProvider);
    EXPECT_EQ(container.read(audioPlaybackServiceProvider), service);
    EXPECT_EQ(container.read(summaryTtsServiceProvider), container.read(summaryTtsServiceProvider));
    EXPECT_TRUE(awaitTask(service->load(wav)).has_value());
    container.dispose();
  }
  // The released player holds nothing and takes no file, not even the one it had.
  EXPECT_ANY_THROW(awaitTask(service->load(wav)));
  EXPECT_FALSE(service->isPlaying());
}

}  // namespace
