// The speech settings sheets' requests and answers over a scripted dialog port, the Whisper-model
// sheet's choices over a real preference store, and the speech-model sheet's download against the real
// LiveSttModel and a loopback server, with its model root in a temporary folder and the retries on a
// recording sleeper.

#include "shared/dialogs/speech_model_sheet_view_model.h"
#include "shared/dialogs/speech_settings_sheets.h"
#include "shared/dialogs/whisper_model_sheet_view_model.h"

#include "l10n/l10n.h"
#include "platform/files/process_lock_file.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "services/speech/live/stt_notice.h"
#include "services/speech/live/worker_backend_factory.h"
#include "services/speech/models/advanced_stt.h"
#include "services/speech/models/live_stt_model_factory.h"
#include "services/speech/models/live_stt_own_folder.h"
#include "shared/ports/screen_ports.h"

#include "support/app_locale_guard.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/in_memory_preference_store.h"
#include "support/manual_sleeper.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#if defined(Q_OS_UNIX)
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace test_support;

namespace {

class SpeechSheetsTest : public TempDirTest {
 protected:
  std::shared_ptr<InMemoryPreferenceStore> store = std::make_shared<InMemoryPreferenceStore>();
  FakeViewContext view{store};

 private:
  AppLocaleGuard english_{QStringLiteral("en")};
};

// ---- the functions that open the sheets ----

TEST_F(SpeechSheetsTest, DismissingADismissibleSheetAnswersNothing) {
  view.dialogs().answerNextView(std::nullopt);
  EXPECT_EQ(awaitTask(showSttEngineSheet(view, SttEngine::onDevice)), std::nullopt);
  view.dialogs().answerNextView(std::nullopt);
  EXPECT_EQ(awaitTask(showWhisperModelSheet(view, WhisperModel::small)), std::nullopt);
  view.dialogs().answerNextView(std::nullopt);
  EXPECT_EQ(awaitTask(showPauseSettingSheet(view, 120)), std::nullopt);

  const QList<NamedViewRequest>& shown = view.dialogs().viewsShown();
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown[0].name, QString::fromLatin1(speech_sheet_files::kEngine));
  EXPECT_EQ(shown[1].name, QString::fromLatin1(speech_sheet_files::kWhisperModel));
  EXPECT_EQ(shown[1].arguments.value("current"), "small");
  EXPECT_EQ(shown[2].name, QString::fromLatin1(speech_sheet_files::kSegmentLength));
  for (const NamedViewRequest& request : shown) {
    EXPECT_TRUE(request.dismissible) << request.name.toStdString();
    EXPECT_EQ(request.heightFraction, 0) << request.name.toStdString();
  }
}

TEST_F(SpeechSheetsTest, TheSheetsAnswerOnlyWithAValueTheyOffered) {
  const struct {
    const char* name;
    QVariant answer;
    std::optional<SttEngine> engine;
    std::optional<int> chars;
    std::optional<WhisperModel> model;
  } cases[] = {
      {"the offered values", QVariant(), SttEngine::onDevice, 200, WhisperModel::small},
      {"an engine this platform does not run", QStringLiteral("whisper"), std::nullopt, std::nullopt, std::nullopt},
      {"a length outside the list", 100, std::nullopt, std::nullopt, std::nullopt},
      {"text", QStringLiteral("large"), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool offered = !c.answer.isValid();
    view.dialogs().answerNextView(offered ? QVariant(QStringLiteral("onDevice")) : c.answer);
    EXPECT_EQ(awaitTask(showSttEngineSheet(view, SttEngine::whisper)), c.engine);
    view.dialogs().answerNextView(offered ? QVariant(200) : c.answer);
    EXPECT_EQ(awaitTask(showPauseSettingSheet(view, 100)), c.chars);
    view.dialogs().answerNextView(offered ? QVariant(QStringLiteral("small")) : c.answer);
    EXPECT_EQ(awaitTask(showWhisperModelSheet(view, WhisperModel::base)), c.model);
  }
}

TEST_F(SpeechSheetsTest, TheSpeechModelSheetIsNotDismissibleAndShowsTheModelOfTheSpeechLanguage) {
  const struct {
    const char* speechTag;
    const char* engine;
  } cases[] = {{"ja", "senseVoice"}, {"zh-Hant", "senseVoice"}, {"de", "whisperBase"}, {"en", "whisperBase"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speechTag);
    store->setString(QString::fromLatin1(preference_keys::kSttLanguage), QString::fromLatin1(c.speechTag));
    view.dialogs().answerNextView(std::nullopt);
    awaitTask(showSpeechModelSheet(view));
    const NamedViewRequest& request = view.dialogs().viewsShown().last();
    EXPECT_EQ(request.name, QString::fromLatin1(speech_sheet_files::kSpeechModel));
    EXPECT_FALSE(request.dismissible);
    EXPECT_EQ(request.arguments.value("engine").toString(), QString::fromLatin1(c.engine));
  }

  // A caller whose view is gone gets no sheet.
  const qsizetype shown = view.dialogs().viewsShown().size();
  view.unmount();
  awaitTask(showSpeechModelSheet(view));
  EXPECT_EQ(view.dialogs().viewsShown().size(), shown);
}

// ---- the Whisper-model sheet ----

class WhisperSheetTest : public SpeechSheetsTest {
 protected:
  WhisperSheetTest()
      : container_({preferenceStoreProvider.overrideWithValue(std::shared_ptr<PreferenceStore>(store)),
                    screenPortsProvider.overrideWithValue(ScreenPorts{std::make_shared<RecordingNavPort>(), snacks_,
                                                                      std::make_shared<ScriptedDialogPort>()})}) {
    store->setStringList(QString::fromLatin1(preference_keys::kDownloadedWhisperModels), {"base", "small"});
  }

  std::unique_ptr<WhisperModelSheetViewModel> open(const QString& current) {
    auto viewModel = std::make_unique<WhisperModelSheetViewModel>(container_);
    viewModel->setCurrentName(current);
    return viewModel;
  }
  static QVariantMap tile(const WhisperModelSheetViewModel& viewModel, int index) {
    return viewModel.tiles().value(index).toMap();
  }

  std::shared_ptr<RecordingSnackPort> snacks_ = std::make_shared<RecordingSnackPort>();
  rx::ProviderContainer container_;
};

TEST_F(WhisperSheetTest, TheCurrentDownloadedModelIsEnabledAndTappingAnotherDownloadedOneActivatesIt) {
  const auto viewModel = open(QStringLiteral("base"));
  const QStringList models = {"base", "small", "medium"};
  const QStringList titles = {"Base", "Small", "Medium"};
  const QStringList trailing = {"Enabled", "Enable", "Download and enable"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tile(*viewModel, i).value("model").toString(), models[i]);
    EXPECT_EQ(tile(*viewModel, i).value("title").toString(), titles[i]);
    EXPECT_EQ(tile(*viewModel, i).value("trailingText").toString(), trailing[i]);
    EXPECT_EQ(tile(*viewModel, i).value("current").toBool(), i == 0);
    EXPECT_EQ(tile(*viewModel, i).value("tappable").toBool(), i != 0);
  }

  QSignalSpy activated(viewModel.get(), &WhisperModelSheetViewModel::activated);
  viewModel->choose(QStringLiteral("base"));  // disabled: nothing happens
  EXPECT_EQ(activated.size(), 0);
  EXPECT_FALSE(store->getString(QString::fromLatin1(preference_keys::kWhisperModel)).has_value());

  viewModel->choose(QStringLiteral("small"));
  ASSERT_EQ(activated.size(), 1);
  EXPECT_EQ(activated.first().first().toString(), "small");
  EXPECT_EQ(store->getString(QString::fromLatin1(preference_keys::kWhisperModel)), "small");
  EXPECT_EQ(store->getString(QString::fromLatin1(preference_keys::kSttEngine)), "whisper");
}

