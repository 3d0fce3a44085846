// A recording that a test ends with SIGKILL: the recording session of the product with the real
// microphone capture (the test environment's pipe microphone), the on-device speech provider over the
// recogniser worker's test build and a real database, all in a data root below the given folder. It runs
// until it is killed and reports on stdout, one line each:
//   root <data root>          the data root it records into
//   recording <id>            the session started; the row's id
//   ready                     the recogniser is ready, speech may come
//   stored <n>                n transcript lines have their rows
//   failed <message>          the session could not start (the program then ends with 1)
//
// Usage: recording-session-child <base folder> <model root> <recogniser worker program>

#include "data/database_providers.h"
#include "features/recording/recording_session_notifier.h"
#include "platform/keep_awake/keep_awake.h"
#include "platform/platform_providers.h"
#include "platform/recorder/qt_audio_recorder.h"
#include "services/audio/background_capture.h"
#include "services/audio/recording_providers.h"
#include "services/audio/recording_service.h"
#include "services/speech/live/live_stt_speech_provider.h"
#include "services/speech/speech_service_provider.h"
#include "services/storage/app_data_dir.h"

#include "support/fixed_data_root.h"
#include "support/in_memory_preference_store.h"
#include "support/worker_speech.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

class NoKeepAwake final : public KeepAwake {
 public:
  void acquire() override {}
  void release() override {}
};

void report(const QString& line) {
  std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

QCoro::Task<QString> givenPath(QString path) { co_return path; }

struct Child {
  QString base;
  QString modelRoot;
  QString workerProgram;
  std::unique_ptr<rx::ProviderContainer> container;
  rx::Subscription subscription;
  std::shared_ptr<RecordingSessionNotifier> notifier;
  std::shared_ptr<SpeechService> speech;
  QTimer poll;
  bool ready = false;
  int stored = 0;
};

QCoro::Task<void> startSession(Child& child) {
  AppDataDir::setFolderLookupForTesting([base = child.base] {
    return PlatformFolders{QDir(base).filePath(QStringLiteral("Documents")),
                           QDir(base).filePath(QStringLiteral("Support"))};
  });
  QCoro::Task<QString> rootTask = AppDataDir::path();
  const QString root = co_await std::move(rootTask);
  report(QStringLiteral("root ") + root);

  RecordingService::Options capture;
  capture.dataRoot = [root] { return givenPath(root); };
  auto recording = std::make_shared<RecordingService>(
      std::make_unique<QtAudioRecorder>(QByteArrayLiteral("tallowin_pipe_mic")), std::move(capture));

  child.speech = test_support::workerSpeechService(child.modelRoot, child.workerProgram);

  child.container = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
      dataRootProvider.overrideWithValue(std::make_shared<test_support::FixedDataRoot>(root)),
      preferenceStoreProvider.overrideWithValue(
          std::shared_ptr<PreferenceStore>(std::make_shared<test_support::InMemoryPreferenceStore>())),
      recordingServiceProvider.overrideWithValue(recording),
      speechServiceProvider.overrideWithValue(child.speech),
      recordingSessionEnvironmentProvider.overrideWithValue(RecordingSessionEnvironment()),
  });
  child.subscription = child.container->listen(recordingSessionProvider, [](const RecordingSessionState&) {});
  child.notifier = child.container->read(recordingSessionProvider.notifier);

  QCoro::Task<void> language = child.notifier->setSourceLang(QStringLiteral("en-US"));
  co_await std::move(language);
  QCoro::Task<void> started = child.notifier->start();
  co_await std::move(started);
  const RecordingSessionState& state = child.notifier->state();
  if (state.status != RecordingSessionStatus::recording || !state.recordingId) {
    report(QStringLiteral("failed ") + state.errorMessage.value_or(QStringLiteral("no recording")));
    QCoreApplication::exit(1);
    co_return;
  }
  report(QStringLiteral("recording %1").arg(*state.recordingId));

  QObject::connect(&child.poll, &QTimer::timeout, [&child] {
    const auto provider = std::dynamic_pointer_cast<LiveSttSpeechProvider>(child.speech->provider());
    if (!child.ready && provider && provider->hasBackend()) {
      child.ready = true;
      report(QStringLiteral("ready"));
    }
    int withRows = 0;
    for (const LiveTranscriptSegment& segment : child.notifier->state().segments) {
      if (segment.id) ++withRows;
    }
    if (withRows != child.stored) {
      child.stored = withRows;
      report(QStringLiteral("stored %1").arg(withRows));
    }
  });
  child.poll.start(20);
}

QCoro::Task<void> run(Child& child) {
  try {
    QCoro::Task<void> started = startSession(child);
    co_await std::move(started);
  } catch (const std::exception& error) {
    report(QStringLiteral("failed ") + QString::fromUtf8(error.what()));
    QCoreApplication::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 4) {
    std::fputs("usage: recording-session-child <base folder> <model root> <recogniser worker program>\n", stderr);
    return 2;
  }
  BackgroundCapture::setKeepAwake(std::make_shared<NoKeepAwake>());
  Child child;
  child.base = arguments.at(1);
  child.modelRoot = arguments.at(2);
  child.workerProgram = arguments.at(3);
  QCoro::Task<void> running = run(child);
  return application.exec();
}
