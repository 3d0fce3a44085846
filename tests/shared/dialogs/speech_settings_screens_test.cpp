// The speech settings sheets on the window's dialog host under Xvfb, with real mouse and key events:
// what a tap, Enter and Escape answer, the speech-model sheet mid-download against a loopback server,
// its close label in Qt's own translation, and screenshots in English, Arabic (mirrored) and Traditional
// Chinese.

#include "composition/startup/qt_translations.h"
#include "core/language/app_languages.h"
#include "l10n/l10n.h"
#include "platform/files/process_lock_file.h"
#include "platform/json_preference_store.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "services/speech/models/live_stt_model_factory.h"
#include "services/speech/models/live_stt_own_folder.h"
#include "shared/dialogs/speech_settings_sheets.h"
#include "shared/ports/qml_dialog_port.h"
#include "shared/ports/screen_host.h"
#include "shared/screen/page_view_context.h"

#include "support/await.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/manual_sleeper.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"
#include "support/environment_lock.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#if defined(Q_OS_UNIX)
#include <pwd.h>
#include <unistd.h>
#endif

using test_support::clickItem;
using test_support::expectInsideWindow;
using test_support::FakeHttpServer;
using test_support::find;
using test_support::findItem;
using test_support::ManualSleeper;
using test_support::realDialogContext;
using test_support::RecordedRequest;
using test_support::RecordingSleeper;
using test_support::ScreenHarness;
using test_support::ScriptedResponse;
using test_support::settle;
using test_support::shown;
using test_support::textOf;
using test_support::waitFor;
using test_support::waitUntil;

namespace {

// Opens the real sheets in a rendered window and plays the user: a coroutine starts a sheet and
// stores its answer, while the test body finds items by object name, clicks or presses keys, and
// polls until the answer arrives. The harness() helper ties a window to a model factory that
// downloads from the loopback server into a temporary root, and it sets the view_ on which the
// sheets open. Server, root and view_ belong to the fixture, so files and recorded requests carry
// over from one language to the next within a test. A sheet has to be closed and its items
// destroyed before the same names are looked up again.
const QString kLanguages[] = {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("zh-Hant")};
// Typed qint64 so that the size arithmetic below is done in 64 bits.
constexpr qint64 kMb = 1024 * 1024;

// A free coroutine with a by-value parameter, so its frame owns the path. If the modelRoot lambda
// were itself a coroutine, it would read its capture through the lambda object and depend on that
// object's lifetime.
QCoro::Task<QString> rootAt(QString root) { co_return root; }

// Members outlive the harness that each test holds as a local, so the server and the model root
// are still there while a window and its download are being torn down.
class SpeechSheetsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests need no check of their
    // own for a missing display.
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
    // The server has to listen before harness() asks it for addresses.
    ASSERT_TRUE(server_.listen());
  }

  // A harness with the real ports and a model factory over the loopback server and a temporary root.
  // The addresses name the catalogue's revision unless `kind` says otherwise; `preferences` replaces the
  // harness's store kept in memory.
  std::unique_ptr<ScreenHarness> harness(const QString& language, std::shared_ptr<Sleeper> sleeper = nullptr,
                                         LiveSttSourceKind kind = LiveSttSourceKind::fixedRevision,
                                         std::shared_ptr<PreferenceStore> preferences = nullptr,
                                         QString modelRoot = {}) {
    LiveSttModelFactory::Options options;
    const QString root = modelRoot.isEmpty() ? modelRoot_.path() : modelRoot;
    // The path is captured by value because the options move into the factory and are used after
    // this call has returned.
    options.modelRoot = [root] { return rootAt(root); };
    options.model.sources.whisperBase = server_.url(QStringLiteral("/whisper/"));
    options.model.sources.senseVoice = server_.url(QStringLiteral("/sense/"));
    options.model.sources.vad = server_.url(QStringLiteral("/vad/silero_vad.onnx"));
    // A test that has to hold a retry wait open passes its own sleeper; the others get one of
    // their own per harness.
    options.model.sleeper = sleeper ? std::move(sleeper) : std::make_shared<RecordingSleeper>();
    // The loopback files are none of the catalogued ones: one cap for all, above the sheets' largest.
    options.model.maxFileBytes = 200 * kMb;
    options.model.sources.whisperBaseKind = kind;
    options.model.sources.senseVoiceKind = kind;
    options.model.sources.vadKind = kind;
    std::vector<rx::Override> overrides;
    // Without a store given, no override is added and the harness keeps its in-memory one.
    if (preferences) overrides.push_back(preferenceStoreProvider.overrideWithValue(std::move(preferences)));
    overrides.push_back(
        liveSttModelFactoryProvider.overrideWithValue(std::make_shared<LiveSttModelFactory>(std::move(options))));
    auto screen = std::make_unique<ScreenHarness>(language, std::move(overrides), ScreenHarness::Ports::real);
    // The sheets need a loaded scene to open over, and an empty item is enough.
    EXPECT_NE(screen->showQml("import QtQuick\nItem {}\n"), nullptr) << screen->errors().toStdString();
    // Each call replaces view_, so sheets must be opened from the harness built last.
    view_ = realDialogContext(*screen);
    return screen;
  }

  static void key(ScreenHarness& screen, Qt::Key key) { QTest::keyClick(&screen.window(), key); }
  // Opens the speech-model sheet over the harness's view; `closed` turns true once the sheet has closed.
  QCoro::Task<void> openSpeechModelSheet(bool& closed) {
    // The flag is written through a reference when the sheet ends. Callers therefore declare it
    // before the task, which makes the task the first of the two to be destroyed.
    QCoro::Task<void> sheet = showSpeechModelSheet(*view_);
    co_await std::move(sheet);
    closed = true;
  }
  // The open speech-model sheet's Download button, once it takes a click (nullptr if it never does).
  static QQuickItem* enabledDownload(ScreenHarness& screen) {
    QQuickItem* download = waitFor(screen, QStringLiteral("speechModelDownload"), std::chrono::milliseconds(300));
    // The button can exist before it accepts clicks, and a click on a disabled item would simply
    // be lost, so both conditions are awaited.
    return download != nullptr && waitUntil([&] { return download->isEnabled(); }) ? download : nullptr;
  }
  // Presses the open speech-model sheet's Download once it takes a click; false if it never does.
  static bool pressDownload(ScreenHarness& screen) {
    QQuickItem* download = enabledDownload(screen);
    if (download == nullptr) return false;
    clickItem(screen.window(), download);
    return true;
  }
  // Waits until no item of that name is left (the closed sheet is destroyed).
  static bool gone(ScreenHarness& screen, const QString& name) {
    // Tests open the same sheet again in the same window; without this wait, the next lookup by
    // name could find an item of the sheet that is closing.
    return waitUntil([&] { return find(screen, name) == nullptr; });
  }

  FakeHttpServer server_;
  // Shared by all harnesses of one test. Whatever a language leaves here is seen by the next one.
  QTemporaryDir modelRoot_;
  std::shared_ptr<PageViewContext> view_;
};