TEST_F(WhisperSheetTest, AModelThatIsNotDownloadedShowsThePlatformsRefusalAndStoresNothing) {
  const auto viewModel = open(QStringLiteral("base"));
  QSignalSpy activated(viewModel.get(), &WhisperModelSheetViewModel::activated);
  const QStringList keysBefore = store->keys();

  viewModel->choose(QStringLiteral("medium"));
  ASSERT_TRUE(waitUntil([&] { return !viewModel->errorText().isEmpty(); }));
  EXPECT_EQ(viewModel->errorText(), AdvancedStt::downloadUnsupportedMessage());
  EXPECT_FALSE(viewModel->downloading());
  EXPECT_EQ(activated.size(), 0);
  EXPECT_EQ(store->keys(), keysBefore);
  EXPECT_EQ(store->getStringList(QString::fromLatin1(preference_keys::kDownloadedWhisperModels)),
            (QStringList{"base", "small"}));
  EXPECT_TRUE(snacks_->shown().isEmpty());
  // The tiles react again.
  EXPECT_TRUE(tile(*viewModel, 2).value("tappable").toBool());
}

// ---- the speech-model sheet's download ----

QCoro::Task<QString> rootAt(QString root) { co_return root; }
QCoro::Task<QString> noRoot() {
  throw std::runtime_error("no model root");
  co_return QString();
}

constexpr qint64 kMb = 1024 * 1024;

class SpeechModelSheetTest : public SpeechSheetsTest {
 protected:
  void SetUp() override {
    SpeechSheetsTest::SetUp();
    ASSERT_TRUE(server_.listen());
  }

  // The sheet's view model over the real model factory with the loopback sources, the temporary model
  // root (or one that cannot be found) and the recording sleeper.
  std::unique_ptr<SpeechModelSheetViewModel> open(LiveSttEngine engine, bool rootFound = true) {
    LiveSttModelFactory::Options options;
    const QString root = modelRoot();
    options.modelRoot = rootFound ? std::function<QCoro::Task<QString>()>([root] { return rootAt(root); })
                                  : std::function<QCoro::Task<QString>()>([] { return noRoot(); });
    options.model.sources.whisperBase = server_.url(QStringLiteral("/whisper/"));
    options.model.sources.senseVoice = server_.url(QStringLiteral("/sense/"));
    options.model.sources.vad = server_.url(QStringLiteral("/vad/silero_vad.onnx"));
    options.model.sleeper = modelSleeper_ ? modelSleeper_ : sleeper_;
    options.model.clock = modelClock_;
    options.model.maxFileBytes = 200 * kMb;
    // The loopback server's files are none of the published ones, unless a test says what is published.
    options.model.published = published_;
    options.model.sources.whisperBaseKind = LiveSttSourceKind::fixedRevision;
    options.model.sources.senseVoiceKind = LiveSttSourceKind::fixedRevision;
    options.model.sources.vadKind = LiveSttSourceKind::fixedRevision;
    options.model.checkLoad = checkLoad_;
    options.model.sharedRoot = sharedRoot_;
    container_ = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
        preferenceStoreProvider.overrideWithValue(std::shared_ptr<PreferenceStore>(store)),
        screenPortsProvider.overrideWithValue(ScreenPorts{std::make_shared<RecordingNavPort>(), snacks_,
                                                          std::make_shared<ScriptedDialogPort>()}),
        liveSttModelFactoryProvider.overrideWithValue(std::make_shared<LiveSttModelFactory>(std::move(options)))});
    auto viewModel = std::make_unique<SpeechModelSheetViewModel>(*container_);
    viewModel->setEngineName(liveSttEngineName(engine));
    return viewModel;
  }

  QString modelRoot() const { return root_.isEmpty() ? tempPath(QStringLiteral("models")) : root_; }
  // What the model root holds beside the lock files, which stay once made (ProcessLockFile).
  QStringList modelRootEntries() const {
    QStringList entries = QDir(modelRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    entries.removeIf([](const QString& name) { return name.endsWith(QLatin1String(".lock")); });
    return entries;
  }
  // The recogniser worker's test build, with `start` as its TALLOWIN_FAKE_START.
  static LiveSttWorkerOptions fakeWorker(const QString& start = {}) {
    LiveSttWorkerOptions worker;
    worker.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
    worker.killDelay = std::chrono::milliseconds(300);
    if (!start.isEmpty()) {
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("TALLOWIN_FAKE_START"), start);
      worker.environment = environment;
    }
    return worker;
  }

  // The encoder's answer: `sent` bytes of a larger file, then silence with the connection open.
  void serveStalledEncoder(qint64 sent) {
    ScriptedResponse stalled;
    stalled.body = QByteArray(sent, 'm');
    stalled.contentLength = sent + kMb;
    stalled.stall = true;
    server_.setHandler([stalled](const RecordedRequest& request) {
      return request.target == "/whisper/base-encoder.int8.onnx" ? stalled : ScriptedResponse::withStatus(404);
    });
  }

  static bool settled(const SpeechModelSheetViewModel& viewModel) { return viewModel.readyKnown(); }

  FakeHttpServer server_;
  std::shared_ptr<RecordingSleeper> sleeper_ = std::make_shared<RecordingSleeper>();
  std::shared_ptr<Sleeper> modelSleeper_;     // sleeper_ when not set
  std::shared_ptr<const Clock> modelClock_;  // the system's when not set
  std::shared_ptr<RecordingSnackPort> snacks_ = std::make_shared<RecordingSnackPort>();
  std::function<std::optional<LiveSttPublishedFile>(LiveSttEngine, const QString&)> published_;
  std::function<QCoro::Task<void>(LiveSttPaths)> checkLoad_;
  QString root_;             // the temporary "models" when empty
  bool sharedRoot_ = false;  // a root every account of the computer shares
  std::unique_ptr<rx::ProviderContainer> container_;
};

