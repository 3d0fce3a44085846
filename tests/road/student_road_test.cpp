// The student's road through the running application: the application's own start (its real root view,
// router, container, database, preference file and keyring) in a window of this process under the test
// environment, over one data root, driven only by mouse and key events on objectNames. Only what lies
// outside the program is replaced: the microphone is the environment's pipe microphone fed with speech
// made by espeak-ng in real time, the recogniser is the worker's test build (its decoder gives the
// lecture's lines, its voice-activity detection is real), the language-model vendor is a loopback server
// and the share sheet records what it was handed. The road: the first start, a course made on the Classes
// tab, a lecture recorded in it with a bookmark, the lecture's page (its lines, the marked line, the
// player over the WAV, a new name); then, in English, an OpenAI-compatible server set on the AI settings,
// the summary generated (its card, the exports read back by ffmpeg), the exam quiz written from its exam
// points answered on the Review tab, a quit and a new start that find all of it again, and a second
// recording whose application is killed (SIGKILL) and whose lecture, sound and lines the next start
// finds. Each step checks what the screen shows and what the database holds and saves
// build/screenshots/road-<step>.png
// (road-<step>-ar.png for the Arabic road, which goes as far as the lecture page).
//
// The road runs as a test of its own (tests/CMakeLists.txt), one language per run.

#include "composition/app_launch.h"
#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "core/router/routes.h"
#include "core/rx/flows_in_flight.h"
#include "data/database_providers.h"
#include "features/courses/presentation/course_hub_rules.h"
#include "features/recording/recording_session_environment.h"
#include "features/recording/recording_session_notifier.h"
#include "features/review/presentation/review_rules.h"
#include "l10n/l10n.h"
#include "platform/json_preference_store.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "platform/recorder/qt_audio_recorder.h"
#include "services/ai/ai_settings_store.h"
#include "services/audio/recording_providers.h"
#include "services/speech/live/live_stt_speech_provider.h"
#include "services/speech/speech_service_provider.h"

#include "support/audio_fixtures.h"
#include "support/child_reports.h"
#include "support/await.h"
#include "support/env_guard.h"
#include "support/fake_http_server.h"
#include "support/pulse_test_mic.h"
#include "support/quick_find.h"
#include "support/recording_share_port.h"
#include "support/screen_input.h"
#include "support/scripted_url_launcher.h"
#include "support/temp_database.h"
#include "support/test_paths.h"
#include "support/worker_speech.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <tuple>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::ChildReports;
using test_support::clickItem;
using test_support::EnvGuard;
using test_support::FakeHttpServer;
using test_support::findInScene;
using test_support::pipeMicDeviceId;
using test_support::placeWorkerTestModels;
using test_support::pointOn;
using test_support::PulseMicLock;
using test_support::RecordedRequest;
using test_support::RecordingSharePort;
using test_support::saveScreenshot;
using test_support::ScriptedLauncher;
using test_support::ScriptedResponse;
using test_support::soxi;
using test_support::SoxiFacts;
using test_support::speechPcm;
using test_support::TempDataRoot;
using test_support::testPulseAvailable;
using test_support::waitUntil;
using test_support::workerSpeechService;

namespace {

// Names the data root of the road to the application the last step starts and kills.
constexpr char kChildBaseVariable[] = "TALLOWIN_ROAD_CHILD_BASE";

// What the student says and names on the road, in the road's language.
struct RoadTexts {
  QString language;   // the interface language
  QString suffix;     // of the screenshots' names
  QString voice;      // espeak-ng's voice
  QStringList spoken; // two sentences, a pause between them
  QStringList lines;  // what the recogniser's test build hears in them
  QString course;
  QString professor;
  QString renamed;
};

RoadTexts roadTexts(const QString& language) {
  if (language == QLatin1String("ar")) {
    return {language, QStringLiteral("-ar"), QStringLiteral("ar"),
            {QStringLiteral("غشاء الخلية يتحكم فيما يدخل الخلية وما يخرج منها"),
             QStringLiteral("الميتوكوندريا تنتج الطاقة التي تحتاجها الخلية")},
            {QStringLiteral("غشاء الخلية يتحكم فيما يدخل الخلية وما يخرج منها"),
             QStringLiteral("الميتوكوندريا تنتج الطاقة التي تحتاجها الخلية")},
            QStringLiteral("Biology 101"), QStringLiteral("Dr. Lin"), QStringLiteral("Cells")};
  }
  return {language, QString(), QString(),
          {QStringLiteral("The cell membrane controls what enters and what leaves the cell"),
           QStringLiteral("Mitochondria produce the energy that the cell needs to live")},
          {QStringLiteral("The cell membrane controls what enters and what leaves the cell."),
           QStringLiteral("Mitochondria produce the energy that the cell needs to live.")},
          QStringLiteral("Biology 101"), QStringLiteral("Dr. Lin"), QStringLiteral("Cells and their energy")};
}

QByteArray roadSilence(int ms) { return QByteArray(ms * 32, '\0'); }

// About 20 s: a second of silence, a sentence, four seconds of pause, the other sentence, silence to
// the end. The recogniser's voice-activity detection cuts one line from each sentence.
QByteArray lectureSpeech(const RoadTexts& texts) {
  QByteArray pcm = roadSilence(1000);
  for (const QString& sentence : texts.spoken) {
    const QByteArray spoken = speechPcm(sentence, texts.voice);
    if (spoken.isEmpty()) return {};
    pcm += spoken + roadSilence(4000);
  }
  if (pcm.size() < 20 * 32000) pcm += roadSilence(int((20 * 32000 - pcm.size()) / 32));
  return pcm;
}

// The replacements of what lies outside the program.
struct Outside {
  QString modelRoot;
  std::shared_ptr<RecordingSharePort> share = std::make_shared<RecordingSharePort>();

