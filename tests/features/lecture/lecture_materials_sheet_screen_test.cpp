// The lecture's materials sheet and the summary's dialogs on the window's dialog host under Xvfb, over a
// real database, with real mouse and key events and a scripted file picker: the stored choice ticked,
// what confirm and Cancel answer, two uploads ticked and counted, a failed upload's message, and
// screenshots of the sheet, the not-in-course question and the exam-point dialog in English, Arabic
// (mirrored) and Traditional Chinese.

#include "features/lecture/presentation/lecture_detail_view_model.h"
#include "features/lecture/widgets/lecture_materials_sheet.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "services/consent/consent_store.h"
#include "shared/ports/qml_dialog_port.h"
#include "shared/ports/screen_host.h"
#include "shared/screen/page_view_context.h"

#include "support/await.h"
#include "support/fake_file_picker.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QTest>

using namespace test_support;

namespace {

// Drives the sheet as a user would: a test builds a window with `harness()`, fills its database
// with `seed()`, starts `openSheet()` as a coroutine and then finds items by object name and
// clicks them. Nothing blocks on the sheet, so its result arrives through an optional that the
// test polls with `waitUntil`. The order matters, because `harness()` creates the dialog context
// and `seed()` the course, lecture and book ids that `openSheet()` passes on. All of these live in
// the fixture and are replaced when a test builds another window.
const QString kLanguages[] = {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("zh-Hant")};

// Counts minutes from a fixed instant, so `at(2)` is 120 seconds after `at(0)` and the order of
// rows by time never depends on the clock.
QDateTime at(int minutes) { return QDateTime::fromSecsSinceEpoch(1'700'000'000 + minutes * 60); }

// Holds what the window, the database rows and the scripted picker share during one test; the
// window itself belongs to the test body, which keeps the returned harness alive.
class MaterialsSheetScreenTest : public ::testing::Test {
 protected:
  // A skip raised here keeps the test body from running, so no test has to check for a display
  // itself.
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }

  // Returns a running window and points `view_` at it. A test that calls this in a loop therefore
  // opens its next sheet on the newest window, not on one already destroyed.
  std::unique_ptr<ScreenHarness> harness(const QString& language) {
    std::vector<rx::Override> overrides;
    // The override has to be in the list before the harness is built, since the list is moved into
    // it. The fixture keeps its own share of the picker, so answers can still be queued later.
    overrides.push_back(filePickerProvider.overrideWithValue(std::shared_ptr<FilePicker>(picker_)));
    auto screen = std::make_unique<ScreenHarness>(language, std::move(overrides), ScreenHarness::Ports::real);
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void.
    EXPECT_NE(screen->showQml("import QtQuick\nItem {}\n"), nullptr) << screen->errors().toStdString();
    view_ = realDialogContext(*screen);
    return screen;
  }

  // A course with a lecture and materials, newest last in `titles`; `ticked` of them stored for the lecture.
  void seed(ScreenHarness& screen, const QStringList& titles, const QList<int>& ticked) {
    const std::shared_ptr<AppDatabase> database = screen.database();
    course_ = awaitTask(database->courses().insert(CoursesCompanion::insert(1, QStringLiteral("Physics"), at(0))));
    recording_ = awaitTask(database->recordings().insert(
        RecordingsCompanion::insert(1, 1, QStringLiteral("Optics"), QStringLiteral("audio"), at(0))));
    awaitTask(database->lectureCourses().insert(LectureCoursesCompanion::insert(recording_, course_)));
    // The language test seeds once per window in the same fixture; without this, `books_[0]` would
    // still be an id from the first window.
    books_.clear();
    // Book `i` is dated `at(i + 1)`: with two titles the second is a minute newer than the first,
    // and both are newer than the course at `at(0)`.
    for (qsizetype i = 0; i < titles.size(); ++i) {
      CourseBooksCompanion::InsertOptions options;
      options.localPath = QStringLiteral("/materials/%1.pdf").arg(i);
      books_ << awaitTask(database->courseBooks().insert(CourseBooksCompanion::insert(
          course_, titles[i], QStringLiteral("local"), QString::number(i), at(int(i) + 1), std::move(options))));
    }
    // These are indexes into `titles`, not database ids, so `{1}` stores the second book. The
    // books must be inserted first, because their ids come from that loop.
    for (const int index : ticked) {
      awaitTask(database->recordingMaterials().insert(RecordingMaterialsCompanion::insert(recording_, books_[index])));
    }
  }

  // Opens the sheet; `answer` receives what it finished with.
  QCoro::Task<void> openSheet(std::optional<std::optional<QSet<qint64>>>* answer) {
    // Two levels of optional keep three outcomes apart: the outer one is empty while the sheet is
    // open, the inner one is empty after a cancel, and a set, possibly an empty one, means
    // confirm. `answer` is written after the sheet has finished, so the caller's variable must
    // outlive this coroutine.
    QCoro::Task<std::optional<QSet<qint64>>> sheet = showLectureMaterialsSheet(*view_, course_, recording_);
    *answer = co_await std::move(sheet);
  }

  // False also when the row does not exist yet. A test that expects an unticked book must first
  // wait for its row, or the check passes before the list is drawn.
  static bool ticked(ScreenHarness& screen, qint64 id) {
    QQuickItem* row = find(screen, QStringLiteral("materialCheck_%1").arg(id));
    return row != nullptr && findItem(row, QStringLiteral("materialBox"))->property("checked").toBool();
  }

  // One picker for the whole test: `answers` is what the next picks return and `requests` records
  // how often the sheet asked.
  std::shared_ptr<FakeFilePicker> picker_ = std::make_shared<FakeFilePicker>();
  std::shared_ptr<PageViewContext> view_;
  qint64 course_ = 0;
  qint64 recording_ = 0;
  // Ids in the order of the seeded titles, so `books_[i]` belongs to `titles[i]`.
  QList<qint64> books_;
};

TEST_F(MaterialsSheetScreenTest, TheStoredChoiceIsTickedAndConfirmAnswersTheTicks) {
  auto screen = harness(QStringLiteral("en"));
  // Index 1 is Prisms, so one book is ticked and one is not, and the wrong row being ticked would
  // show.
  seed(*screen, {QStringLiteral("Lenses"), QStringLiteral("Prisms")}, {1});

  std::optional<std::optional<QSet<qint64>>> answer;
  auto task = openSheet(&answer);
  QQuickItem* confirm = waitFor(*screen, QStringLiteral("materialsConfirm"), std::chrono::milliseconds(300));
  ASSERT_NE(confirm, nullptr);
  // The unticked row has to be on screen before the next two checks, since `ticked()` reads a
  // missing row as unticked.
  ASSERT_TRUE(waitUntil([&] { return shown(find(*screen, QStringLiteral("materialCheck_%1").arg(books_[0]))); }));
  EXPECT_TRUE(ticked(*screen, books_[1]));
  EXPECT_FALSE(ticked(*screen, books_[0]));
  EXPECT_EQ(confirm->property("text").toString(), QStringLiteral("Generate with 1 material"));

  // Unticking the stored one and confirming answers an empty set, not nothing.
  clickItem(screen->window(), find(*screen, QStringLiteral("materialCheck_%1").arg(books_[1])));
  // The click is handled by the event loop and the box changes later, so the label is read once
  // the tick has gone.
  ASSERT_TRUE(waitUntil([&] { return !ticked(*screen, books_[1]); }));
  EXPECT_EQ(confirm->property("text").toString(), QStringLiteral("Continue without materials"));
  clickItem(screen->window(), confirm);
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  // The expected value is a present but empty set. A cancelled sheet would give an empty inner
  // optional, which does not compare equal to it.
  EXPECT_EQ(*answer, std::optional<QSet<qint64>>(QSet<qint64>()));

  // Cancel and Escape answer nothing.
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape);
    // The sheet that answered closes with an animation: a new sheet's buttons are found only once it went.
    const QPointer<QQuickItem> closing(find(*screen, QStringLiteral("materialsCancel")));
    // The item may be destroyed while the sheet closes, and the QPointer then turns null instead
    // of dangling. Either a destroyed or a hidden button ends the wait.
    ASSERT_TRUE(waitUntil([&] { return closing.isNull() || !shown(closing); }));
    // Without the reset the answer of the previous round would satisfy the wait below at once.
    answer.reset();
    auto again = openSheet(&answer);
    ASSERT_NE(waitFor(*screen, QStringLiteral("materialsConfirm"), std::chrono::milliseconds(300)), nullptr);
    if (escape) {
      QTest::keyClick(&screen->window(), Qt::Key_Escape);
    } else {
      clickItem(screen->window(), find(*screen, QStringLiteral("materialsCancel")));
    }
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // The outer optional has a value because the sheet finished; the inner one must be empty.
    EXPECT_EQ(*answer, std::nullopt);
  }
}