TEST_F(SpeechModelSheetTest, ProgressCountsWholeMegabytesAndCancelReturnsToNotDownloaded) {
  serveStalledEncoder(3 * kMb + kMb / 2);
  const auto viewModel = open(LiveSttEngine::whisperBase);
  ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
  EXPECT_EQ(viewModel->statusText(), "Not downloaded (about 160 MB)");
  EXPECT_EQ(viewModel->downloadLabel(), "Download");
  ASSERT_TRUE(viewModel->canDownload());

  viewModel->download();
  EXPECT_TRUE(viewModel->downloading());
  EXPECT_FALSE(viewModel->canDownload());
  ASSERT_TRUE(waitUntil([&] { return viewModel->state().receivedBytes == 3 * kMb + kMb / 2; }));
  EXPECT_EQ(viewModel->statusText(), QStringLiteral("Downloading… 3 / 160 MB"));
  EXPECT_NEAR(viewModel->progress(), 3.5 / 160, 1e-9);

  viewModel->cancel();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }));
  EXPECT_EQ(viewModel->errorText(), QString());
  EXPECT_EQ(viewModel->statusText(), "Not downloaded (about 160 MB)");
  EXPECT_TRUE(viewModel->canDownload());
  EXPECT_TRUE(sleeper_->pauses.empty());
  EXPECT_TRUE(snacks_->shown().isEmpty());
}

TEST_F(SpeechModelSheetTest, ASetLargerThanItsNominalSizeKeepsTheBarFullWhileTheTextCountsOn) {
  serveStalledEncoder(170 * kMb);
  const auto viewModel = open(LiveSttEngine::whisperBase);
  ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
  viewModel->download();
  bool fullBeforeTheEnd = false;
  ASSERT_TRUE(waitUntil(
      [&] {
        if (viewModel->state().receivedBytes > 161 * kMb && viewModel->progress() == 1.0) fullBeforeTheEnd = true;
        return viewModel->state().receivedBytes == 170 * kMb;
      },
      std::chrono::seconds(30)));
  EXPECT_TRUE(fullBeforeTheEnd);
  EXPECT_EQ(viewModel->progress(), 1.0);
  EXPECT_EQ(viewModel->statusText(), "Downloading… 170 / 160 MB");
  viewModel->cancel();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }));
}

TEST_F(SpeechModelSheetTest, AServerErrorShowsTheFailureAfterItsRetriesAndTheButtonsReturn) {
  server_.setHandler([](const RecordedRequest&) { return ScriptedResponse::withStatus(500); });
  const auto viewModel = open(LiveSttEngine::senseVoice);
  ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
  EXPECT_EQ(viewModel->statusText(), "Not downloaded (about 240 MB)");

  viewModel->download();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }));
  EXPECT_TRUE(viewModel->errorText().startsWith(QStringLiteral("Download failed: ")));
  EXPECT_TRUE(viewModel->errorText().contains(QStringLiteral("500"))) << viewModel->errorText().toStdString();
  EXPECT_EQ(sleeper_->pauses.size(), size_t(LiveSttModel::kMaxAttempts - 1));
  EXPECT_EQ(server_.requests().size(), LiveSttModel::kMaxAttempts);
  ASSERT_TRUE(waitUntil([&] { return viewModel->canDownload(); }));
  EXPECT_EQ(viewModel->statusText(), "Not downloaded (about 240 MB)");

  // A new attempt clears the line.
  viewModel->download();
  EXPECT_EQ(viewModel->errorText(), QString());
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }));
}

TEST_F(SpeechModelSheetTest, AFailureNoRetryCanMendShowsAtOnce) {
  server_.setHandler([](const RecordedRequest&) { return ScriptedResponse::withStatus(404); });
  const auto viewModel = open(LiveSttEngine::senseVoice);
  ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
  viewModel->download();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }));
  EXPECT_EQ(viewModel->errorText(), "Download failed: HTTP 404");
  EXPECT_EQ(viewModel->retryText(), QString());
  EXPECT_EQ(server_.requests().size(), 1);
  EXPECT_TRUE(sleeper_->pauses.empty());
}