TEST_F(SpeechSheetsScreenTest, TheEngineSheetAnswersATapAndNothingForEscape) {
  auto screen = harness(QStringLiteral("en"));
  // A tap on the one tile; its check shows only for the current engine.
  for (const SttEngine current : {SttEngine::whisper, SttEngine::onDevice}) {
    SCOPED_TRACE(SttEngineX::id(current).toStdString());
    // The outer optional says whether the sheet has ended, the inner one what it answered. An
    // ended sheet without a choice is thus different from one that is still open.
    std::optional<std::optional<SttEngine>> answer;
    // The lambda stays in scope as long as the task because the coroutine reaches its captures
    // through it.
    auto flow = [&]() -> QCoro::Task<void> {
      QCoro::Task<std::optional<SttEngine>> sheet = showSttEngineSheet(*view_, current);
      answer = co_await std::move(sheet);
    };
    // The task runs at once up to its first suspension, which opens the sheet, and control then
    // returns here to play the user.
    auto task = flow();
    QQuickItem* tile = waitFor(*screen, QStringLiteral("engineTile_onDevice"), std::chrono::milliseconds(300));
    ASSERT_NE(tile, nullptr);
    // With whisper as the current engine the on-device tile has no check; with onDevice it has
    // one.
    EXPECT_EQ(shown(findItem(tile, QStringLiteral("engineCheck"))), current == SttEngine::onDevice);
    clickItem(screen->window(), tile);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<SttEngine>(SttEngine::onDevice));
    ASSERT_TRUE(gone(*screen, QStringLiteral("engineTile_onDevice")));
  }

  // Escape dismisses it without an answer.
  std::optional<std::optional<SttEngine>> answer;
  auto flow = [&]() -> QCoro::Task<void> {
    QCoro::Task<std::optional<SttEngine>> sheet = showSttEngineSheet(*view_, SttEngine::onDevice);
    answer = co_await std::move(sheet);
  };
  auto task = flow();
  // The key press has to wait until the sheet is up, or it would reach the window beneath.
  ASSERT_NE(waitFor(*screen, QStringLiteral("engineTile_onDevice"), std::chrono::milliseconds(300)), nullptr);
  key(*screen, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  // Compares the inner optional: the sheet did end, and its answer was nothing.
  EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(SpeechSheetsScreenTest, TheSegmentSheetIsChosenWithTheKeyboard) {
  auto screen = harness(QStringLiteral("en"));
  std::optional<std::optional<int>> answer;
  auto flow = [&]() -> QCoro::Task<void> {
    // 100 is deliberately not one of the offered lengths 80, 120 and 200, so no tile starts out as
    // the current one.
    QCoro::Task<std::optional<int>> sheet = showPauseSettingSheet(*view_, 100);
    answer = co_await std::move(sheet);
  };
  auto task = flow();
  QQuickItem* first = waitFor(*screen, QStringLiteral("segmentLength_80"), std::chrono::milliseconds(300));
  ASSERT_NE(first, nullptr);
  for (const int chars : {80, 120, 200}) {
    EXPECT_FALSE(shown(findItem(find(*screen, QStringLiteral("segmentLength_%1").arg(chars)),
                                QStringLiteral("segmentCheck"))))
        << "100 is not in the list: no check";
  }
  // The first tile takes the focus once the sheet has opened, without a ring; the first Tab shows the
  // ring there, the next moves to the next tile, and Enter chooses it, the sheet answering once.
  ASSERT_TRUE(waitUntil([&] { return first->hasActiveFocus(); }));
  key(*screen, Qt::Key_Tab);
  EXPECT_TRUE(first->hasActiveFocus());
  EXPECT_TRUE(first->property("visualFocus").toBool());
  key(*screen, Qt::Key_Tab);
  EXPECT_TRUE(find(*screen, QStringLiteral("segmentLength_120"))->hasActiveFocus());
  // Placed before Enter so that no answer is missed. The signal is named as a string and looked up
  // at run time on the tile's parent, and the isValid() check catches a parent that has no such
  // signal.
  QSignalSpy answers(first->parentItem(), SIGNAL(finished(QVariant)));
  ASSERT_TRUE(answers.isValid());
  key(*screen, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::optional<int>(120));
  // The spy counts signals, so it would show a second answer that the awaiting coroutine no longer
  // sees.
  EXPECT_EQ(answers.count(), 1);
}

TEST_F(SpeechSheetsScreenTest, TheWhisperSheetActivatesADownloadedModelAndKeepsOpenOnARefusal) {
  auto screen = harness(QStringLiteral("en"));
  const std::shared_ptr<PreferenceStore> store = screen->container().read(preferenceStoreProvider);
  // The sheet learns from this list which models are downloaded, so it is written before the sheet
  // opens.
  store->setStringList(QString::fromLatin1(preference_keys::kDownloadedWhisperModels), {"base", "small"});
  std::optional<std::optional<WhisperModel>> answer;
  auto flow = [&]() -> QCoro::Task<void> {
    QCoro::Task<std::optional<WhisperModel>> sheet = showWhisperModelSheet(*view_, WhisperModel::base);
    answer = co_await std::move(sheet);
  };
  auto task = flow();
  QQuickItem* base = waitFor(*screen, QStringLiteral("whisperTile_base"), std::chrono::milliseconds(300));
  ASSERT_NE(base, nullptr);
  // Base is the model in use, so its tile reads "Enabled" and cannot be chosen again.
  EXPECT_FALSE(base->isEnabled());
  EXPECT_EQ(findItem(base, QStringLiteral("whisperTrailing"))->property("text").toString(), "Enabled");

  // Medium is refused by the platform: its text in red, nothing stored, the sheet stays.
  clickItem(screen->window(), find(*screen, QStringLiteral("whisperTile_medium")));
  QQuickItem* error = waitFor(*screen, QStringLiteral("whisperError"), std::chrono::milliseconds(300));
  ASSERT_NE(error, nullptr);
  // Plain text keeps markup characters in an error message from being interpreted.
  EXPECT_EQ(error->property("textFormat").toInt(), int(Qt::PlainText));
  // The refusal must leave no trace: no answer to the caller and no stored model. The sheet stays
  // usable, as the tap on small shows next.
  EXPECT_FALSE(answer.has_value());
  EXPECT_FALSE(store->getString(QString::fromLatin1(preference_keys::kWhisperModel)).has_value());

  clickItem(screen->window(), find(*screen, QStringLiteral("whisperTile_small")));
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::optional<WhisperModel>(WhisperModel::small));
  EXPECT_EQ(store->getString(QString::fromLatin1(preference_keys::kWhisperModel)), "small");
  // Choosing a model also makes whisper the engine, so two preferences change with one tap.
  EXPECT_EQ(store->getString(QString::fromLatin1(preference_keys::kSttEngine)), "whisper");
}