TEST_F(MaterialsSheetScreenTest, TwoUploadedFilesAreTickedAndAFailedUploadIsTold) {
  auto screen = harness(QStringLiteral("en"));
  // The course starts without books, so whatever is listed and counted later came from the
  // uploads.
  seed(*screen, {}, {});
  const QString first = screen->tempPath(QStringLiteral("wave optics.txt"));
  const QString second = screen->tempPath(QStringLiteral("lens notes.md"));
  // The picked entries name real files on disk. Each QFile closes at the end of its round, which
  // flushes the content before the sheet is opened.
  for (const QString& path : {first, second}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("notes");
  }
  // Both files form one answer, so a single press of the button has to bring in two materials; the
  // request count below confirms it.
  picker_->answers.append(QList<PickedFile>{{QStringLiteral("wave optics.txt"), first, std::nullopt},
                                            {QStringLiteral("lens notes.md"), second, std::nullopt}});

  std::optional<std::optional<QSet<qint64>>> answer;
  auto task = openSheet(&answer);
  QQuickItem* upload = waitFor(*screen, QStringLiteral("materialsUpload"), std::chrono::milliseconds(300));
  ASSERT_NE(upload, nullptr);
  ASSERT_TRUE(waitUntil([&] { return shown(find(*screen, QStringLiteral("materialsMessage"))); }));
  EXPECT_EQ(find(*screen, QStringLiteral("materialsMessage"))->property("text").toString(), l10n::tr().noMaterialsYet());
  clickItem(screen->window(), upload);
  QQuickItem* confirm = find(*screen, QStringLiteral("materialsConfirm"));
  // No row is clicked here: the label reaching two shows that uploaded files become ticked by
  // themselves.
  ASSERT_TRUE(waitUntil([&] { return confirm->property("text").toString() == QStringLiteral("Generate with 2 materials"); }));
  // Polled apart from the label, as the ticks and the listed rows need not change at the same
  // moment.
  ASSERT_TRUE(waitUntil([&] { return find(*screen, QStringLiteral("materialsList"))->property("count").toInt() == 2; }));
  ASSERT_EQ(picker_->requests.size(), 1);

  // An unsupported file: the import's message in a dialog, the ticks kept, the button usable again.
  const QString program = screen->tempPath(QStringLiteral("setup.exe"));
  {
    // The inner block closes and flushes the file before the picker hands it out.
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("MZ");
  }
  picker_->answers.append(QList<PickedFile>{{QStringLiteral("setup.exe"), program, std::nullopt}});
  clickItem(screen->window(), upload);
  QQuickItem* gotIt = waitFor(*screen, QStringLiteral("dialogButton"), std::chrono::milliseconds(300));
  ASSERT_NE(gotIt, nullptr);
  EXPECT_EQ(gotIt->property("text").toString(), l10n::tr().gotIt());
  clickItem(screen->window(), gotIt);
  ASSERT_TRUE(waitUntil([&] { return upload->isEnabled(); }));
  // Still two: the refused file was not counted, and the earlier ticks survived the error.
  EXPECT_EQ(confirm->property("text").toString(), QStringLiteral("Generate with 2 materials"));
  // The message has to be gone before confirm is clicked, or the click could land on the dialog
  // above the sheet.
  ASSERT_TRUE(waitUntil([&] { return find(*screen, QStringLiteral("dialogButton")) == nullptr; }));
  settle();
  clickItem(screen->window(), confirm);
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->size(), 2);
}