// A model server that refuses the connection ends the download in words, never in the network's: after
// the retries of a cut connection when it went away in the middle of the download (its answer broke off,
// then its port refused), at once when it refused from the first request on.
TEST_F(SpeechModelSheetTest, ARefusedConnectionEndsInWordsAfterTheRetriesOfACutOne) {
  const QByteArray whole(3 * kMb, 'e');
  const struct {
    const char* name;
    bool answersFirst;  // the server sends a part of the encoder before it goes away
    size_t pauses;
    const char* error;
  } cases[] = {
      {"gone in the middle of the download", true, size_t(LiveSttModel::kMaxAttempts - 1),
       "Download failed: The connection to the model server was lost. Try again."},
      {"refused from the first request on", false, 0,
       "Download failed: The model server refused the connection. Try again later."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(modelRoot()).removeRecursively();
    sleeper_->pauses.clear();
    ASSERT_TRUE(server_.listenAgain());
    server_.setHandler([&](const RecordedRequest&) {
      server_.stopListening();
      ScriptedResponse cut = ScriptedResponse::ok(whole);
      cut.sendBytes = kMb;
      return cut;
    });
    const auto viewModel = open(LiveSttEngine::whisperBase);
    ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
    if (!c.answersFirst) server_.stopListening();
    viewModel->download();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }, std::chrono::seconds(20)));
    EXPECT_EQ(viewModel->errorText(), QString::fromUtf8(c.error));
    EXPECT_EQ(sleeper_->pauses.size(), c.pauses);
  }
}

TEST_F(SpeechModelSheetTest, AWaitBeforeAnotherAttemptCountsDownAndNamesTheAttempt) {
  auto sleeper = std::make_shared<ManualSleeper>();
  auto clock = std::make_shared<FakeClock>();
  modelSleeper_ = sleeper;
  modelClock_ = clock;
  server_.setHandler([](const RecordedRequest&) { return ScriptedResponse::withStatus(503); });
  const auto viewModel = open(LiveSttEngine::whisperBase);
  ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
  viewModel->download();
  ASSERT_TRUE(waitUntil([&] { return sleeper->pending() == 1; }));
  EXPECT_EQ(viewModel->retryText(), "Connection problem. Trying again in 3 s (attempt 2 of 6)");
  EXPECT_EQ(viewModel->statusText(), "Downloading… 0 / 160 MB");
  EXPECT_EQ(viewModel->errorText(), QString());

  clock->advance(std::chrono::milliseconds(1500));
  EXPECT_TRUE(waitUntil([&] { return viewModel->retryText() == "Connection problem. Trying again in 2 s (attempt 2 of 6)"; }))
      << viewModel->retryText().toStdString();
  clock->advance(std::chrono::milliseconds(1500));
  EXPECT_TRUE(waitUntil([&] { return viewModel->retryText() == "Trying again (attempt 2 of 6)…"; }))
      << viewModel->retryText().toStdString();

  // The second attempt fails too: the next wait is longer.
  sleeper->advance(std::chrono::seconds(3));
  ASSERT_TRUE(waitUntil([&] { return server_.requests().size() == 2 && sleeper->pending() == 1; }));
  EXPECT_EQ(viewModel->retryText(), "Connection problem. Trying again in 6 s (attempt 3 of 6)");

  viewModel->cancel();
  sleeper->advance(std::chrono::seconds(6));
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }));
  EXPECT_EQ(viewModel->retryText(), QString());
  EXPECT_EQ(viewModel->errorText(), QString());
  EXPECT_EQ(server_.requests().size(), 2);
}

TEST_F(SpeechModelSheetTest, DownloadingAgainKeepsTheInstalledModelUntilTheNewOneIsComplete) {
  const QString folder = modelRoot() + QStringLiteral("/live_sensevoice/");
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const char* name : {"model.int8.onnx", "tokens.txt", "silero_vad.onnx"}) {
    ASSERT_TRUE(writeBytes(folder + name, QByteArray("installed ") + name));
  }
  // The tokens are gone from the server: the new download fails after its model file arrived.
  server_.setHandler([](const RecordedRequest& request) {
    return request.target == "/sense/tokens.txt" ? ScriptedResponse::withStatus(404)
                                                 : ScriptedResponse::ok(QByteArray(3000, 'n'));
  });
  const auto viewModel = open(LiveSttEngine::senseVoice);
  ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
  EXPECT_EQ(viewModel->downloadLabel(), "Download again");
  viewModel->download();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading() && viewModel->readyKnown(); }));
  EXPECT_EQ(viewModel->errorText(), "Download failed: HTTP 404");
  EXPECT_TRUE(viewModel->ready());
  EXPECT_EQ(viewModel->statusText(), "Downloaded (about 240 MB)");
  for (const char* name : {"model.int8.onnx", "tokens.txt", "silero_vad.onnx"}) {
    EXPECT_EQ(readBytes(folder + name), QByteArray("installed ") + name) << name;
  }

  // The server has the whole set again: the new one takes the old one's place.
  server_.setHandler([](const RecordedRequest&) { return ScriptedResponse::ok(QByteArray(3000, 'n')); });
  viewModel->download();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }));
  EXPECT_EQ(viewModel->errorText(), QString());
  EXPECT_TRUE(viewModel->ready());
  for (const char* name : {"model.int8.onnx", "tokens.txt", "silero_vad.onnx"}) {
    EXPECT_EQ(readBytes(folder + name), QByteArray(3000, 'n')) << name;
  }
}