TEST_F(SpeechSheetsScreenTest, TheSpeechModelSheetCancelsAndClosesOnlyThroughItsButtons) {
  // Sends 3.5 MiB of a declared 10 MiB and then stalls, which holds the download at a known point
  // until it is cancelled.
  ScriptedResponse stalled;
  stalled.body = QByteArray(3 * kMb + kMb / 2, 'm');
  stalled.contentLength = 10 * kMb;
  stalled.stall = true;
  server_.setHandler([stalled](const RecordedRequest&) { return stalled; });
  auto screen = harness(QStringLiteral("en"));
  bool closed = false;
  auto task = openSpeechModelSheet(closed);
  QQuickItem* download = enabledDownload(*screen);
  ASSERT_NE(download, nullptr);

  // Escape and a tap outside leave it open.
  key(*screen, Qt::Key_Escape);
  QTest::mouseClick(&screen->window(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  // Gives a wrongly accepted Escape or tap time to close the sheet before the flag is checked.
  settle();
  EXPECT_FALSE(closed);
  EXPECT_TRUE(shown(download));

  clickItem(screen->window(), download);
  QQuickItem* status = find(*screen, QStringLiteral("speechModelStatus"));
  // The 3.5 MiB received are shown rounded down to 3. The total of 160 is the sheet's own figure
  // for the model, not the 10 MiB that the server declares.
  ASSERT_TRUE(waitUntil([&] { return status->property("text").toString() == QStringLiteral("Downloading… 3 / 160 MB"); }));
  // While a download runs, Cancel is the way out and Close is hidden.
  EXPECT_FALSE(shown(find(*screen, QStringLiteral("speechModelClose"))));
  clickItem(screen->window(), find(*screen, QStringLiteral("speechModelCancel")));
  // A cancelled transfer falls back to the not-downloaded text, and the next check makes sure that
  // it is not reported as an error.
  ASSERT_TRUE(waitUntil([&] { return status->property("text").toString() == QStringLiteral("Not downloaded (about 160 MB)"); }));
  EXPECT_FALSE(shown(find(*screen, QStringLiteral("speechModelError"))));

  clickItem(screen->window(), find(*screen, QStringLiteral("speechModelClose")));
  EXPECT_TRUE(waitUntil([&] { return closed; }));
}

TEST_F(SpeechSheetsScreenTest, TheSheetsInEveryLanguage) {
  ScriptedResponse stalled;
  // A little over 58 MiB arrive before the stall. That is about 0.36 of the sheet's 160 MB and
  // 0.58 of the declared 100 MiB, so the bar can pass the 0.3 awaited below and then stand still
  // for the screenshot.
  stalled.body = QByteArray(58 * kMb + kMb / 3, 'm');
  stalled.contentLength = 100 * kMb;
  stalled.stall = true;
  server_.setHandler([stalled](const RecordedRequest&) { return stalled; });
  // The close label comes from Qt's own catalogue, so the expected text depends on whether that
  // catalogue is installed on the machine.
  const bool qtHasTranslations = QFile::exists(QDir(QtTranslations::defaultDirectory()).filePath("qtbase_ar.qm"));
  const QMap<QString, QString> closeLabels = {
      {QStringLiteral("en"), QStringLiteral("Close")},
      {QStringLiteral("ar"), QStringLiteral("أغلق")},
      {QStringLiteral("zh-Hant"), QStringLiteral("關閉")}};

  for (const QString& language : kLanguages) {
    SCOPED_TRACE(language.toStdString());
    auto screen = harness(language);
    const std::shared_ptr<PreferenceStore> store = screen->container().read(preferenceStoreProvider);
    store->setStringList(QString::fromLatin1(preference_keys::kDownloadedWhisperModels), {"base", "small"});
    store->setString(QString::fromLatin1(preference_keys::kSttLanguage), QStringLiteral("en"));

    // Opens one sheet, photographs it, and closes it again. A failed ASSERT in here leaves only
    // this lambda, so the test goes on with the next sheet.
    const auto capture = [&](const QString& shotName, const QString& itemName, auto open) {
      bool done = false;
      auto flow = [&]() -> QCoro::Task<void> {
        QCoro::Task<void> sheet = open();
        co_await std::move(sheet);
        done = true;
      };
      auto task = flow();
      QQuickItem* item = waitFor(*screen, itemName, std::chrono::milliseconds(300));
      ASSERT_NE(item, nullptr);
      expectInsideWindow(*screen, item);
      screen->screenshot(shotName);
      // These three sheets close on Escape. The speech-model sheet does not, so it is handled
      // separately below.
      key(*screen, Qt::Key_Escape);
      ASSERT_TRUE(waitUntil([&] { return done; }));
      ASSERT_TRUE(gone(*screen, itemName));
    };
    capture(QStringLiteral("sheet-engine"), QStringLiteral("engineTile_onDevice"), [&]() -> QCoro::Task<void> {
      QCoro::Task<std::optional<SttEngine>> sheet = showSttEngineSheet(*view_, SttEngine::onDevice);
      co_await std::move(sheet);
    });
    capture(QStringLiteral("sheet-segment-length"), QStringLiteral("segmentLength_200"), [&]() -> QCoro::Task<void> {
      // 120 is one of the offered lengths, unlike the 100 in the keyboard test.
      QCoro::Task<std::optional<int>> sheet = showPauseSettingSheet(*view_, 120);
      co_await std::move(sheet);
    });
    capture(QStringLiteral("sheet-whisper"), QStringLiteral("whisperTile_medium"), [&]() -> QCoro::Task<void> {
      QCoro::Task<std::optional<WhisperModel>> sheet = showWhisperModelSheet(*view_, WhisperModel::base);
      co_await std::move(sheet);
    });

    // The speech-model sheet mid-download.
    bool closed = false;
    auto task = openSpeechModelSheet(closed);
    QQuickItem* close = waitFor(*screen, QStringLiteral("speechModelClose"), std::chrono::milliseconds(300));
    ASSERT_NE(close, nullptr);
    // Qt's own label; without Qt's translations installed every language reads Qt's English.
    EXPECT_EQ(close->property("text").toString(),
              qtHasTranslations ? closeLabels.value(language) : QStringLiteral("Close"));
    QQuickItem* download = find(*screen, QStringLiteral("speechModelDownload"));
    // Waited for before the click, which a disabled button would ignore.
    ASSERT_TRUE(waitUntil([&] { return download->isEnabled(); }));
    clickItem(screen->window(), download);
    QQuickItem* cancel = waitFor(*screen, QStringLiteral("speechModelCancel"), std::chrono::milliseconds(300));
    // The progress is polled so that the picture shows a bar that has moved, not the start of the
    // transfer.
    ASSERT_TRUE(waitUntil([&] {
      return find(*screen, QStringLiteral("speechModelProgress"))->property("value").toDouble() > 0.3;
    }));
    settle();
    expectInsideWindow(*screen, cancel);
    screen->screenshot(QStringLiteral("sheet-speech-model"));
    // Close is hidden during a download, so the sheet has to be cancelled first and then looked up
    // again for its Close button.
    clickItem(screen->window(), cancel);
    close = waitFor(*screen, QStringLiteral("speechModelClose"), std::chrono::milliseconds(300));
    clickItem(screen->window(), close);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_TRUE(gone(*screen, QStringLiteral("speechModelClose")));
  }
}

// A server that answers with an error page and status 200: the file is not the published one, and the
// sheet says the downloaded files are damaged instead of calling the model downloaded.
TEST_F(SpeechSheetsScreenTest, TheSpeechModelSheetSaysTheDownloadedFilesAreDamagedInEveryLanguage) {
  // The status alone looks like success, so only a check of the content can reject these files.
  server_.setHandler([](const RecordedRequest&) {
    return ScriptedResponse::ok("<html><body>Service temporarily unavailable</body></html>");
  });
  for (const QString& language : kLanguages) {
    SCOPED_TRACE(language.toStdString());
    auto screen = harness(language);
    bool closed = false;
    auto task = openSpeechModelSheet(closed);
    ASSERT_TRUE(pressDownload(*screen));
    // Read after the harness exists, since the harness sets the language that tr() uses.
    const QString expected = l10n::tr().speechModelFailed(l10n::tr().speechModelDamaged());
    QQuickItem* error = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      // Looked up anew on each poll because the line may not exist yet. The last text found goes
      // into the failure message.
      error = find(*screen, QStringLiteral("speechModelError"));
      return error != nullptr && shown(error) && error->property("text").toString() == expected;
    })) << (error ? error->property("text").toString().toStdString() : std::string("no error line"));
    // The rejected files leave the model counted as missing, still with its full size to download.
    EXPECT_EQ(find(*screen, QStringLiteral("speechModelStatus"))->property("text").toString(),
              l10n::tr().speechModelMissing(160));
    settle();
    expectInsideWindow(*screen, error);
    screen->screenshot(QStringLiteral("sheet-speech-model-damaged"));
    clickItem(screen->window(), find(*screen, QStringLiteral("speechModelClose")));
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_TRUE(gone(*screen, QStringLiteral("speechModelClose")));
  }
}