  std::vector<rx::Override> overrides() const {
    std::vector<rx::Override> all;
    all.push_back(recordingServiceProvider.overrideWith([](rx::Ref& ref) {
      return createRecordingService(ref, std::make_unique<QtAudioRecorder>(pipeMicDeviceId()));
    }));
    all.push_back(speechServiceProvider.overrideWithValue(
        workerSpeechService(modelRoot, QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER))));
    all.push_back(sharePortProvider.overrideWithValue(std::shared_ptr<SharePort>(share)));
    all.push_back(urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(std::make_shared<ScriptedLauncher>())));
    return all;
  }
};

// One run of the application: started in its own window as the host starts it; the run ends when the
// window goes, as when the student closes it.
class RunningApp {
 public:
  explicit RunningApp(const Outside& outside) : window_(std::make_unique<QQuickWindow>()) {
    window_->resize(1280, 720);
    started_ = launchPenwickApp(qGuiApp, window_.get(), outside.overrides()) == 0;
    window_->show();
    waitUntil([&] { return window_->isExposed(); });
  }
  ~RunningApp() { quit(); }
  RunningApp(const RunningApp&) = delete;
  RunningApp& operator=(const RunningApp&) = delete;

  bool started() const { return started_; }
  QQuickWindow& window() { return *window_; }
  rx::ProviderContainer& container() { return *rx::ProviderContainer::root(); }
  std::shared_ptr<AppRouter> router() { return container().read(appRouterProvider); }
  AppDatabase& database() { return *container().read(databaseProvider); }

  // Flows still storing (a reload after the page closed) end first, as they do before a window closes.
  void quit() {
    if (!window_) return;
    for (int last = rx::flowsInFlight(); last > 0;) {
      waitUntil([&] { return rx::flowsInFlight() < last; }, 300ms);
      const int now = rx::flowsInFlight();
      if (now == last) break;
      last = now;
    }
    window_.reset();
  }

  QQuickItem* find(const QString& name) { return findInScene(*window_, name); }
  static bool shown(QQuickItem* item) {
    if (item == nullptr || item->opacity() <= 0) return false;
    for (QQuickItem* it = item; it != nullptr; it = it->parentItem()) {
      if (!it->isVisible()) return false;
    }
    return true;
  }
  bool shown(const QString& name) { return shown(find(name)); }
  // The item once it is shown (and enabled), or null after `timeout`.
  QQuickItem* waitFor(const QString& name, std::chrono::milliseconds timeout = 10s) {
    QQuickItem* item = nullptr;
    waitUntil([&] {
      item = find(name);
      return shown(item) && item->isEnabled();
    }, timeout);
    return shown(item) && item->isEnabled() ? item : nullptr;
  }
  QString textOf(const QString& name) {
    QQuickItem* item = find(name);
    return item != nullptr ? item->property("text").toString() : QString();
  }
  bool settled() {
    return waitUntil([&] {
      QQuickItem* stack = find(QStringLiteral("routerStack"));
      return stack != nullptr && !stack->property("busy").toBool();
    });
  }
  // The list or page that holds `item` scrolled so that the item is in view, as a student scrolls to it.
  void reveal(QQuickItem* item) {
    for (QQuickItem* view = item->parentItem(); view != nullptr; view = view->parentItem()) {
      if (!view->inherits("QQuickFlickable")) continue;
      test_support::scrollTo(*window_, view, item, view->height() / 3);
      return;
    }
  }
  // A click on the item of that name once it is shown and enabled, scrolled into view; false when it
  // never is.
  bool click(const QString& name, std::chrono::milliseconds timeout = 10s) {
    QQuickItem* item = waitFor(name, timeout);
    if (item == nullptr) return false;
    reveal(item);
    clickItem(*window_, item);
    return true;
  }
  // Text typed into a field that has the keyboard: key by key where the test keyboard has the key, and
  // through the input method (as an Arabic keyboard layout's input would come) where it has none; with
  // `replace`, over the whole text the field held. The window stays the active one meanwhile: the
  // display's keyboard focus is shared with the other tests that run at the same time, and keys sent to
  // a window that lost it reach no field.
  void enter(QQuickItem* field, const QString& text, bool replace = false) {
    const test_support::ActiveWindow active(*window_);
    reveal(field);
    field->forceActiveFocus(Qt::TabFocusReason);
    waitUntil([&] { return field->hasActiveFocus(); }, 2s);
    if (replace) QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) {
      if (c.unicode() < 128) {
        QTest::keyClick(window_.get(), c.toLatin1());
      } else {
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QCoreApplication::sendEvent(field, &commit);
      }
    }
  }
  void key(Qt::Key key) { QTest::keyClick(window_.get(), key); }
  QString screenshot(const QString& name) {
    for (int frame = 0; frame < 2; ++frame) {
      window_->requestUpdate();
      waitUntil([] { return false; }, 120ms);
    }
    return saveScreenshot(*window_, name);
  }

 private:
  std::unique_ptr<QQuickWindow> window_;
  bool started_ = false;
};

qint64 scalar(AppDatabase& database, const QString& sql, const std::vector<SqlValue>& arguments = {}) {
  const SqlResult result = awaitTask(database.customSelect(sql, arguments));
  return result.rows.empty() ? -1 : result.rows.at(0).at(0).integer();
}

QString text(AppDatabase& database, const QString& sql, const std::vector<SqlValue>& arguments = {}) {
  const SqlResult result = awaitTask(database.customSelect(sql, arguments));
  return result.rows.empty() ? QString() : result.rows.at(0).at(0).text();
}

// The loopback vendor's answers: the lecture's summary (two exam points, a task) and one question for
// each exam point it is asked about; anything else (a grammar correction) fails.
const QString kOverview = QStringLiteral("How the cell keeps its border and makes its energy.");
const QStringList kExamPoints = {QStringLiteral("The cell membrane is selectively permeable"),
                                 QStringLiteral("Mitochondria make ATP")};
const QString kTask = QStringLiteral("Read chapter 2 on membranes");

ScriptedResponse roadModelReply(const nlohmann::ordered_json& content) {
  const nlohmann::ordered_json body = {{"choices", {{{"message", {{"role", "assistant"}, {"content", content.dump()}}}}}}};
  return ScriptedResponse::ok(QByteArray::fromStdString(body.dump()));
}