// "Download again" against a server whose new set is not the published one (an error page sent with
// status 200 for every file) or one the recogniser refuses (the worker's test build with the real
// detector, here given an error page of the published size): the sheet says the files are damaged and
// the installed set stays in use. The published set that the recogniser takes replaces it.
TEST_F(SpeechModelSheetTest, ADamagedNewSetIsRefusedAndTheInstalledOneStays) {
  const QString folder = modelRoot() + QStringLiteral("/live_whisper_base/");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QStringList names = LiveSttModel::fileNames(LiveSttEngine::whisperBase);
  for (const QString& name : names) ASSERT_TRUE(writeBytes(folder + name, "installed " + name.toUtf8()));
  const QByteArray detector = readBytes(buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx"));
  ASSERT_FALSE(detector.isEmpty());
  const QByteArray errorPage = "<html><body>503 Service Temporarily Unavailable</body></html>";
  // What the server sends and what is published for it, by file name.
  QMap<QString, QByteArray> served;
  QMap<QString, QByteArray> publishedFiles;
  published_ = [&publishedFiles](LiveSttEngine, const QString& name) -> std::optional<LiveSttPublishedFile> {
    if (!publishedFiles.contains(name)) return std::nullopt;
    return LiveSttPublishedFile{publishedFiles[name].size(),
                                QCryptographicHash::hash(publishedFiles[name], QCryptographicHash::Sha256).toHex()};
  };
  LiveSttWorkerOptions worker;
  worker.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
  worker.killDelay = std::chrono::milliseconds(300);
  checkLoad_ = liveSttWorkerLoadCheck(worker);
  server_.setHandler([&served](const RecordedRequest& request) {
    return ScriptedResponse::ok(served.value(QString::fromUtf8(request.target).section(QLatin1Char('/'), -1)));
  });
  const auto setServed = [&](const QByteArray& vad, bool publishedAsServed) {
    for (const QString& name : names) {
      served[name] = name == QLatin1String("silero_vad.onnx") ? vad : "new " + name.toUtf8();
      publishedFiles[name] = publishedAsServed ? served[name] : "the published " + name.toUtf8() + QByteArray(500, 'p');
    }
  };
  const auto viewModel = open(LiveSttEngine::whisperBase);
  ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));

  const struct {
    const char* name;
    QByteArray vad;
    bool publishedAsServed;
  } refused[] = {{"not the published files", errorPage, false}, {"refused by the recogniser", errorPage, true}};
  for (const auto& c : refused) {
    setServed(c.vad, c.publishedAsServed);
    viewModel->download();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading() && viewModel->readyKnown(); }, std::chrono::seconds(30)))
        << c.name;
    EXPECT_EQ(viewModel->errorText(), "Download failed: The downloaded model files are damaged. Try again.") << c.name;
    EXPECT_EQ(viewModel->statusText(), "Downloaded (about 160 MB)") << c.name;
    for (const QString& name : names) EXPECT_EQ(readBytes(folder + name), "installed " + name.toUtf8()) << c.name;
    EXPECT_EQ(modelRootEntries(), QStringList{"live_whisper_base"});
  }

  setServed(detector, true);
  viewModel->download();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }, std::chrono::seconds(30)));
  EXPECT_EQ(viewModel->errorText(), QString());
  EXPECT_TRUE(viewModel->ready());
  EXPECT_EQ(readBytes(folder + QStringLiteral("silero_vad.onnx")), detector);
  EXPECT_EQ(readBytes(folder + QStringLiteral("base-tokens.txt")), "new base-tokens.txt");
}

// A recording found the installed set refused by the recogniser (the worker's start failed on it): the
// sheet says the set is damaged rather than downloaded, and a new set the recogniser takes is downloaded
// again in its place.
TEST_F(SpeechModelSheetTest, ASetTheRecogniserRefusedIsShownAsDamagedUntilItIsDownloadedAgain) {
  const QString folder = modelRoot() + QStringLiteral("/live_whisper_base/");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QStringList names = LiveSttModel::fileNames(LiveSttEngine::whisperBase);
  for (const QString& name : names) ASSERT_TRUE(writeBytes(folder + name, "installed " + name.toUtf8()));
  LiveSttWorkerOptions worker;
  worker.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
  worker.killDelay = std::chrono::milliseconds(300);
  WorkerBackendFactory::Options backends;
  backends.modelRoot = [root = modelRoot()] { return rootAt(root); };
  backends.worker = worker;
  WorkerBackendFactory recordings(backends);
  // The start of a recording: the worker refuses the set's voice detector.
  const LiveSttPaths installed = awaitTask(recordings.ensureModel(LiveSttEngine::whisperBase, {}));
  EXPECT_THROW(awaitTask(recordings.start(QString(), installed)), std::exception);

  const QByteArray detector = readBytes(buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx"));
  server_.setHandler([&](const RecordedRequest& request) {
    return ScriptedResponse::ok(request.target.endsWith("silero_vad.onnx") ? detector : "new " + request.target);
  });
  checkLoad_ = liveSttWorkerLoadCheck(worker);
  auto viewModel = open(LiveSttEngine::whisperBase);
  ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
  EXPECT_TRUE(viewModel->ready());
  EXPECT_EQ(viewModel->statusText(), "Damaged (about 160 MB). Download it again.");
  EXPECT_EQ(viewModel->downloadLabel(), "Download again");

  viewModel->download();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }, std::chrono::seconds(30)));
  EXPECT_EQ(viewModel->errorText(), QString());
  EXPECT_EQ(viewModel->statusText(), "Downloaded (about 160 MB)");
  viewModel.reset();
  // The recogniser takes the new set at the next start: the sheet says it is downloaded.
  const std::shared_ptr<LiveSttBackend> started = awaitTask(recordings.start(QString(), installed));
  ASSERT_NE(started, nullptr);
  started->close();
  viewModel = open(LiveSttEngine::whisperBase);
  ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
  EXPECT_EQ(viewModel->statusText(), "Downloaded (about 160 MB)");
}