TEST_F(MaterialsSheetScreenTest, TheSheetAndTheSummaryDialogsInEveryLanguage) {
  for (const QString& language : kLanguages) {
    SCOPED_TRACE(language.toStdString());
    // A fresh window and database per language; both are released at the end of the round.
    auto screen = harness(language);
    // A very long title and a Chinese one put the row layout under strain in each of the
    // languages.
    seed(*screen,
         {QStringLiteral("Lecture 3 slides: geometric optics, thin lenses and the lensmaker's equation with worked examples"),
          QStringLiteral("Problem set 2"), QStringLiteral("光學筆記")},
         {0});
    std::optional<std::optional<QSet<qint64>>> answer;
    auto task = openSheet(&answer);
    // Despite its name this is the confirm button. It stands for the sheet both as the sign that
    // it opened and in the bounds check.
    QQuickItem* sheet = waitFor(*screen, QStringLiteral("materialsConfirm"), std::chrono::milliseconds(300));
    ASSERT_NE(sheet, nullptr);
    // Waits for the stored tick so that the screenshot shows the loaded state and not the first
    // empty frame.
    ASSERT_TRUE(waitUntil([&] { return ticked(*screen, books_[0]); }));
    settle();
    expectInsideWindow(*screen, sheet);
    expectInsideWindow(*screen, find(*screen, QStringLiteral("materialsUpload")));
    screen->screenshot(QStringLiteral("materials-sheet"));
    clickItem(screen->window(), find(*screen, QStringLiteral("materialsCancel")));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));

    // The page's dialogs: the not-in-course question and the exam point.
    const std::shared_ptr<AppDatabase> database = screen->database();
    // This lecture gets no `lectureCourses` row, unlike the seeded one, and that is what makes
    // `generate()` ask the not-in-course question.
    const qint64 lone = awaitTask(database->recordings().insert(
        RecordingsCompanion::insert(1, 1, QStringLiteral("Acoustics"), QStringLiteral("audio"), at(9))));
    // With consent stored beforehand, the dialog expected after `generate()` is the course
    // question.
    awaitTask(ConsentStore(screen->container().read(preferenceStoreProvider)).grantLlmConsent());
    // Declared after `screen`, so it is destroyed first, while the container it uses still exists.
    LectureDetailViewModel page(screen->container());
    page.setRecordingId(lone);
    // The page reads its lecture asynchronously; `generate()` is called once the row has been
    // found.
    ASSERT_TRUE(waitUntil([&] { return page.found(); }));
    page.generate();
    QQuickItem* cont = waitFor(*screen, QStringLiteral("dialogConfirm"), std::chrono::milliseconds(300));
    ASSERT_NE(cont, nullptr);
    EXPECT_EQ(cont->property("text").toString(), l10n::tr().continueGenerate());
    screen->screenshot(QStringLiteral("not-in-course"));
    clickItem(screen->window(), find(*screen, QStringLiteral("dialogCancel")));
    // The question must have left the window before the next dialog is opened and photographed.
    ASSERT_TRUE(waitUntil([&] { return find(*screen, QStringLiteral("dialogConfirm")) == nullptr; }));

    page.addExamPoint();
    QQuickItem* area = waitFor(*screen, QStringLiteral("textInputArea"), std::chrono::milliseconds(300));
    ASSERT_NE(area, nullptr);
    screen->screenshot(QStringLiteral("exam-point-dialog"));
    QTest::keyClick(&screen->window(), Qt::Key_Escape);
    // Lets the dialog close before the page and the window are destroyed at the end of the round.
    ASSERT_TRUE(waitUntil([&] { return find(*screen, QStringLiteral("textInputArea")) == nullptr; }));
  }
}

}  // namespace