ScriptedResponse vendorReplies(const RecordedRequest& request) {
  if (!request.target.endsWith("/chat/completions")) return ScriptedResponse::withStatus(404);
  if (request.body.contains("point_index")) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (int i = 0; i < kExamPoints.size(); ++i) {
      items.push_back({{"point_index", i}, {"type", "single"}, {"question", "Which is true? " + std::to_string(i + 1)},
                       {"options", {"This one", "Not this one"}}, {"correct", {0}}, {"explanation", "From the lecture."}});
    }
    return roadModelReply({{"items", items}});
  }
  if (request.body.contains("exam_points")) {
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    for (const QString& point : kExamPoints) points.push_back(point.toStdString());
    return roadModelReply(
        {{"overview", kOverview.toStdString()},
         {"key_points", {"Membranes", "Mitochondria"}},
         {"exam_points", points},
         {"task_assignments", {{{"assignee", "Everyone"}, {"task", kTask.toStdString()}, {"due", "Friday"}}}}});
  }
  return ScriptedResponse::withStatus(500);
}

// The shown items whose objectName begins with `prefix`.
std::vector<QQuickItem*> itemsNamed(QQuickWindow& window, const QString& prefix) {
  std::vector<QQuickItem*> found;
  const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
    if (item->objectName().startsWith(prefix) && RunningApp::shown(item)) found.push_back(item);
    for (QQuickItem* child : item->childItems()) visit(child);
  };
  visit(window.contentItem());
  return found;
}

// The app bar's menu opened and the entry chosen. The page builds the menu's entries once its lecture
// is loaded: a menu opened before shows none, and is closed and opened again, as a student would.
bool openMenuEntry(RunningApp& app, const QString& entry) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    app.settled();
    if (!app.click(QStringLiteral("appBarMenu"))) return false;
    if (app.click(entry, 3s)) return true;
    app.key(Qt::Key_Escape);
    waitUntil([] { return false; }, 500ms);
  }
  return false;
}

// The texts shown inside `item`.
QStringList textsUnder(QQuickItem* item) {
  QStringList texts;
  for (QQuickItem* child : item->childItems()) {
    const QVariant text = child->property("text");
    if (text.isValid() && !text.toString().isEmpty() && RunningApp::shown(child)) texts << text.toString();
    texts << textsUnder(child);
  }
  return texts;
}

// From wherever the student is: the Classes tab, the course's tile, the lecture's row in the hub; true
// once the lecture's page is shown.
bool openLecture(RunningApp& app, qint64 course, qint64 lecture) {
  const std::shared_ptr<AppRouter> router = app.router();
  for (int page = 0; page < 5 && app.shown(QStringLiteral("appBarBack")); ++page) {
    const QString at = router->location();
    if (!app.click(QStringLiteral("appBarBack")) || !waitUntil([&] { return router->location() != at; })) break;
    app.settled();
  }
  if (!app.click(QStringLiteral("tab_LecturesPage")) || !app.click(QStringLiteral("courseTile_%1").arg(course))) return false;
  app.settled();
  if (!app.click(QStringLiteral("lectureRow_%1").arg(lecture), 20s)) return false;
  return waitUntil([&] { return router->location().startsWith(routes::lecture(lecture)); }) && app.settled();
}

// An exported file as ffmpeg reads it: whether it opened it, and the text it read (the subtitles of an
// SRT file; a text file's own bytes).
struct FfmpegRead {
  bool accepted = false;
  QString text;
  QString output;
};

FfmpegRead ffmpegRead(const QString& path) {
  QProcess ffmpeg;
  const bool srt = path.endsWith(QLatin1String(".srt"));
  // ffmpeg knows a plain text file as a teletype page only when told so.
  QStringList arguments{QStringLiteral("-v"), QStringLiteral("error")};
  if (!srt) arguments << QStringLiteral("-f") << QStringLiteral("tty");
  arguments << QStringLiteral("-i") << path << QStringLiteral("-f") << (srt ? QStringLiteral("srt") : QStringLiteral("null"))
            << QStringLiteral("-");
  ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
  FfmpegRead read;
  if (!ffmpeg.waitForFinished(30000)) return read;
  read.accepted = ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
  read.output = QString::fromUtf8(ffmpeg.readAllStandardError());
  if (srt) {
    read.text = QString::fromUtf8(ffmpeg.readAllStandardOutput());
  } else {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) read.text = QString::fromUtf8(file.readAll());
  }
  return read;
}

// What the database holds of the road: rows of each kind and the lecture's title.
struct RoadCounts {
  std::vector<qint64> rows;
  QString title;
  bool operator==(const RoadCounts&) const = default;
};

RoadCounts roadCountsOf(AppDatabase& database, qint64 lecture) {
  RoadCounts counts;
  for (const char* table : {"courses", "recordings", "transcript_segments", "bookmarks", "lecture_summaries",
                            "quiz_items", "quiz_attempts"}) {
    counts.rows.push_back(scalar(database, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))));
  }
  counts.title = text(database, QStringLiteral("SELECT title FROM recordings WHERE id = ?"), {SqlValue(lecture)});
  return counts;
}

// Whether the on-device recogniser has its worker running.
bool recogniserReady(RunningApp& app) {
  const auto provider =
      std::dynamic_pointer_cast<LiveSttSpeechProvider>(app.container().read(speechServiceProvider)->provider());
  return provider != nullptr && provider->hasBackend();
}

// The live transcript's lines that have their rows.
int storedLines(RecordingSessionNotifier& session) {
  int stored = 0;
  for (const LiveTranscriptSegment& segment : session.state().segments) {
    if (segment.id) ++stored;
  }
  return stored;
}

// Whether the shell is laid out right to left: the first tab of the navigation bar on the right.
bool mirrored(RunningApp& app) {
  QQuickItem* first = app.waitFor(QStringLiteral("tab_TodayPage"));
  return first != nullptr && pointOn(first).x() > app.window().width() / 2;
}

