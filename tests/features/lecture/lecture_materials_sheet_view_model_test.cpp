// The materials sheet's state over the real database: confirming waits for the stored choice (held
// back by a transaction that is still open), and a choice that cannot be read is told as `loadFailed`
// with confirm kept disabled, so that the lecture's stored choice cannot be erased by a guess.

#include "data/database_providers.h"
#include "features/lecture/widgets/lecture_materials_sheet_view_model.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "shared/ports/screen_ports.h"

#include "support/app_locale_guard.h"
#include "support/await.h"
#include "support/fixed_data_root.h"
#include "support/gate.h"
#include "support/in_memory_preference_store.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

using namespace test_support;

namespace {

// Checks the view model without a window: providers are overridden with test doubles and the
// database is a real temporary one. `SetUp()` stores a lecture with one ticked book out of two,
// `open()` creates the view model and gives it its inputs, and its loading runs in the event loop
// from there. Each test therefore arranges the state of the database before `open()`, then polls
// the view model's flags. The first test delays the read, the second makes it fail.
QDateTime at(int minutes) { return QDateTime::fromSecsSinceEpoch(1'700'000'000 + minutes * 60); }

// Owns the view model, its container and the database, which depend on each other in that order.
class MaterialsSheetStateTest : public TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    database_ = openDatabase();
    // The view model sees the outside world through these overrides alone; the database is the
    // same object the tests block or damage directly.
    container_ = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
        preferenceStoreProvider.overrideWithValue(std::make_shared<InMemoryPreferenceStore>()),
        dataRootProvider.overrideWithValue(
            std::shared_ptr<DataRoot>(std::make_shared<FixedDataRoot>(tempPath(QStringLiteral("root"))))),
        databaseProvider.overrideWithValue(database_),
        screenPortsProvider.overrideWithValue(ScreenPorts{std::make_shared<RecordingNavPort>(),
                                                          std::make_shared<RecordingSnackPort>(), dialogs_}),
    });
    course_ = awaitTask(database_->courses().insert(CoursesCompanion::insert(1, QStringLiteral("Physics"), at(0))));
    recording_ = awaitTask(database_->recordings().insert(
        RecordingsCompanion::insert(1, 1, QStringLiteral("Optics"), QStringLiteral("audio"), at(0))));
    older_ = addBook(QStringLiteral("Lenses"), 1);
    newer_ = addBook(QStringLiteral("Prisms"), 2);
    // Just the older book is stored, so the initial ticks differ both from nothing and from
    // everything.
    awaitTask(database_->recordingMaterials().insert(RecordingMaterialsCompanion::insert(recording_, older_)));
  }
  void TearDown() override {
    // Released from the user down to what it uses: the view model refers to the container, and the
    // base class comes last.
    sheet_.reset();
    container_.reset();
    TempDatabaseTest::TearDown();
  }

  qint64 addBook(const QString& title, int minutes) {
    // The title is passed a second time as the fourth value, so two books with different titles
    // differ there too.
    return awaitTask(database_->courseBooks().insert(
        CourseBooksCompanion::insert(course_, title, QStringLiteral("local"), title, at(minutes))));
  }
  LectureMaterialsSheetViewModel& open() {
    // The returned reference is good until the next `open()` or `TearDown()`, since the fixture
    // owns the object.
    sheet_ = std::make_unique<LectureMaterialsSheetViewModel>(*container_);
    sheet_->setInputs(course_, recording_);
    return *sheet_;
  }
  // Reduces the rows to their ids in display order, so a comparison checks order as well as
  // content.
  static QVariantList idsOf(const QVariantList& rows) {
    QVariantList ids;
    for (const QVariant& row : rows) ids << row.toMap().value(QStringLiteral("id"));
    return ids;
  }

  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<ScriptedDialogPort> dialogs_ = std::make_shared<ScriptedDialogPort>();
  std::unique_ptr<rx::ProviderContainer> container_;
  std::unique_ptr<LectureMaterialsSheetViewModel> sheet_;
  qint64 course_ = 0;
  qint64 recording_ = 0;
  qint64 older_ = 0;
  qint64 newer_ = 0;
  // Pins the language, because the tests compare against English labels.
  AppLocaleGuard english_{QStringLiteral("en")};
};

TEST_F(MaterialsSheetStateTest, ConfirmWaitsForTheStoredChoice) {
  // A transaction still open holds every other statement back, the stored choice's read among them.
  Gate gate;
  // A coroutine lambda reads its captures from the closure object, not from its own frame. Keeping
  // it in a named variable leaves `gate` reachable when the coroutine resumes.
  const std::function<QCoro::Task<void>(AppDatabase&)> hold = [&gate](AppDatabase&) -> QCoro::Task<void> {
    co_await gate;
  };
  // The transaction has to be started before `open()`, so that the view model's reads queue behind
  // it.
  QCoro::Task<void> holding = database_->transaction(hold);
  LectureMaterialsSheetViewModel& sheet = open();
  // The condition never holds, so this runs the event loop for the full 200 ms. A read that was
  // not held back would have time to finish and fail the checks below.
  waitUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_FALSE(sheet.loaded());
  EXPECT_FALSE(sheet.property("canConfirm").toBool());
  EXPECT_TRUE(sheet.materialsLoading());
  EXPECT_TRUE(sheet.rows().isEmpty());

  gate.open();
  // The transaction can end only after the gate is open; awaiting it earlier would wait for
  // something this test itself has to release.
  awaitTask(std::move(holding));
  // The stored choice and the list of materials have separate flags, and both are needed before
  // ticks and rows are compared.
  ASSERT_TRUE(waitUntil([&] { return sheet.loaded() && !sheet.materialsLoading(); }));
  EXPECT_TRUE(sheet.property("canConfirm").toBool());
  EXPECT_EQ(sheet.tickedIds(), QVariantList{older_});
  // Newest first.
  EXPECT_EQ(idsOf(sheet.rows()), (QVariantList{newer_, older_}));
  // The ticks go from older to older and newer, then to newer alone, covering both directions of
  // `toggle()`.
  sheet.toggle(newer_);
  sheet.toggle(older_);
  EXPECT_EQ(sheet.tickedIds(), QVariantList{newer_});
  EXPECT_EQ(sheet.confirmLabel(), QStringLiteral("Generate with 1 material"));
}

TEST_F(MaterialsSheetStateTest, AChoiceThatCannotBeReadIsToldAndCannotBeConfirmed) {
  // Removes just the table of stored choices. The books stay readable, so the error comes from the
  // choice and not from the list.
  awaitTask(database_->customStatement(QStringLiteral("DROP TABLE recording_materials")));
  LectureMaterialsSheetViewModel& sheet = open();
  ASSERT_TRUE(waitUntil([&] { return !sheet.errorText().isEmpty(); }));
  // Compares the fixed start of the message, because the database's own error text follows it.
  EXPECT_TRUE(sheet.errorText().startsWith(l10n::tr().loadFailed(QString()))) << sheet.errorText().toStdString();
  EXPECT_FALSE(sheet.materialsLoading());
  EXPECT_FALSE(sheet.loaded());
  EXPECT_FALSE(sheet.property("canConfirm").toBool());
  // No ticks and no confirm together: an empty set here means unknown, and must not be passed on
  // as a choice of nothing.
  EXPECT_TRUE(sheet.tickedIds().isEmpty());
}

}  // namespace