// The sheet's other words for what happened: files from an address the user set that are not the
// expected version of the model (with the whole path of the settings file that holds the address, which
// Copy path puts on the clipboard as the text shows it, and a line that says so), a transfer that broke
// off on every attempt, and an installed set that the recogniser refused at the start of a recording.
TEST_F(SpeechSheetsScreenTest, TheSpeechModelSheetsFailuresAndARefusedSetInEveryLanguage) {
  // The clipboard is shared by all programs on the display, so the lock is held to the end of the
  // test to keep other tests that take it from changing the text between copy and check.
  test_support::EnvironmentLock clipboardLock(QStringLiteral("clipboard"));
  const QByteArray whole(4000, 'm');
  QTemporaryDir settingsFolder;
  ASSERT_TRUE(settingsFolder.isValid());
  // The message has to name this path, so the harness below gets a real JSON store over it instead
  // of the in-memory one.
  const QString settingsFile = settingsFolder.filePath(QStringLiteral("preferences.json"));
  for (const QString& language : kLanguages) {
    SCOPED_TRACE(language.toStdString());
    // Each row pairs a kind of source and a server behaviour with the message it must give. The
    // table is built before the harness, so the message is a function that is called once the
    // language is set.
    const struct {
      const char* shot;
      LiveSttSourceKind kind;
      std::function<ScriptedResponse(const RecordedRequest&)> answer;
      std::function<QString()> error;  // in the harness's language
      bool namesSettingsFile;
    } failures[] = {
        {"sheet-speech-model-other-version", LiveSttSourceKind::userSet,
         [](const RecordedRequest&) { return ScriptedResponse::ok("<html><body>Not a model</body></html>"); },
         [&settingsFile] {
           return l10n::tr().speechModelFailed(
               l10n::tr().speechModelOtherVersion(QString::fromLatin1(preference_keys::kLiveSttWhisperBaseUrl),
                                                  QDir::toNativeSeparators(settingsFile)));
         },
         true},
        {"sheet-speech-model-connection-lost", LiveSttSourceKind::fixedRevision,
         [&whole](const RecordedRequest&) {
           ScriptedResponse cut = ScriptedResponse::ok(whole);
           // Only 1000 of the 4000 bytes go out, so each attempt ends short of the announced
           // length.
           cut.sendBytes = 1000;
           return cut;
         },
         [] { return l10n::tr().speechModelFailed(l10n::tr().speechModelConnectionLost()); },
         false},
    };
    for (const auto& c : failures) {
      SCOPED_TRACE(c.shot);
      server_.setHandler(c.answer);
      // Both rows use the file-backed store, so it is the kind of source and not the store that
      // decides whether the settings file is named.
      auto screen = harness(language, nullptr, c.kind, std::make_shared<JsonPreferenceStore>(settingsFile));
      bool closed = false;
      auto task = openSpeechModelSheet(closed);
      ASSERT_TRUE(pressDownload(*screen));
      QQuickItem* error = nullptr;
      ASSERT_TRUE(waitUntil([&] {
        error = find(*screen, QStringLiteral("speechModelError"));
        return error != nullptr && shown(error) && error->property("text").toString() == c.error();
      })) << (error ? error->property("text").toString().toStdString() : std::string("no error line"));
      settle();
      expectInsideWindow(*screen, error);
      screen->screenshot(QString::fromLatin1(c.shot));
      QQuickItem* copyPath = find(*screen, QStringLiteral("speechModelCopyPath"));
      ASSERT_NE(copyPath, nullptr);
      // The button exists in both cases but is visible only where the message contains a path to
      // copy.
      EXPECT_EQ(shown(copyPath), c.namesSettingsFile);
      if (c.namesSettingsFile) {
        EXPECT_EQ(copyPath->property("text").toString(), l10n::tr().copyPath());
        expectInsideWindow(*screen, copyPath);
        EXPECT_FALSE(shown(find(*screen, QStringLiteral("speechModelPathCopied"))));
        // Noted before the click, to compare with the place after the confirmation line has
        // appeared.
        const QPointF copyPathPlace = copyPath->mapToScene(QPointF(0, 0));
        // Emptied so that the path copied in an earlier language cannot satisfy the wait.
        QGuiApplication::clipboard()->clear();
        clickItem(screen->window(), copyPath);
        EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == QDir::toNativeSeparators(settingsFile); }))
            << QGuiApplication::clipboard()->text().toStdString();
        // The copied text must occur in the message exactly as written, native separators
        // included.
        EXPECT_TRUE(error->property("text").toString().contains(QGuiApplication::clipboard()->text()));
        // The sheet says that the path was copied, in room it kept: Copy path stays where it was.
        QQuickItem* copied = find(*screen, QStringLiteral("speechModelPathCopied"));
        ASSERT_NE(copied, nullptr);
        EXPECT_TRUE(waitUntil([&] { return shown(copied); }));
        EXPECT_EQ(textOf(copied), l10n::tr().pathCopied());
        EXPECT_EQ(copyPath->mapToScene(QPointF(0, 0)), copyPathPlace);
        settle();
        expectInsideWindow(*screen, copied);
        screen->screenshot(QStringLiteral("sheet-speech-model-path-copied"));
      }
      clickItem(screen->window(), find(*screen, QStringLiteral("speechModelClose")));
      ASSERT_TRUE(waitUntil([&] { return closed; }));
      ASSERT_TRUE(gone(*screen, QStringLiteral("speechModelClose")));
    }

    // The installed set, refused by the recogniser.
    const QString folder = modelRoot_.path() + QStringLiteral("/live_whisper_base");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Empty files under the expected names are enough here: this part is about the sheet's text
    // for a refused set, and no recogniser loads them.
    for (const QString& name : LiveSttModel::fileNames(LiveSttEngine::whisperBase)) {
      QFile file(folder + QLatin1Char('/') + name);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The mark is set before the harness opens the sheet, so the sheet finds the set already
    // refused.
    LiveSttModel::markRefused(folder, true);
    auto screen = harness(language);
    bool closed = false;
    auto task = openSpeechModelSheet(closed);
    // The files are there, yet Download is offered, so a refused set can be fetched again.
    ASSERT_NE(enabledDownload(*screen), nullptr);
    QQuickItem* status = find(*screen, QStringLiteral("speechModelStatus"));
    ASSERT_TRUE(waitUntil([&] { return status->property("text").toString() == l10n::tr().speechModelRefused(160); }))
        << status->property("text").toString().toStdString();
    settle();
    expectInsideWindow(*screen, status);
    screen->screenshot(QStringLiteral("sheet-speech-model-refused"));
    clickItem(screen->window(), find(*screen, QStringLiteral("speechModelClose")));
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_TRUE(gone(*screen, QStringLiteral("speechModelClose")));
    // The root is shared by the whole test. Left in place, this set would be found by the next
    // language's failure cases, which start from a missing model.
    QDir(folder).removeRecursively();
  }
}