// The step's screenshot: road-<step>.png, road-<step>-ar.png.
QString shot(RunningApp& app, const RoadTexts& texts, const QString& step) {
  return app.screenshot(QStringLiteral("road-%1%2").arg(step, texts.suffix));
}

// The road's data root, preference file and recogniser models, all below one temporary folder.
class StudentRoad : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the test environment's X server";
    if (!testPulseAvailable()) GTEST_SKIP() << "needs the test environment's PulseAudio (scripts/with-test-env.sh)";
    ASSERT_TRUE(base_.isValid());
    config_ = std::make_unique<EnvGuard>("XDG_CONFIG_HOME", QFile::encodeName(base_.filePath(QStringLiteral("config"))));
    decoder_ = std::make_unique<EnvGuard>("TALLOWIN_FAKE_DECODER_SCRIPT", decoderScript(roadTexts(QString::fromLatin1(GetParam()))));
    outside_.modelRoot = base_.filePath(QStringLiteral("models"));
    ASSERT_EQ(placeWorkerTestModels(outside_.modelRoot), QString());
    ASSERT_TRUE(vendor_.listen());
  }

  static QByteArray decoderScript(const RoadTexts& texts) {
    QStringList actions;
    for (const QString& line : texts.lines) actions << QStringLiteral("text:") + line;
    return actions.join(QLatin1Char(',')).toUtf8();
  }

  // The student's settings file as the application keeps it, with `values` in it.
  static void presetPreferences(const QMap<QString, QString>& values) {
    JsonPreferenceStore store;
    for (auto it = values.cbegin(); it != values.cend(); ++it) store.setString(it.key(), it.value());
  }

  QTemporaryDir base_;
  std::unique_ptr<EnvGuard> config_;
  std::unique_ptr<EnvGuard> decoder_;
  Outside outside_;
  FakeHttpServer vendor_;
};