// Only a worker whose recogniser library refuses the set's files (returns no recogniser, or ends the
// process while it loads them) makes the sheet say that the set is damaged. A worker that is not ready in time (a slow or loaded machine), crashes or is killed before it is
// ready (out of memory), or is missing says nothing of the set: the sheet goes on saying it is downloaded,
// also for a sheet opened later.
TEST_F(SpeechModelSheetTest, OnlyAWorkerWhoseLibraryRefusesTheSetMakesItDamaged) {
  const QByteArray detector = readBytes(buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx"));
  ASSERT_FALSE(detector.isEmpty());
  const struct {
    const char* name;
    LiveSttWorkerOptions worker;
    QByteArray vad;
    bool damaged;
  } cases[] = {
      {"a worker not ready in time",
       [] {
         LiveSttWorkerOptions worker = fakeWorker(QStringLiteral("hang"));
         worker.readyTimeout = std::chrono::milliseconds(1500);
         return worker;
       }(),
       detector, false},
      {"a worker that crashes before it is ready", fakeWorker(QStringLiteral("crash")), detector, false},
      {"a worker killed before it is ready", fakeWorker(QStringLiteral("killed")), detector, false},
      {"a missing worker",
       [] {
         LiveSttWorkerOptions worker = fakeWorker();
         worker.program = QStringLiteral("/nonexistent/live-stt-worker");
         return worker;
       }(),
       detector, false},
      {"a worker whose library refuses the detector file", fakeWorker(),
       "<html><body>503 Service Unavailable</body></html>", true},
      // sherpa-onnx ends the process with exit() on some files it cannot read: its refusal too.
      {"a worker whose library ends the process on the files", fakeWorker(QStringLiteral("exit")), detector, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(modelRoot()).removeRecursively();
    const QString folder = modelRoot() + QStringLiteral("/live_whisper_base/");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : LiveSttModel::fileNames(LiveSttEngine::whisperBase)) {
      ASSERT_TRUE(writeBytes(folder + name, name == QLatin1String("silero_vad.onnx") ? c.vad : "placeholder\n"));
    }
    WorkerBackendFactory::Options backends;
    backends.modelRoot = [root = modelRoot()] { return rootAt(root); };
    backends.worker = c.worker;
    WorkerBackendFactory recordings(backends);
    const LiveSttPaths installed = awaitTask(recordings.ensureModel(LiveSttEngine::whisperBase, {}));
    bool refused = false;
    try {
      awaitTask(recordings.start(QString(), installed));
      ADD_FAILURE() << "the worker started";
    } catch (const LiveSttSetRefused&) {
      refused = true;
    } catch (const std::exception& error) {
      EXPECT_FALSE(c.damaged) << error.what();
    }
    EXPECT_EQ(refused, c.damaged);
    const auto viewModel = open(LiveSttEngine::whisperBase);
    ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
    EXPECT_EQ(viewModel->statusText(), c.damaged ? QStringLiteral("Damaged (about 160 MB). Download it again.")
                                                 : QStringLiteral("Downloaded (about 160 MB)"));
  }
}

// A model address set by hand serves another version: the download at a recording's start ends with the
// recogniser refusing the files, and that is remembered, also by a later run (the preference store):
// the next starts download nothing and fail the same way at once. The download is made again when the
// address changes, or when the student asks for it in the speech-model sheet.
TEST_F(SpeechModelSheetTest, FilesTheRecogniserRefusedFromAnAddressSetByHandAreDownloadedAgainOnlyWhenAskedOrChanged) {
  server_.setHandler([](const RecordedRequest& request) { return ScriptedResponse::ok("other version " + request.target); });
  int loads = 0;
  const auto refuse = [&loads](LiveSttPaths) -> QCoro::Task<void> {
    ++loads;
    throw LiveSttSetRefused("not a model of this version");
    co_return;
  };
  // The catalogue publishes other files than the server serves.
  const auto published = [](LiveSttEngine, const QString&) {
    return std::optional<LiveSttPublishedFile>(LiveSttPublishedFile{.bytes = 7, .sha256 = QByteArray(64, '0')});
  };
  const auto recordingsFrom = [&](const QString& folder) {
    WorkerBackendFactory::Options backends;
    backends.modelRoot = [root = modelRoot()] { return rootAt(root); };
    backends.model.sources.whisperBase = server_.url(folder);
    backends.model.sources.vad = server_.url(QStringLiteral("/vad/silero_vad.onnx"));
    backends.model.sources.whisperBaseKind = LiveSttSourceKind::userSet;
    backends.model.sources.vadKind = LiveSttSourceKind::userSet;
    backends.model.published = published;
    backends.model.checkLoad = refuse;
    backends.model.sleeper = sleeper_;
    backends.store = store;
    return std::make_unique<WorkerBackendFactory>(std::move(backends));
  };
  const auto causeOf = [](WorkerBackendFactory& recordings) {
    try {
      awaitTask(recordings.ensureModel(LiveSttEngine::whisperBase, {}));
    } catch (const LiveSttDownloadError& failure) {
      return failure.cause();
    }
    return LiveSttDownloadError::Cause::other;
  };

  auto recordings = recordingsFrom(QStringLiteral("/mirror/"));
  EXPECT_EQ(causeOf(*recordings), LiveSttDownloadError::Cause::otherVersion);
  const qsizetype downloaded = server_.requests().size();
  ASSERT_GT(downloaded, 0);
  EXPECT_EQ(loads, 1);
  // The next recording's start, in a later run as well: nothing is downloaded, the refusal is told again.
  recordings = recordingsFrom(QStringLiteral("/mirror/"));
  const std::optional<LiveSttDownloadError> held = awaitTask(recordings->heldBackDownload(LiveSttEngine::whisperBase));
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->settings(), QStringList({QString::fromLatin1(preference_keys::kLiveSttWhisperBaseUrl),
                                           QString::fromLatin1(preference_keys::kLiveSttVadUrl)}));
  EXPECT_EQ(causeOf(*recordings), LiveSttDownloadError::Cause::otherVersion);
  EXPECT_EQ(server_.requests().size(), downloaded) << "the refused files were downloaded again";
  EXPECT_EQ(loads, 1);

  // Another address: downloaded again (and refused again).
  auto moved = recordingsFrom(QStringLiteral("/other-mirror/"));
  EXPECT_FALSE(awaitTask(moved->heldBackDownload(LiveSttEngine::whisperBase)).has_value());
  EXPECT_EQ(causeOf(*moved), LiveSttDownloadError::Cause::otherVersion);
  EXPECT_GT(server_.requests().size(), downloaded);
  EXPECT_EQ(loads, 2);

  // The student downloads in the sheet (its files fail their check as well): the refusal no longer holds
  // the recordings' download back.
  published_ = published;
  checkLoad_ = refuse;
  const auto viewModel = open(LiveSttEngine::whisperBase);
  ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
  viewModel->download();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }));
  EXPECT_FALSE(awaitTask(recordings->heldBackDownload(LiveSttEngine::whisperBase)).has_value());
  const qsizetype before = server_.requests().size();
  EXPECT_EQ(causeOf(*recordings), LiveSttDownloadError::Cause::otherVersion);
  EXPECT_GT(server_.requests().size(), before);
}