#if defined(Q_OS_UNIX)
// A model root other accounts of the computer can write (the ProgramData one): the sheet says where this
// account's own copy is kept once it is there; where the folder all own copies lie in is a link, it says
// so as soon as it opens, with that folder's path to copy and no download.
TEST_F(SpeechSheetsScreenTest, TheSpeechModelSheetInARootOtherAccountsCanWriteInEveryLanguage) {
  // Giving a folder to another account takes root rights. The pointer stays null without them, or
  // where the system has no such account, and the test is skipped.
  const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  if (nobody == nullptr) GTEST_SKIP() << "a root another account (nobody) made needs root to make";
  QTemporaryDir machine(QStringLiteral("/tmp/tallowin-programdata-XXXXXX"));
  ASSERT_TRUE(machine.isValid());
  const QString programData = machine.path() + QStringLiteral("/pd");
  // Kept so that the variable can be put back at the end, since it belongs to the whole process.
  const QByteArray before = qgetenv("ProgramData");
  qputenv("ProgramData", QFile::encodeName(programData));
  const QString root = programData + QStringLiteral("/Tallowin/penwick");
  for (const QString& language : kLanguages) {
    SCOPED_TRACE(language.toStdString());
    // Clears either form the path can have: QFile::remove takes away a link without touching its
    // target, and removeRecursively a real folder. On the first pass there is neither.
    QFile::remove(programData);
    QDir(programData).removeRecursively();
    // Repeated each time the folders are rebuilt, so that the new layout is looked at afresh.
    live_stt_own_folder::forgetForTesting();
    // Another account made the root; this account's own set is in its own folder beside the maker's.
    ASSERT_TRUE(QDir().mkpath(root));
    // Mode 01777 is that of a shared temporary folder: any account may create entries, while the
    // sticky bit lets them be removed only by their owner, the folder's owner or root.
    ASSERT_EQ(::chmod(QFile::encodeName(programData).constData(), 01777), 0);
    // Only the innermost folder changes hands; the parents stay with the account running the test.
    // The root is then one that somebody else made.
    ASSERT_EQ(::chown(QFile::encodeName(root).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    QString own;
    // A value returned here is a problem. On success there is none, and own receives the folder
    // for this account's copy.
    ASSERT_FALSE(live_stt_own_folder::prepare(root, &own).has_value());
    // An empty model folder is enough for the sheet to name the place. No files are installed,
    // which is why Download is expected to be enabled.
    ASSERT_TRUE(QDir().mkpath(own + QStringLiteral("/live_whisper_base")));
    {
      // The inner block ends this harness, and with it the window and the factory, before the
      // folders under it are replaced by a link.
      auto screen = harness(language, nullptr, LiveSttSourceKind::fixedRevision, nullptr, root);
      bool closed = false;
      auto task = openSpeechModelSheet(closed);
      ASSERT_NE(enabledDownload(*screen), nullptr);
      QQuickItem* location = find(*screen, QStringLiteral("speechModelLocation"));
      ASSERT_NE(location, nullptr);
      const QString expected =
          l10n::tr().speechModelOwnCopy(QDir::toNativeSeparators(own + QStringLiteral("/live_whisper_base")));
      ASSERT_TRUE(waitUntil([&] { return shown(location) && location->property("text").toString() == expected; }))
          << location->property("text").toString().toStdString();
      // This line only informs, so there is no path to copy, unlike in the link case below.
      EXPECT_FALSE(shown(find(*screen, QStringLiteral("speechModelCopyPath"))));
      settle();
      expectInsideWindow(*screen, location);
      screen->screenshot(QStringLiteral("sheet-speech-model-own-copy"));
      clickItem(screen->window(), find(*screen, QStringLiteral("speechModelClose")));
      ASSERT_TRUE(waitUntil([&] { return closed; }));
      ASSERT_TRUE(gone(*screen, QStringLiteral("speechModelClose")));
    }
    // ProgramData is a link (the administrators'): nothing can be kept, told at once, with its path.
    QDir(programData).removeRecursively();
    live_stt_own_folder::forgetForTesting();
    const QString real = machine.path() + QStringLiteral("/real");
    // Left over from the previous language, since only the link is removed at the end of a pass.
    QDir(real).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(real + QStringLiteral("/Tallowin/penwick")));
    // The path in the variable stays the same but is now a link to a folder with the same tree
    // inside, so the root still resolves and only the link itself sets this case apart.
    ASSERT_TRUE(QFile::link(real, programData));
    auto screen = harness(language, nullptr, LiveSttSourceKind::fixedRevision, nullptr, root);
    bool closed = false;
    auto task = openSpeechModelSheet(closed);
    // Names the link, not its target and not the model root below it.
    const QString expected = l10n::tr().speechModelLinkOnTheWay(QDir::toNativeSeparators(programData));
    QQuickItem* location = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      location = find(*screen, QStringLiteral("speechModelLocation"));
      return location != nullptr && shown(location) && location->property("text").toString() == expected;
    })) << (location ? location->property("text").toString().toStdString() : std::string("no location line"));
    QQuickItem* download = find(*screen, QStringLiteral("speechModelDownload"));
    ASSERT_NE(download, nullptr);
    // Download is off from the start, so the user is not led into an attempt that cannot be kept.
    // The reason stands in the location line, and the error line stays hidden.
    EXPECT_FALSE(download->isEnabled());
    EXPECT_FALSE(shown(find(*screen, QStringLiteral("speechModelError"))));
    QQuickItem* copyPath = find(*screen, QStringLiteral("speechModelCopyPath"));
    ASSERT_NE(copyPath, nullptr);
    ASSERT_TRUE(shown(copyPath));
    settle();
    expectInsideWindow(*screen, location);
    expectInsideWindow(*screen, copyPath);
    screen->screenshot(QStringLiteral("sheet-speech-model-link-on-the-way"));
    clickItem(screen->window(), copyPath);
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == QDir::toNativeSeparators(programData); }))
        << QGuiApplication::clipboard()->text().toStdString();
    // The server records over the whole test, so an empty list covers both cases in each language
    // so far.
    EXPECT_TRUE(server_.requests().isEmpty());
    clickItem(screen->window(), find(*screen, QStringLiteral("speechModelClose")));
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_TRUE(gone(*screen, QStringLiteral("speechModelClose")));
    QFile::remove(programData);
  }
  live_stt_own_folder::forgetForTesting();
  // A null array means that the variable was not set at all, while a set but empty one is not
  // null, so the two are restored differently.
  if (before.isNull()) {
    qunsetenv("ProgramData");
  } else {
    qputenv("ProgramData", before);
  }
}
#endif