TEST_P(StudentRoad, FromTheFirstStartThroughALecture) {
  const RoadTexts texts = roadTexts(QString::fromLatin1(GetParam()));
  const bool full = texts.language == QLatin1String("en");
  const QByteArray speech = lectureSpeech(texts);
  ASSERT_FALSE(speech.isEmpty()) << "espeak-ng and sox make the lecture's speech";
  // The speaker model's address is the loopback vendor (which has none): the road's traffic stays on
  // this machine. The Arabic road is the student who chose Arabic.
  QMap<QString, QString> preset{{QString::fromLatin1(preference_keys::kSpeakerModelUrl),
                                 vendor_.url(QStringLiteral("/speaker-model.onnx")).toString()}};
  if (texts.language != QLatin1String("en")) preset.insert(QString::fromLatin1(preference_keys::kAppLocale), texts.language);
  presetPreferences(preset);

  std::optional<TempDataRoot> dataRoot(std::in_place, base_.path());
  auto app = std::make_unique<RunningApp>(outside_);
  ASSERT_TRUE(app->started());
  std::shared_ptr<AppRouter> router = app->router();

  // 1. The first start on an empty data root: the Today tab, no course yet (the database begins with
  //    its demonstration rows).
  ASSERT_NE(app->waitFor(QStringLiteral("coursesTile"), 20s), nullptr);
  EXPECT_EQ(router->location(), QStringLiteral("/"));
  EXPECT_EQ(scalar(app->database(), QStringLiteral("SELECT COUNT(*) FROM courses")), 0);
  EXPECT_EQ(mirrored(*app), texts.language == QLatin1String("ar"));
  shot(*app, texts, QStringLiteral("1"));

  // 2. The Classes tab: a course with its professor; the new course's hub opens.
  ASSERT_TRUE(app->click(QStringLiteral("tab_LecturesPage")));
  ASSERT_TRUE(app->settled());
  ASSERT_TRUE(app->click(QStringLiteral("addCourseButton")));
  QQuickItem* name = app->waitFor(QStringLiteral("courseNameField"));
  ASSERT_NE(name, nullptr);
  app->enter(name, texts.course);
  app->enter(app->find(QStringLiteral("professorField")), texts.professor);
  ASSERT_TRUE(app->click(QStringLiteral("createCourseAdd")));
  ASSERT_TRUE(waitUntil([&] { return router->location().startsWith(QLatin1String("/courses/")); }))
      << router->location().toStdString();
  const qint64 course = router->location().mid(QStringLiteral("/courses/").size()).toLongLong();
  EXPECT_EQ(text(app->database(), QStringLiteral("SELECT name FROM courses WHERE id = ?"), {SqlValue(course)}), texts.course);
  EXPECT_EQ(text(app->database(), QStringLiteral("SELECT professor_name FROM courses WHERE id = ?"), {SqlValue(course)}),
            texts.professor);
  ASSERT_TRUE(app->settled());
  EXPECT_EQ(app->textOf(QStringLiteral("appBarTitle")), texts.course);
  shot(*app, texts, QStringLiteral("2"));

  // 3. A recording in the course: the recording consent is asked once and given; the pipe microphone
  //    speaks the lecture, the live transcript shows its lines, a bookmark is added, End stops it.
  ASSERT_TRUE(app->click(QStringLiteral("hubNewRecording")));
  ASSERT_TRUE(waitUntil([&] { return router->location() == routes::newLecture(course); }))
      << router->location().toStdString();
  ASSERT_TRUE(app->settled());
  // The microphone is the test environment's, shared with other tests: taken before the recording
  // starts, so that the recording holds this lecture only.
  std::optional<PulseMicLock> mic(std::in_place);
  ASSERT_TRUE(app->click(QStringLiteral("micButton"), 20s));
  ASSERT_TRUE(app->click(QStringLiteral("dialogConfirm")));
  const auto session = app->container().read(recordingSessionProvider.notifier);
  ASSERT_TRUE(waitUntil([&] { return session->state().status == RecordingSessionStatus::recording; }, 20s))
      << session->state().errorMessage.value_or(QString()).toStdString();
  const qint64 lecture = *session->state().recordingId;
  EXPECT_TRUE(app->container().read(preferenceStoreProvider)
                  ->getBool(QString::fromLatin1(preference_keys::kConsentClassroomRecording))
                  .value_or(false));
  {
    // The student starts speaking once the recogniser listens (audio before it is not transcribed).
    ASSERT_TRUE(waitUntil([&] { return recogniserReady(*app); }, 30s));
    mic->feed(speech, PulseMicLock::Pace::realTime);
    // The bookmark while the first sentence is being said.
    waitUntil([] { return false; }, 2500ms);
    ASSERT_TRUE(app->click(QStringLiteral("highlightButton")));
    ASSERT_TRUE(waitUntil([&] { return !mic->feeding(); }, 60s));
    // Both lines are in the live transcript.
    const bool both = waitUntil([&] { return storedLines(*session) >= 2; }, 20s);
    if (!both) shot(*app, texts, QStringLiteral("3"));
    ASSERT_TRUE(both) << storedLines(*session) << " lines stored of " << session->state().segments.size();
  }
  shot(*app, texts, QStringLiteral("3"));
  ASSERT_TRUE(app->click(QStringLiteral("endButton")));
  mic.reset();
  ASSERT_TRUE(waitUntil([&] { return router->location() == routes::lecture(lecture); }, 20s))
      << router->location().toStdString();
  EXPECT_EQ(scalar(app->database(), QStringLiteral("SELECT course_id FROM lecture_courses WHERE recording_id = ?"),
                   {SqlValue(lecture)}),
            course);
  EXPECT_EQ(scalar(app->database(), QStringLiteral("SELECT COUNT(*) FROM bookmarks WHERE recording_id = ?"),
                   {SqlValue(lecture)}),
            1);

  // 4. The lecture: its lines in the timeline, the bookmark marked on its line, the player plays the WAV
  //    (as long as soxi says), and a new name.
  const SqlResult segments = awaitTask(app->database().customSelect(
      QStringLiteral("SELECT id, original_text, start_ms, end_ms FROM transcript_segments WHERE recording_id = ? ORDER BY start_ms"), {SqlValue(lecture)}));
  ASSERT_GE(segments.rows.size(), 2u);
  QStringList storedTexts;
  for (const auto& row : segments.rows) storedTexts << row.at(1).text();
  for (const QString& line : texts.lines) EXPECT_TRUE(storedTexts.contains(line)) << line.toStdString();
  // A line is marked when the bookmark lies within its start and end, both included. Times are those of
  // the session's 1 s tick: a line that ends and the next that begins in one tick share that time, and a
  // bookmark tapped in the same tick marks both.
  const qint64 bookmarkMs = scalar(app->database(), QStringLiteral("SELECT timestamp_ms FROM bookmarks WHERE recording_id = ?"),
                                   {SqlValue(lecture)});
  int marked = 0;
  int holding = 0;
  QString times;
  for (const auto& row : segments.rows) {
    const QString card = QStringLiteral("segmentText_%1").arg(row.at(0).integer());
    EXPECT_TRUE(waitUntil([&] { return app->textOf(card) == row.at(1).text(); })) << card.toStdString();
    if (app->shown(QStringLiteral("segmentBookmark_%1").arg(row.at(0).integer()))) ++marked;
    if (row.at(2).integer() <= bookmarkMs && bookmarkMs <= row.at(3).integer()) ++holding;
    times += QStringLiteral("line %1..%2 ms; ").arg(row.at(2).integer()).arg(row.at(3).integer());
  }
  times += QStringLiteral("bookmark at %1 ms").arg(bookmarkMs);
  // Tapped while the first sentence was said, so at least its line holds it. A line's times are those at
  // which the recogniser's results came; in the sanitized build, several times slower, the tap and the
  // results come seconds late, and the tap can fall between the first line's end and the next one's start.
  if (test_support::kTimeScale == 1) {
    EXPECT_GE(holding, 1) << times.toStdString();
  }
  EXPECT_EQ(marked, holding) << times.toStdString();
  const QString wav = QDir(*AppDataDir::resolvedPath())
                          .filePath(text(app->database(), QStringLiteral("SELECT audio_path FROM recordings WHERE id = ?"),
                                         {SqlValue(lecture)}));
  const SoxiFacts facts = soxi(wav);
  ASSERT_TRUE(facts.accepted) << wav.toStdString();
  const double seconds = double(facts.samples) / facts.sampleRate;
  // The whole lecture, and no more than the wait for the recogniser and for its last line.
  EXPECT_GE(seconds, double(speech.size()) / 32000 - 0.5);
  EXPECT_LE(seconds, double(speech.size()) / 32000 + 8);
  QQuickItem* slider = app->waitFor(QStringLiteral("playerSlider"), 20s);
  ASSERT_NE(slider, nullptr);
  EXPECT_TRUE(waitUntil([&] { return std::abs(slider->property("to").toDouble() / 1000 - seconds) <= 1.0; }))
      << slider->property("to").toDouble();
  // Back on the course's page, the lecture is listed with the length it was recorded for: the list is
  // read again once the recording stopped (it was first read as the recording began).
  {
    const QString hub = routes::course(course);
    for (int attempt = 0; attempt < 3 && router->location() != hub; ++attempt) {
      ASSERT_TRUE(app->click(QStringLiteral("appBarBack")));
      waitUntil([&] { return router->location() == hub; }, 3s);
    }
    ASSERT_EQ(router->location(), hub);
    ASSERT_TRUE(app->settled());
    QQuickItem* row = app->waitFor(QStringLiteral("lectureRow_%1").arg(lecture));
    ASSERT_NE(row, nullptr);
    const auto listsLength = [&] {
      const QStringList shown = textsUnder(row);
      for (const qint64 length : {qint64(seconds), qint64(seconds) + 1}) {
        const QString suffix = course_hub::formatDuration(length);
        if (std::any_of(shown.begin(), shown.end(), [&](const QString& line) { return line.endsWith(suffix); })) return true;
      }
      return false;
    };
    EXPECT_TRUE(waitUntil(listsLength)) << textsUnder(row).join(QLatin1Char('|')).toStdString() << " for " << seconds << " s";
    ASSERT_TRUE(app->click(QStringLiteral("lectureRow_%1").arg(lecture)));
    ASSERT_TRUE(waitUntil([&] { return router->location() == routes::lecture(lecture); }));
    ASSERT_TRUE(app->settled());
  }
  ASSERT_TRUE(openMenuEntry(*app, QStringLiteral("menu_rename")));
  QQuickItem* field = app->waitFor(QStringLiteral("textInputField"));
  ASSERT_NE(field, nullptr);
  app->enter(field, texts.renamed, /*replace=*/true);  // the whole old name, replaced
  ASSERT_TRUE(app->click(QStringLiteral("dialogConfirm")));
  EXPECT_TRUE(waitUntil([&] {
    return text(app->database(), QStringLiteral("SELECT title FROM recordings WHERE id = ?"), {SqlValue(lecture)}) ==
           texts.renamed;
  }));
  EXPECT_TRUE(waitUntil([&] { return app->textOf(QStringLiteral("appBarTitle")) == texts.renamed; }));
  ASSERT_TRUE(waitUntil([&] { return !app->shown(QStringLiteral("textInputField")); }));
  shot(*app, texts, QStringLiteral("4"));
  if (!full) return;

  // 5. The AI settings (Me tab): an OpenAI-compatible server, its model, address and key (the loopback
  //    vendor). Back on the lecture, the summary is generated: the card shows the vendor's summary, exam
  //    points and task; the transcript is exported as SRT and TXT, which ffmpeg reads.
  vendor_.setHandler(vendorReplies);
  ASSERT_TRUE(app->click(QStringLiteral("appBarBack")));
  ASSERT_TRUE(waitUntil([&] { return router->location() == routes::course(course); }))
      << router->location().toStdString();
  ASSERT_TRUE(app->settled());
  ASSERT_TRUE(app->click(QStringLiteral("appBarBack")));
  ASSERT_TRUE(app->settled());
  ASSERT_TRUE(app->click(QStringLiteral("tab_LearnerPage")));
  ASSERT_TRUE(app->click(QStringLiteral("meAiSettings")));
  ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/me/ai-settings"); })) << router->location().toStdString();
  ASSERT_TRUE(app->settled());
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* page = app->find(QStringLiteral("page_AiSettingsPage"));
    return page != nullptr && page->x() == 0 && app->shown(QStringLiteral("vendor_openaiCompatible"));
  }));
  ASSERT_TRUE(app->click(QStringLiteral("vendor_openaiCompatible")));
  // The page shows the server's address once the choice is stored.
  ASSERT_NE(app->waitFor(QStringLiteral("baseUrlField")), nullptr);
  const QString baseUrl = vendor_.url(QStringLiteral("/v1")).toString();
  for (const auto& [fieldName, value, button] :
       {std::tuple{"customModelField", QStringLiteral("road-model"), "customModelApply"},
        std::tuple{"baseUrlField", baseUrl, "saveUrl"}, std::tuple{"apiKeyField", QStringLiteral("sk-road-1"), "saveKey"}}) {
    QQuickItem* field = app->waitFor(QString::fromLatin1(fieldName));
    if (field == nullptr) shot(*app, texts, QStringLiteral("5-settings"));
    ASSERT_NE(field, nullptr) << fieldName;
    app->enter(field, value);
    ASSERT_TRUE(app->click(QString::fromLatin1(button))) << button;
    waitUntil([] { return false; }, 300ms);
  }
  const std::shared_ptr<AiSettingsStore> aiSettings = app->container().read(aiSettingsStoreProvider);
  EXPECT_TRUE(waitUntil([&] { return awaitTask(aiSettings->readApiKey(AiVendor::openaiCompatible)) == QLatin1String("sk-road-1"); }));
  EXPECT_EQ(awaitTask(aiSettings->load()).baseUrl(), baseUrl);
  shot(*app, texts, QStringLiteral("5-settings"));
  ASSERT_TRUE(app->click(QStringLiteral("appBarBack")));
  ASSERT_TRUE(app->settled());
  ASSERT_TRUE(openLecture(*app, course, lecture));
  if (app->waitFor(QStringLiteral("workflowSkip"), 3s) != nullptr) {
    ASSERT_TRUE(app->click(QStringLiteral("workflowSkip")));
  }
  ASSERT_TRUE(app->click(QStringLiteral("workflowAction_generate")));
  ASSERT_TRUE(app->click(QStringLiteral("dialogConfirm")));  // the language-model consent
  ASSERT_TRUE(app->click(QStringLiteral("materialsConfirm"), 20s));
  EXPECT_TRUE(waitUntil([&] { return app->textOf(QStringLiteral("summaryOverview")) == kOverview; }, 30s))
      << app->textOf(QStringLiteral("summaryOverview")).toStdString();
  EXPECT_TRUE(waitUntil([&] { return scalar(app->database(), QStringLiteral("SELECT COUNT(*) FROM lecture_summaries WHERE recording_id = ?"), {SqlValue(lecture)}) == 1; }));
  const QString summaryJson = text(app->database(), QStringLiteral("SELECT summary_json FROM lecture_summaries WHERE recording_id = ?"), {SqlValue(lecture)});
  for (const QString& expected : {kOverview, kExamPoints.at(0), kExamPoints.at(1), kTask}) {
    EXPECT_TRUE(summaryJson.contains(expected)) << expected.toStdString() << " not in " << summaryJson.toStdString();
  }
  // The card's exam points and tasks, each behind its chip.
  // The first tap after the materials sheet closed can land on its fading layer: tapped again then.
  for (int tap = 0; tap < 2 && !app->find(QStringLiteral("section_2"))->property("checked").toBool(); ++tap) {
    ASSERT_TRUE(app->click(QStringLiteral("section_2")));
    waitUntil([&] { return app->find(QStringLiteral("section_2"))->property("checked").toBool(); }, 1500ms);
  }
    const auto shownPoints = [&] {
    QStringList points;
    for (QQuickItem* item : itemsNamed(app->window(), QStringLiteral("examPoint_"))) points << textsUnder(item);
    return points;
  };
  EXPECT_TRUE(waitUntil([&] { return shownPoints().contains(kExamPoints.at(0)) && shownPoints().contains(kExamPoints.at(1)); }))
      << shownPoints().join(QLatin1Char('|')).toStdString();
  shot(*app, texts, QStringLiteral("5"));
  ASSERT_TRUE(app->click(QStringLiteral("section_4")));
  EXPECT_TRUE(waitUntil([&] { return app->textOf(QStringLiteral("taskText")) == kTask; })) << app->textOf(QStringLiteral("taskText")).toStdString();
  shot(*app, texts, QStringLiteral("5-tasks"));
  // The exported files, as the share sheet got them.
  for (const QString& format : {QStringLiteral("srt"), QStringLiteral("txt")}) {
    const qsizetype before = outside_.share->calls.size();
    ASSERT_TRUE(openMenuEntry(*app, QStringLiteral("menu_") + format));
    ASSERT_TRUE(waitUntil([&] { return outside_.share->calls.size() > before; })) << format.toStdString();
    const QString exported = outside_.share->calls.last().paths.value(0);
    EXPECT_TRUE(exported.endsWith(QLatin1Char('.') + format)) << exported.toStdString();
    const FfmpegRead read = ffmpegRead(exported);
    EXPECT_TRUE(read.accepted) << format.toStdString() << ": " << read.output.toStdString();
    for (const QString& line : texts.lines) EXPECT_TRUE(read.text.contains(line)) << format.toStdString() << ": " << read.text.toStdString();
    waitUntil([] { return false; }, 300ms);
  }

  // 6. The exam quiz written from the exam points with the summary, answered on the Review tab: its
  //    numbers change, the answers are stored.
  const qint64 questions = scalar(app->database(), QStringLiteral(
      "SELECT COUNT(*) FROM quiz_items q JOIN knowledge_nodes n ON n.id = q.node_id WHERE n.course_id = ?"), {SqlValue(course)});
  EXPECT_EQ(questions, kExamPoints.size());
  ASSERT_TRUE(app->click(QStringLiteral("appBarBack")));
  ASSERT_TRUE(app->settled());
  ASSERT_TRUE(app->click(QStringLiteral("appBarBack")));
  ASSERT_TRUE(app->settled());
  ASSERT_TRUE(app->click(QStringLiteral("tab_ReviewPage")));
  const QString stats = QStringLiteral("reviewStats_%1").arg(course);
  ASSERT_TRUE(waitUntil([&] { return app->shown(stats); }));
  const QString statsBefore = app->textOf(stats);
  shot(*app, texts, QStringLiteral("6-before"));
  ASSERT_TRUE(app->click(QStringLiteral("reviewStart_%1").arg(course)));
  ASSERT_TRUE(app->click(QStringLiteral("scopeStart")));
  ASSERT_TRUE(app->settled());
  ASSERT_NE(app->waitFor(QStringLiteral("quizOption_0")), nullptr);
  const auto firstChosen = [&] {
    QQuickItem* option = app->find(QStringLiteral("quizOption_0"));
    return option != nullptr && option->property("chosen").toBool();
  };
  for (int answered = 0; answered < questions; ++answered) {
    SCOPED_TRACE(answered);
    // The closed sheet's dimmed layer fades out after the push, slowly under load: a tap that lands on
    // it chooses nothing and is given again, as a student would.
    for (int tap = 0; tap < 3 && !firstChosen(); ++tap) {
      ASSERT_TRUE(app->click(QStringLiteral("quizOption_0")));
      waitUntil(firstChosen, 1500ms);
    }
    ASSERT_TRUE(firstChosen());
    ASSERT_TRUE(app->click(QStringLiteral("quizSubmit")));
    ASSERT_TRUE(app->click(QStringLiteral("quizNext")));
  }
  ASSERT_TRUE(app->click(QStringLiteral("quizFinish")));
  ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/review"); })) << router->location().toStdString();
  EXPECT_TRUE(waitUntil([&] { return app->textOf(stats) != statsBefore && !app->textOf(stats).isEmpty(); }))
      << statsBefore.toStdString();
  EXPECT_EQ(scalar(app->database(), QStringLiteral("SELECT COUNT(*) FROM quiz_attempts")), questions);
  // The card's numbers once every stored answer is counted (they may change more than once while the
  // answers arrive).
  CourseQuizStats counted;
  counted.itemCount = int(questions);
  counted.attemptCount = int(scalar(app->database(), QStringLiteral("SELECT COUNT(*) FROM quiz_attempts")));
  counted.correctCount = int(scalar(app->database(), QStringLiteral("SELECT COUNT(*) FROM quiz_attempts WHERE is_correct = 1")));
  const QString statsAfter = review_rules::statsLine(counted);
  EXPECT_TRUE(waitUntil([&] { return app->textOf(stats) == statsAfter; }))
      << app->textOf(stats).toStdString() << " against " << statsAfter.toStdString();
  shot(*app, texts, QStringLiteral("6"));

  // 7. Quit and start again over the same data root: everything is still there.
  const RoadCounts before = roadCountsOf(app->database(), lecture);
  router.reset();
  app.reset();
  dataRoot.reset();
  dataRoot.emplace(base_.path());
  app = std::make_unique<RunningApp>(outside_);
  ASSERT_TRUE(app->started());
  ASSERT_NE(app->waitFor(QStringLiteral("coursesTile"), 20s), nullptr);
  EXPECT_EQ(roadCountsOf(app->database(), lecture), before);
  ASSERT_TRUE(app->click(QStringLiteral("tab_ReviewPage")));
  EXPECT_TRUE(waitUntil([&] { return app->textOf(stats) == statsAfter; })) << app->textOf(stats).toStdString();
  ASSERT_TRUE(openLecture(*app, course, lecture));
  EXPECT_TRUE(waitUntil([&] { return app->textOf(QStringLiteral("appBarTitle")) == texts.renamed; }));
  EXPECT_TRUE(waitUntil([&] { return app->textOf(QStringLiteral("summaryOverview")) == kOverview; }));
  for (const auto& row : segments.rows) {
    EXPECT_TRUE(waitUntil([&] { return app->textOf(QStringLiteral("segmentText_%1").arg(row.at(0).integer())) == row.at(1).text(); }));
  }
  EXPECT_EQ(itemsNamed(app->window(), QStringLiteral("segmentBookmark_")).size(), std::size_t(holding));
  shot(*app, texts, QStringLiteral("7"));

  // 8. The application killed in the middle of a second recording: on the next start the lecture is
  //    listed, its WAV plays its length within a second and its stored lines are kept.
  app.reset();
  dataRoot.reset();
  std::optional<PulseMicLock> secondMic(std::in_place);
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kChildBaseVariable), base_.path());
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=StudentRoadChild.RecordsUntilKilled")});
  ASSERT_TRUE(child.waitForStarted(10000));
  ChildReports reports(child);
  qint64 second = 0;
  int storedBeforeKill = 0;
  {
    ASSERT_TRUE(waitUntil([&] { return reports.latest("recording") || child.state() == QProcess::NotRunning; }, 60s))
        << reports.all().toStdString();
    ASSERT_TRUE(reports.latest("recording")) << reports.all().toStdString();
    second = reports.latest("recording")->toLongLong();
    // The first sentence and the pause after it, all fed before the kill: once the recording is gone
    // the sound server stops reading the microphone's pipe, and a feed still writing would wait forever.
    secondMic->feed(speech.left(10 * 32000), PulseMicLock::Pace::realTime);
    ASSERT_TRUE(waitUntil([&] { return !secondMic->feeding(); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return reports.latest("stored").has_value(); }, 20s)) << reports.all().toStdString();
    storedBeforeKill = reports.latest("stored")->toInt();
    child.kill();  // SIGKILL
    ASSERT_TRUE(child.waitForFinished(10000));
  }
  secondMic.reset();
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  dataRoot.emplace(base_.path());
  app = std::make_unique<RunningApp>(outside_);
  ASSERT_TRUE(app->started());
  ASSERT_NE(app->waitFor(QStringLiteral("coursesTile"), 20s), nullptr);
  ASSERT_TRUE(openLecture(*app, course, second));
  const SqlResult kept = awaitTask(app->database().customSelect(
      QStringLiteral("SELECT id, original_text FROM transcript_segments WHERE recording_id = ? ORDER BY start_ms"), {SqlValue(second)}));
  EXPECT_GE(int(kept.rows.size()), storedBeforeKill);
  for (const auto& row : kept.rows) {
    EXPECT_TRUE(waitUntil([&] { return app->textOf(QStringLiteral("segmentText_%1").arg(row.at(0).integer())) == row.at(1).text(); }));
  }
  const QString killedWav = QDir(*AppDataDir::resolvedPath()).filePath(text(
      app->database(), QStringLiteral("SELECT audio_path FROM recordings WHERE id = ?"), {SqlValue(second)}));
  const SoxiFacts killed = soxi(killedWav);
  ASSERT_TRUE(killed.accepted) << killedWav.toStdString();
  const double killedSeconds = double(killed.samples) / killed.sampleRate;
  EXPECT_GE(killedSeconds, 7.0);
  slider = app->waitFor(QStringLiteral("playerSlider"), 20s);
  ASSERT_NE(slider, nullptr);
  EXPECT_TRUE(waitUntil([&] { return std::abs(slider->property("to").toDouble() / 1000 - killedSeconds) <= 1.0; }))
      << slider->property("to").toDouble() << " against " << killedSeconds;
  shot(*app, texts, QStringLiteral("8"));
}