// A download resumed in the middle of the set counts from what the set holds on disk: the complete
// encoder and the decoder's part file, then what arrives behind it.
TEST_F(SpeechModelSheetTest, AResumedDownloadCountsWhatTheSetHoldsOnDisk) {
  const QString folder = modelRoot() + QStringLiteral("/live_whisper_base/");
  ASSERT_TRUE(QDir().mkpath(folder));
  constexpr qint64 kResumedAt = 24'641'536;  // 23.5 MB of the decoder
  ASSERT_TRUE(writeBytes(folder + QStringLiteral("base-encoder.int8.onnx"), QByteArray(30 * kMb, 'e')));
  ASSERT_TRUE(writeBytes(folder + QStringLiteral("base-decoder.int8.onnx.part"), QByteArray(kResumedAt, 'd')));
  ASSERT_TRUE(writeBytes(folder + QStringLiteral("base-decoder.int8.onnx.part.validator"), "\"v1\""));
  // The decoder's rest: the first 1 MB of it, then silence with the connection open.
  ScriptedResponse resumed;
  resumed.status = 206;
  resumed.headers.append({QByteArray("ETag"), QByteArray("\"v1\"")});
  const qint64 whole = kResumedAt + 100 * kMb;
  resumed.headers.append({QByteArray("Content-Range"), "bytes " + QByteArray::number(kResumedAt) + "-" +
                                               QByteArray::number(whole - 1) + "/" + QByteArray::number(whole)});
  resumed.body = QByteArray(kMb, 'd');
  resumed.contentLength = whole - kResumedAt;
  resumed.stall = true;
  server_.setHandler([resumed](const RecordedRequest& request) {
    return request.target == "/whisper/base-decoder.int8.onnx" && request.header("Range") == "bytes=24641536-"
               ? resumed
               : ScriptedResponse::withStatus(404);
  });
  const auto viewModel = open(LiveSttEngine::whisperBase);
  ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
  viewModel->download();
  ASSERT_TRUE(waitUntil([&] { return viewModel->state().receivedBytes == 30 * kMb + kResumedAt + kMb; }))
      << viewModel->statusText().toStdString();
  EXPECT_EQ(viewModel->statusText(), QStringLiteral("Downloading… 54 / 160 MB"));
  EXPECT_NEAR(viewModel->progress(), 54.5 / 160, 1e-9);
  viewModel->cancel();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }));
}

// While another download of the model holds it (another user's, another copy's: here a holder of the
// folder's lock beside the sheet's model), the sheet says so instead of counting nothing, and Cancel ends
// the wait. Once the other download lets go, the sheet's own download begins.
TEST_F(SpeechModelSheetTest, AWaitForAnotherDownloadIsSaidAndCancelEndsIt) {
  ASSERT_TRUE(QDir().mkpath(modelRoot()));
  auto other = std::make_unique<ProcessLockFile>(modelRoot() + QStringLiteral("/live_whisper_base.lock"));
  ASSERT_EQ(other->tryLock(), ProcessLockFile::Result::taken);
  serveStalledEncoder(2 * kMb);
  const auto viewModel = open(LiveSttEngine::whisperBase);
  ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));

  viewModel->download();
  ASSERT_TRUE(waitUntil([&] { return viewModel->waitingForOther(); }));
  EXPECT_EQ(viewModel->statusText(),
            QStringLiteral("Another download of this model is running on this computer. Waiting for it to finish…"));
  EXPECT_TRUE(viewModel->downloading());
  viewModel->cancel();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }));
  EXPECT_FALSE(viewModel->waitingForOther());
  EXPECT_EQ(viewModel->errorText(), QString());
  EXPECT_EQ(viewModel->statusText(), "Not downloaded (about 160 MB)");
  EXPECT_TRUE(server_.requests().isEmpty());

  viewModel->download();
  ASSERT_TRUE(waitUntil([&] { return viewModel->waitingForOther(); }));
  other.reset();
  ASSERT_TRUE(waitUntil([&] { return viewModel->state().receivedBytes == 2 * kMb; }));
  EXPECT_FALSE(viewModel->waitingForOther());
  EXPECT_EQ(viewModel->statusText(), QStringLiteral("Downloading… 2 / 160 MB"));
  viewModel->cancel();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }));
}

TEST_F(SpeechModelSheetTest, ACompleteDownloadMakesTheModelReady) {
  const QMap<QByteArray, QByteArray> files = {{"/sense/model.int8.onnx", QByteArray(3000, 'a')},
                                              {"/sense/tokens.txt", QByteArray(200, 'b')},
                                              {"/vad/silero_vad.onnx", QByteArray(500, 'c')}};
  server_.setHandler([&](const RecordedRequest& request) {
    return files.contains(request.target) ? ScriptedResponse::ok(files[request.target])
                                          : ScriptedResponse::withStatus(404);
  });
  const auto viewModel = open(LiveSttEngine::senseVoice);
  ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
  viewModel->download();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }));
  EXPECT_TRUE(viewModel->ready());
  EXPECT_EQ(viewModel->statusText(), "Downloaded (about 240 MB)");
  EXPECT_EQ(viewModel->downloadLabel(), "Download again");
  EXPECT_EQ(viewModel->errorText(), QString());
  EXPECT_TRUE(QFile::exists(modelRoot() + QStringLiteral("/live_sensevoice/model.int8.onnx")));
}

TEST_F(SpeechModelSheetTest, AFailedReadinessCheckLeavesTheDownloadDisabled) {
  const auto viewModel = open(LiveSttEngine::whisperBase, /*rootFound=*/false);
  waitUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(viewModel->readyKnown());
  EXPECT_FALSE(viewModel->canDownload());
  EXPECT_EQ(viewModel->statusText(), QString());
  viewModel->download();
  EXPECT_FALSE(viewModel->downloading());
  waitUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(server_.requests().isEmpty());
}

TEST_F(SpeechModelSheetTest, ClosingTheSheetMidDownloadClosesTheConnection) {
  serveStalledEncoder(kMb);
  auto viewModel = open(LiveSttEngine::whisperBase);
  ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
  viewModel->download();
  ASSERT_TRUE(waitUntil([&] { return viewModel->state().receivedBytes == kMb; }));
  ASSERT_EQ(server_.openConnections(), 1);

  viewModel.reset();  // the sheet closes
  EXPECT_TRUE(waitUntil([&] { return server_.openConnections() == 0; }));
  EXPECT_EQ(server_.requests().size(), 1);
  EXPECT_TRUE(sleeper_->pauses.empty());
  // The partial file stays for a later resume.
  EXPECT_TRUE(QFile::exists(modelRoot() + QStringLiteral("/live_whisper_base/base-encoder.int8.onnx.part")));
}

}  // namespace