// Another download of the model holds its folder (another user's, another copy's; here a holder of the
// folder's lock beside the sheet): the sheet says so in place of a count that does not move, shows no bar,
// and its Cancel ends the wait.
TEST_F(SpeechSheetsScreenTest, TheSpeechModelSheetWaitingForAnotherDownloadInEveryLanguage) {
  // The lock file lies beside the model's folder in the root that the harnesses use by default. It
  // is held until the test ends, so the sheet meets it in each language.
  ProcessLockFile other(modelRoot_.path() + QStringLiteral("/live_whisper_base.lock"));
  ASSERT_EQ(other.tryLock(), ProcessLockFile::Result::taken);
  for (const QString& language : kLanguages) {
    SCOPED_TRACE(language.toStdString());
    auto screen = harness(language);
    bool closed = false;
    auto task = openSpeechModelSheet(closed);
    ASSERT_TRUE(pressDownload(*screen));
    QQuickItem* status = find(*screen, QStringLiteral("speechModelStatus"));
    ASSERT_TRUE(waitUntil([&] { return status->property("text").toString() == l10n::tr().speechModelWaitingForOther(); }))
        << status->property("text").toString().toStdString();
    // Nothing is being transferred, so the text alone tells the state.
    EXPECT_FALSE(shown(find(*screen, QStringLiteral("speechModelProgress"))));
    QQuickItem* cancel = find(*screen, QStringLiteral("speechModelCancel"));
    settle();
    expectInsideWindow(*screen, status);
    expectInsideWindow(*screen, cancel);
    screen->screenshot(QStringLiteral("sheet-speech-model-waiting"));
    clickItem(screen->window(), cancel);
    QQuickItem* close = waitFor(*screen, QStringLiteral("speechModelClose"), std::chrono::milliseconds(300));
    ASSERT_NE(close, nullptr);
    // After Cancel, the sheet is back at the plain not-downloaded text and can be closed, although
    // the other holder still has the lock.
    ASSERT_TRUE(waitUntil([&] { return status->property("text").toString() == l10n::tr().speechModelMissing(160); }));
    // The lock comes before any transfer: a waiting sheet has sent nothing to the server.
    EXPECT_TRUE(server_.requests().isEmpty());
    clickItem(screen->window(), close);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_TRUE(gone(*screen, QStringLiteral("speechModelClose")));
  }
}