// The last step's application: started over the road's data root, it opens the course, starts a
// recording and reports "recording <id>", then "stored <n>" as lines get their rows, until it is killed.
TEST(StudentRoadChild, RecordsUntilKilled) {
  const QString base = qEnvironmentVariable(kChildBaseVariable);
  if (base.isEmpty()) GTEST_SKIP() << "started by the student's road only";
  const TempDataRoot dataRoot(base);
  Outside outside;
  outside.modelRoot = QDir(base).filePath(QStringLiteral("models"));
  RunningApp app(outside);
  ASSERT_TRUE(app.started());
  ASSERT_NE(app.waitFor(QStringLiteral("coursesTile"), 20s), nullptr);
  const qint64 course = scalar(app.database(), QStringLiteral("SELECT id FROM courses ORDER BY id LIMIT 1"));
  ASSERT_TRUE(app.click(QStringLiteral("tab_LecturesPage")));
  ASSERT_TRUE(app.click(QStringLiteral("courseTile_%1").arg(course)));
  ASSERT_TRUE(app.settled());
  ASSERT_TRUE(app.click(QStringLiteral("hubNewRecording")));
  ASSERT_TRUE(app.settled());
  ASSERT_TRUE(app.click(QStringLiteral("micButton"), 20s));
  const auto session = app.container().read(recordingSessionProvider.notifier);
  ASSERT_TRUE(waitUntil([&] { return session->state().status == RecordingSessionStatus::recording; }, 20s));
  ASSERT_TRUE(waitUntil([&] { return recogniserReady(app); }, 30s));
  std::printf("recording %lld\n", static_cast<long long>(*session->state().recordingId));
  std::fflush(stdout);
  int reported = 0;
  waitUntil([&] {
    const int stored = storedLines(*session);
    if (stored != reported) {
      reported = stored;
      std::printf("stored %d\n", stored);
      std::fflush(stdout);
    }
    return false;
  }, 120s);
}

INSTANTIATE_TEST_SUITE_P(Languages, StudentRoad, ::testing::Values("en", "ar"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "ar" ? std::string("Arabic") : std::string("English");
                         });

}  // namespace
