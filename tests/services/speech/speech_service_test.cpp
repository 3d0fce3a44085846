// The speech service: the provider before the first initialize, the provider each engine gets, the
// forwards that only one kind of provider takes, and failures of initialize.

#include "services/speech/speech_service.h"
#include "core/rx/rx.h"
#include "platform/platform_providers.h"
#include "services/speech/cloud/cloud_whisper_speech_provider.h"
#include "services/speech/live/live_stt_speech_provider.h"
#include "services/speech/live/local_speech_provider.h"
#include "services/speech/speech_service_provider.h"
#include "services/speech/transcription_settings.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using test_support::awaitTask;

namespace {

// Records every call in one shared log, tagged with the provider's name.
class LoggingProvider : public CloudSpeechProvider {
 public:
  // Providers share the log by shared_ptr, so its entries stay readable after the service has
  // dropped the provider that wrote them.
  LoggingProvider(QString name, std::shared_ptr<std::vector<QString>> log) : name_(std::move(name)), log_(std::move(log)) {}

  QCoro::Task<void> initialize(QString language) override {
    note(QStringLiteral("initialize ") + language);
    // The call is noted before the throw, so a failed initialize still shows in the log. The
    // exception travels in the task and surfaces where the task is awaited.
    if (failInitialize) throw std::runtime_error("initialize failed");
    co_return;
  }
  std::shared_ptr<TranscriptStream> startListening() override {
    note(QStringLiteral("start"));
    return std::make_shared<TranscriptStream>();
  }
  QCoro::Task<void> stopListening() override {
    note(QStringLiteral("stop"));
    co_return;
  }
  QCoro::Task<void> pauseListening() override {
    note(QStringLiteral("pause"));
    co_return;
  }
  QCoro::Task<void> resumeListening() override {
    note(QStringLiteral("resume"));
    co_return;
  }
  QCoro::Task<void> setLanguage(QString language) override {
    note(QStringLiteral("setLanguage ") + language);
    co_return;
  }
  QCoro::Task<void> dispose() override {
    note(QStringLiteral("dispose"));
    co_return;
  }
  // Notes only that the forward arrived; the signal is not connected, so no window is ever
  // consumed here.
  void attachChunks(const SignalStream<SttAudioWindow>&) override { note(QStringLiteral("attachChunks")); }
  void setLecturePrompt(QString courseName, QStringList terms) override {
    // Course and terms are joined into one entry, so "Physics" with torque and inertia becomes
    // "prompt Physics:torque,inertia" and the order of the terms is checked too.
    note(QStringLiteral("prompt ") + courseName + QLatin1Char(':') + terms.join(QLatin1Char(',')));
  }

  // Has to be set before the service calls initialize, which is why the factory in the failure
  // test sets it before returning the provider.
  bool failInitialize = false;

 private:
  void note(const QString& what) { log_->push_back(name_ + QLatin1Char(' ') + what); }