TEST_F(SpeechSheetsScreenTest, TheSpeechModelSheetWaitingForAnotherAttemptInEveryLanguage) {
  // Each request fails with 503, a status after which the download waits and tries again.
  server_.setHandler([](const RecordedRequest&) { return ScriptedResponse::withStatus(503); });
  // The countdown runs on the real clock here: a slow machine may show a second less.
  const QMap<QString, QString> retryLines = {
      {QStringLiteral("en"), QStringLiteral("Connection problem. Trying again in %1 s (attempt 2 of 6)")},
      {QStringLiteral("ar"), QStringLiteral("مشكلة في الاتصال. إعادة المحاولة بعد %1 ث (المحاولة 2 من 6)")},
      {QStringLiteral("zh-Hant"), QStringLiteral("連線出現問題。%1 秒後重試（第 2 次，共 6 次）")}};
  for (const QString& language : kLanguages) {
    SCOPED_TRACE(language.toStdString());
    // Its time moves only through advance(), so the wait before the second attempt stays open
    // while the sheet is examined.
    auto sleeper = std::make_shared<ManualSleeper>();
    auto screen = harness(language, sleeper);
    // Both sizes run in one window, each with a sheet of its own, to check that the long retry
    // line leaves Cancel inside the smaller window as well.
    for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
      screen->window().resize(size);
      bool closed = false;
      auto task = openSpeechModelSheet(closed);
      ASSERT_TRUE(pressDownload(*screen));
      // One pending sleep means that the first attempt has failed and the wait for the second has
      // begun.
      ASSERT_TRUE(waitUntil([&] { return sleeper->pending() == 1; }));
      QQuickItem* retry = waitFor(*screen, QStringLiteral("speechModelRetry"), std::chrono::milliseconds(300));
      ASSERT_NE(retry, nullptr);
      const QString line = retry->property("text").toString();
      // Both seconds are accepted, but the attempt numbers are fixed: the text must announce
      // attempt 2 of 6.
      EXPECT_TRUE(line == retryLines.value(language).arg(3) || line == retryLines.value(language).arg(2))
          << line.toStdString();
      QQuickItem* cancel = find(*screen, QStringLiteral("speechModelCancel"));
      expectInsideWindow(*screen, cancel);
      screen->screenshot(size.width() == 800 ? QStringLiteral("sheet-speech-model-retry-800x600")
                                             : QStringLiteral("sheet-speech-model-retry"));
      clickItem(screen->window(), cancel);
      // Moves past the announced 3 seconds after the cancel. A retry that was still alive would
      // now go on, and no old sleep is left to be counted in the next size's pending() check.
      sleeper->advance(std::chrono::seconds(3));
      QQuickItem* close = waitFor(*screen, QStringLiteral("speechModelClose"), std::chrono::milliseconds(300));
      ASSERT_NE(close, nullptr);
      // With the time moved on, the retry line must stay away, so the cancel really ended the
      // wait.
      EXPECT_FALSE(shown(find(*screen, QStringLiteral("speechModelRetry"))));
      clickItem(screen->window(), close);
      ASSERT_TRUE(waitUntil([&] { return closed; }));
      ASSERT_TRUE(gone(*screen, QStringLiteral("speechModelClose")));
    }
  }
}

}  // namespace