#if defined(Q_OS_UNIX)
// A model root every account shares: where the folder all own copies lie in (ProgramData) fails the rule,
// the sheet says so as soon as it opens, in the words for what is wrong (a link is told as a link;
// nothing the system owns is to be removed), offers that folder's path to copy and no download; where
// another account's set is in the root, it names no folder of this account's before that folder holds
// this account's set, and names it once it does.
TEST_F(SpeechModelSheetTest, InASharedRootTheSheetSaysWhereTheOwnCopyIsOrWhyNoneCanBeKept) {
  const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  if (nobody == nullptr) GTEST_SKIP() << "another account's folders (nobody) need root to make";
  live_stt_own_folder::forgetForTesting();
  const QString programData = tempPath(QStringLiteral("pd"));
  const QString elsewhere = tempPath(QStringLiteral("elsewhere"));
  root_ = programData + QStringLiteral("/Tallowin/penwick");
  sharedRoot_ = true;
  const QByteArray model(3000, 'a');
  const QByteArray tokens(200, 'b');
  const QByteArray vad(500, 'c');
  const QMap<QByteArray, QByteArray> files = {
      {"/sense/model.int8.onnx", model}, {"/sense/tokens.txt", tokens}, {"/vad/silero_vad.onnx", vad}};
  server_.setHandler([&](const RecordedRequest& request) {
    return files.contains(request.target) ? ScriptedResponse::ok(files[request.target]) : ScriptedResponse::withStatus(404);
  });
  published_ = [&](LiveSttEngine, const QString& name) -> std::optional<LiveSttPublishedFile> {
    for (auto it = files.begin(); it != files.end(); ++it) {
      if (it.key().endsWith("/" + name.toUtf8())) {
        return LiveSttPublishedFile{it.value().size(), QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex()};
      }
    }
    return std::nullopt;
  };
  const auto shown = [](const QString& path) { return QDir::toNativeSeparators(path); };
  const struct {
    const char* name;
    std::function<void()> plant;
    QString words;  // the location line at once; empty: this account can keep its own copy
  } cases[] = {
      {"ProgramData, a link (the administrators') to a folder of the administrators'",
       [&] {
         ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/Tallowin/penwick")));
         ASSERT_TRUE(QFile::link(elsewhere, programData));
       },
       l10n::tr().speechModelLinkOnTheWay(shown(programData))},
      {"ProgramData, another account's",
       [&] {
         ASSERT_TRUE(QDir().mkpath(root_));
         ASSERT_EQ(::chown(QFile::encodeName(programData).constData(), nobody->pw_uid, nobody->pw_gid), 0);
       },
       l10n::tr().speechModelFolderOpenToOthers(shown(programData))},
      {"ProgramData, the administrators' but any account may rename what is in it",
       [&] {
         ASSERT_TRUE(QDir().mkpath(root_));
         ASSERT_EQ(::chmod(QFile::encodeName(programData).constData(), 0777), 0);
       },
       l10n::tr().speechModelFolderOpenToOthers(shown(programData))},
      {"another account's complete set in the root", [&] {
         ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/live_sensevoice")));
         ASSERT_EQ(::chmod(QFile::encodeName(programData).constData(), 01777), 0);
         for (auto it = files.begin(); it != files.end(); ++it) {
           const QString path = root_ + QStringLiteral("/live_sensevoice/") + QString::fromUtf8(it.key().mid(it.key().lastIndexOf('/') + 1));
           ASSERT_TRUE(writeBytes(path, it.value()));
           ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
         }
         ASSERT_EQ(::chown(QFile::encodeName(root_ + QStringLiteral("/live_sensevoice")).constData(), nobody->pw_uid,
                           nobody->pw_gid),
                   0);
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(programData);
    QDir(programData).removeRecursively();
    QDir(elsewhere).removeRecursively();
    live_stt_own_folder::forgetForTesting();
    c.plant();
    const int requests = server_.requests().size();
    const auto viewModel = open(LiveSttEngine::senseVoice);
    ASSERT_TRUE(waitUntil([&] { return settled(*viewModel); }));
    if (!c.words.isEmpty()) {
      ASSERT_TRUE(waitUntil([&] { return viewModel->cannotKeep(); }));
      EXPECT_EQ(viewModel->locationText(), c.words);
      EXPECT_EQ(viewModel->copyablePath(), shown(programData));
      EXPECT_FALSE(viewModel->locationText().contains(l10n::tr().speechModelUntrustedFolder(shown(programData))));
      EXPECT_FALSE(viewModel->canDownload());
      EXPECT_EQ(viewModel->errorText(), QString());
      viewModel->download();
      EXPECT_FALSE(viewModel->downloading());
      EXPECT_EQ(server_.requests().size(), requests);
      continue;
    }
    // Nothing of this account's is named before it is there; the set beside it is another account's.
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(viewModel->cannotKeep());
    EXPECT_EQ(viewModel->locationText(), QString());
    EXPECT_EQ(viewModel->copyablePath(), QString());
    ASSERT_TRUE(viewModel->canDownload());
    viewModel->download();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->downloading(); }));
    EXPECT_EQ(viewModel->errorText(), QString());
    EXPECT_TRUE(viewModel->ready());
    const QString own = live_stt_own_folder::locate(root_);
    EXPECT_EQ(QFileInfo(own).path(), programData);
    ASSERT_TRUE(waitUntil([&] { return !viewModel->locationText().isEmpty(); }));
    EXPECT_EQ(viewModel->locationText(), l10n::tr().speechModelOwnCopy(shown(own + QStringLiteral("/live_sensevoice"))));
    EXPECT_EQ(server_.requests().size(), requests + 3);
  }
  live_stt_own_folder::forgetForTesting();
}
#endif