  QString name_;
  std::shared_ptr<std::vector<QString>> log_;
};

// Supplies signals of the two types the service forwards; the tests never emit them. As a Q_OBJECT
// class inside a .cpp file it needs the .moc include at the end of the file to link.
class WindowSource : public QObject {
  Q_OBJECT
 signals:
  void window(const SttAudioWindow& window);
  void pcm(const QByteArray& pcm);
};

TEST(SpeechService, StopBeforeInitializeStopsTheDefaultSystemRecogniserProvider) {
  auto log = std::make_shared<std::vector<QString>>();
  SpeechService::Options options;
  options.initialProvider = [log] { return std::make_shared<LoggingProvider>(QStringLiteral("initial"), log); };
  SpeechService service(std::move(options));
  EXPECT_EQ(awaitTask(service.stopListening()), QString());
  // The whole log is compared: stopping creates the initial provider but neither initializes nor
  // disposes it.
  EXPECT_EQ(*log, (std::vector<QString>{QStringLiteral("initial stop")}));

  // With empty options the service falls back to its own default provider, whose stop must also
  // complete without a session.
  SpeechService plain({});
  EXPECT_EQ(awaitTask(plain.stopListening()), QString());
  EXPECT_NE(std::dynamic_pointer_cast<LocalSpeechProvider>(plain.provider()), nullptr);
  // Compares the pointers of two calls; a provider built anew on each call would give two
  // different ones.
  EXPECT_EQ(plain.provider(), plain.provider()) << "created once";
}

TEST(SpeechService, StoredCloudEngineStillBuildsTheOnDeviceProvider) {
  rx::ProviderContainer container(
      {preferenceStoreProvider.overrideWithValue(std::make_shared<test_support::InMemoryPreferenceStore>())});
  // The cloud engine is put in the store on purpose: the service read from the container must
  // choose the on-device provider all the same.
  TranscriptionSettings::saveEngine(*container.read(preferenceStoreProvider), SttEngine::whisperCloud);
  const std::shared_ptr<SpeechService> service = container.read(speechServiceProvider);
  // The provider for the engine is only chosen during initialize, so the checks below need it to
  // have completed.
  awaitTask(service->initialize(QStringLiteral("en-US")));
  const auto onDevice = std::dynamic_pointer_cast<LiveSttSpeechProvider>(service->provider());
  ASSERT_NE(onDevice, nullptr);
  // The full code en-US arrives at the on-device provider reduced to its language, en.
  EXPECT_EQ(onDevice->target().language, QStringLiteral("en"));
  EXPECT_FALSE(service->usesCloudCapture());

  // The cloud forwards do nothing for it (and do not fail).
  WindowSource source;
  // Nothing is asserted after these two calls; the test passes if they return without throwing.
  service->attachSttChunks(SignalStream<SttAudioWindow>(&source, &WindowSource::window));
  service->setLecturePrompt(QStringLiteral("Physics"), {QStringLiteral("torque")});
}

TEST(SpeechService, ForwardsReachOnlyTheKindOfProviderThatTakesThem) {
  auto log = std::make_shared<std::vector<QString>>();
  SpeechService::Options options;
  // Supplies the engine directly, so this test needs no preference store and can reach the cloud
  // branch.
  options.loadEngine = [] { return SttEngine::whisperCloud; };
  // The on-device factory is left empty because the cloud engine asks only for the second one.
  options.providers = SttProviders(SttProviders::OnDeviceFactory(), [log] { return std::make_shared<LoggingProvider>(QStringLiteral("cloud"), log); });
  SpeechService service(std::move(options));
  awaitTask(service.initialize(QStringLiteral("en-US")));
  EXPECT_TRUE(service.usesCloudCapture());

  WindowSource source;
  // PCM is meant for the other kind of provider: the call must be harmless, and the expected log
  // below has no entry for it.
  service.attachPcm(PcmSignal(&source, &WindowSource::pcm), 0);
  service.attachSttChunks(SignalStream<SttAudioWindow>(&source, &WindowSource::window));
  service.setLecturePrompt(QStringLiteral("Physics"), {QStringLiteral("torque"), QStringLiteral("inertia")});
  awaitTask(service.setLanguage(QStringLiteral("de-DE")));
  // Exact order and count matter: an extra or repeated forward would fail. The language is passed
  // on whole, as de-DE.
  EXPECT_EQ(*log, (std::vector<QString>{QStringLiteral("cloud initialize en-US"), QStringLiteral("cloud attachChunks"),
                                        QStringLiteral("cloud prompt Physics:torque,inertia"),
                                        QStringLiteral("cloud setLanguage de-DE")}));
}

TEST(SpeechService, FailingInitializePropagatesAndLeavesTheNewProviderCurrent) {
  auto log = std::make_shared<std::vector<QString>>();
  // Declared before the options and the service because the factory captures it by reference and
  // must not outlive it.
  std::shared_ptr<LoggingProvider> built;
  SpeechService::Options options;
  options.initialProvider = [log] { return std::make_shared<LoggingProvider>(QStringLiteral("initial"), log); };
  options.providers = SttProviders([log, &built] {
    built = std::make_shared<LoggingProvider>(QStringLiteral("onDevice"), log);
    built->failInitialize = true;
    return built;
  });
  SpeechService service(std::move(options));
  // Creation is lazy: without this call there would be no initial provider to dispose, and the
  // first log entry expected below would be missing.
  service.provider();  // the initial provider exists
  EXPECT_THROW(awaitTask(service.initialize(QStringLiteral("fr-FR"))), std::runtime_error);
  // There is no way back to the initial provider, which has already been disposed, so the one that
  // failed stays current.
  EXPECT_EQ(service.provider(), built);
  EXPECT_EQ(*log, (std::vector<QString>{QStringLiteral("initial dispose"), QStringLiteral("onDevice initialize fr-FR")}))
      << "the previous provider is disposed before the new one is prepared";
}

TEST(SttProviders, CloudEngineWithoutACloudFactoryIsAProgrammingError) {
  const SttProviders providers;
  // The error comes straight out of create, not through a task, so nothing is awaited.
  EXPECT_THROW(providers.create(SttEngine::whisperCloud), std::logic_error);
  // The other engines share one kind of provider, and a default-constructed SttProviders can build
  // it without being given a factory.
  for (const SttEngine engine : {SttEngine::onDevice, SttEngine::whisper, SttEngine::appleAnalyzer}) {
    EXPECT_NE(std::dynamic_pointer_cast<LiveSttSpeechProvider>(providers.create(engine)), nullptr);
  }
}

TEST(SttProviders, TheApplicationsProvidersBuildTheCloudProviderForWhisperCloudOnly) {
  // Uses the factories of the application itself over an empty store; only the type of what they
  // build is checked, nothing is initialized.
  const SttProviders providers = applicationSttProviders(std::make_shared<test_support::InMemoryPreferenceStore>());
  EXPECT_NE(std::dynamic_pointer_cast<CloudWhisperSpeechProvider>(providers.create(SttEngine::whisperCloud)), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<LiveSttSpeechProvider>(providers.create(SttEngine::onDevice)), nullptr);
}

}  // namespace

#include "speech_service_test.moc"
