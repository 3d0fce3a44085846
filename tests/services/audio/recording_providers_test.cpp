// The capture's provider: one service per container, and the container's disposal ends a running
// capture with its header patched. Records from a PulseAudio of the test's own (skipped without one), so
// that it runs beside the tests that hold the test environment's microphones.

#include "services/audio/recording_providers.h"

#include "data/database_providers.h"
#include "services/audio/background_capture.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fixed_data_root.h"
#include "support/private_sound_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using test_support::awaitTask;

TEST(RecordingServiceProvider, DisposingTheContainerEndsARunningCapture) {
  test_support::PrivateSoundServer server;  // the capture listens to its default input
  if (!server.up()) GTEST_SKIP() << "no PulseAudio of the test's own";
  server.useInThisProcess();
  QTemporaryDir data;

  std::shared_ptr<RecordingService> service;
  QString path;
  {
    rx::ProviderContainer container(
        {dataRootProvider.overrideWithValue(std::make_shared<test_support::FixedDataRoot>(data.path()))});
    service = container.read(recordingServiceProvider);
    EXPECT_EQ(container.read(recordingServiceProvider), service);
    QSignalSpy closed(service.get(), &RecordingService::streamsClosed);
    path = awaitTask(service->startRecording());
    EXPECT_TRUE(path.startsWith(data.path() + "/")) << path.toStdString();
    EXPECT_TRUE(BackgroundCapture::isActive());

    container.dispose();
    EXPECT_EQ(closed.count(), 1);
  }
  EXPECT_FALSE(service->isRecording());
  EXPECT_FALSE(BackgroundCapture::isActive());
  const QByteArray wav = test_support::readBytes(path);
  ASSERT_GE(wav.size(), 44);
  EXPECT_EQ(wav.left(44), WavPcm::header(wav.size() - 44));
  QDir fds("/proc/self/fd");
  for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
    EXPECT_NE(QFileInfo(fds.filePath(fd)).symLinkTarget(), QFileInfo(path).canonicalFilePath()) << "still open";
  }
}
