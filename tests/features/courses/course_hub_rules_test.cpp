// The course hub's rules as plain functions over tables of cases: the lecture rows' duration and
// subtitle, the app bar, the quiz figure and the merge controls; the preview card's reading of the
// stored preview and its lines; the merge dialog's order, lines and name.

#include "features/courses/presentation/course_hub_rules.h"
#include "features/courses/widgets/course_preview_rules.h"
#include "features/courses/widgets/merge_lectures_dialog.h"
#include "l10n/l10n.h"

#include "support/app_locale_guard.h"
#include "support/env_guard.h"

#include <gtest/gtest.h>

using namespace test_support;

namespace {

// Only the id, title and creation time vary. Lectures made without a time share the same one, so a
// test about order by date must pass its own.
Recording lecture(qint64 id, const QString& title, const QDateTime& createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000)) {
  return Recording(id, 1, 1, title, QStringLiteral("lecture"), 0, QString(), QStringLiteral("en"), false, QString(),
                   QStringLiteral("done"), createdAt, std::nullopt);
}

TEST(CourseHubRules, Durations) {
  struct Case {
    qint64 seconds;
    QString text;
  };
  // The cases sit on both sides of the switch to hours: 3599 is still 59:59 and 3600 becomes
  // 1:00:00. The leading unit is not padded, the later ones are: 3725 is 3600 + 2 * 60 + 5, hence
  // 1:02:05. A negative length reads as 0:00.
  const std::vector<Case> cases{{0, "0:00"},       {59, "0:59"},      {245, "4:05"},     {3599, "59:59"},
                                {3600, "1:00:00"}, {3725, "1:02:05"}, {3729, "1:02:09"}, {-4, "0:00"},
                                {36000, "10:00:00"}};
  for (const Case& c : cases) EXPECT_EQ(course_hub::formatDuration(c.seconds), c.text) << c.seconds;

  // The probed length wins from one second on; below that the stored one stands.
  struct Source {
    int probed;
    qint64 stored;
    qint64 seconds;
  };
  // A probed length of 1 already beats a stored 3725, while 0 and -1 both fall back to the stored
  // value. With neither known the result is 0.
  const std::vector<Source> sources{{0, 3725, 3725}, {1, 3725, 1}, {62, 0, 62}, {0, 0, 0}, {-1, 59, 59}};
  for (const Source& s : sources) {
    EXPECT_EQ(course_hub::durationSeconds(s.probed, s.stored), s.seconds) << s.probed << " " << s.stored;
  }
}

TEST(CourseHubRules, TimesInLocalTimeWithAsciiDigitsInEveryLanguage) {
  // The expected texts are in local time, so the zone is pinned; otherwise the UTC case would
  // depend on the machine running the test.
  EnvGuard taipei("TZ", QByteArray("Asia/Taipei"));
  struct Case {
    const char* language;
    QDateTime createdAt;
    qint64 seconds;
    QString subtitle;
  };
  // Month and day are unpadded, hours and minutes have two digits. Arabic and Hindi are included
  // because their locales can bring digits of their own, yet the expected text keeps ASCII ones.
  const std::vector<Case> cases{
      {"en", QDateTime(QDate(2024, 3, 5), QTime(9, 7), Qt::LocalTime), 245, QStringLiteral("3/5 09:07  ·  4:05")},
      // 20:30 UTC is 04:30 the next morning in Taipei.
      {"en", QDateTime(QDate(2024, 12, 31), QTime(20, 30), Qt::UTC), 3725, QStringLiteral("1/1 04:30  ·  1:02:05")},
      {"ar", QDateTime(QDate(2024, 11, 25), QTime(23, 59), Qt::LocalTime), 0, QStringLiteral("11/25 23:59  ·  0:00")},
      {"hi", QDateTime(QDate(2024, 10, 2), QTime(0, 0), Qt::LocalTime), 59, QStringLiteral("10/2 00:00  ·  0:59")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtitle.toStdString());
    // Declared inside the loop, so each case runs under its own language and the guard ends before
    // the next one starts.
    AppLocaleGuard language{QString::fromLatin1(c.language)};
    EXPECT_EQ(course_hub::lectureSubtitle(c.createdAt, c.seconds), c.subtitle);
    // The merge dialog's lines use the same time, two spaces and the title.
    EXPECT_EQ(merge_lectures_dialog::lectureLine(lecture(1, QStringLiteral("Cells"), c.createdAt)),
              c.subtitle.section(QStringLiteral("  ·  "), 0, 0) + QStringLiteral("  Cells"));
  }
}

TEST(CourseHubRules, AppBarAndQuizFigure) {
  // The labels below are compared with English literals, so the language has to be fixed before
  // they are asked for.
  AppLocaleGuard english(QStringLiteral("en"));
  EXPECT_EQ(course_hub::title(QStringLiteral("Biology")), QStringLiteral("Biology"));
  // A course without a name yet gets the localized word for a course instead of an empty title.
  EXPECT_EQ(course_hub::title(std::nullopt), QStringLiteral("Course"));
  EXPECT_EQ(course_hub::subtitle(std::nullopt), QString());
  // No list and an empty list both give an empty subtitle, so callers need not tell them apart.
  EXPECT_EQ(course_hub::subtitle(std::vector<Recording>{}), QString());
  // Both lectures have the same creation time, so the date cannot decide: the title of the first
  // one passed is expected.
  EXPECT_EQ(course_hub::subtitle(std::vector<Recording>{lecture(2, "Week 3"), lecture(1, "Week 2")}),
            QStringLiteral("Week 3"));
  EXPECT_FALSE(course_hub::quizFigureTappable(0));
  EXPECT_TRUE(course_hub::quizFigureTappable(1));
}

TEST(CourseHubRules, MergeControls) {
  AppLocaleGuard english(QStringLiteral("en"));
  struct Toggle {
    int lectures;
    bool shown;
  };
  // Merging takes at least two lectures, so the toggle appears from the second one on.
  for (const Toggle& t : std::vector<Toggle>{{0, false}, {1, false}, {2, true}, {9, true}}) {
    EXPECT_EQ(course_hub::mergeToggleShown(t.lectures), t.shown) << t.lectures;
  }
  EXPECT_EQ(course_hub::mergeToggleLabel(false), QStringLiteral("Merge"));
  EXPECT_EQ(course_hub::mergeToggleLabel(true), QStringLiteral("Cancel"));

  struct Button {
    int selected;
    bool merging;
    bool enabled;
  };
  // Two selected lectures are enough, but the last case shows that a merge in progress disables
  // the button even then.
  for (const Button& b : std::vector<Button>{{0, false, false}, {1, false, false}, {2, false, true}, {3, false, true},
                                              {2, true, false}}) {
    EXPECT_EQ(course_hub::mergeSelectedEnabled(b.selected, b.merging), b.enabled) << b.selected << " " << b.merging;
  }

  // Only selected lectures still in the list, in list order (newest first), whatever the order of ticking.
  const std::vector<Recording> listed{lecture(30, "c"), lecture(20, "b"), lecture(10, "a")};
  struct Selection {
    QSet<qint64> selected;
    QList<qint64> ids;
  };
  // A QSet has no order of its own, so the order has to come from the list: {10, 30} gives 30, 10.
  // Id 99 is not listed and drops out, so the result can be shorter than the selection, or empty.
  const std::vector<Selection> selections{
      {{10, 30}, {30, 10}}, {{10, 20, 30}, {30, 20, 10}}, {{99, 20}, {20}}, {{}, {}}, {{99, 98}, {}}};
  for (const Selection& s : selections) EXPECT_EQ(course_hub::selectedInListOrder(listed, s.selected), s.ids);
}

TEST(CoursePreviewRules, ReadingTheStoredPreview) {
  struct Case {
    const char* name;
    QString json;
    // nullopt means the text could not be read as a preview; an empty CoursePreviewResult means it
    // was read and held nothing.
    std::optional<CoursePreviewResult> preview;
  };
  // A top-level field of the wrong type rejects the whole preview, while a bad element inside a
  // list is dropped and the rest kept. In the last case the module with a blank title goes
  // together with its prep text, the bare string and the number 7 are skipped, and "Genes", which
  // has no prep, keeps an empty one.
  const std::vector<Case> cases{
      {"bad JSON", QStringLiteral("{\"overview\": "), std::nullopt},
      {"not an object", QStringLiteral("[1, 2]"), std::nullopt},
      {"a text", QStringLiteral("\"overview\""), std::nullopt},
      {"modules not an array", QStringLiteral(R"({"overview":"o","modules":{"title":"t"}})"), std::nullopt},
      {"overview of the wrong type", QStringLiteral(R"({"overview":3})"), std::nullopt},
      {"empty object", QStringLiteral("{}"), CoursePreviewResult{}},
      {"texts trimmed, empty titles and points dropped",
       QStringLiteral(R"({"overview":"  Cells  ","modules":[{"title":" Membranes ","prep":" Read ch. 2 "},)"
                      R"({"title":"  ","prep":"lost"},"not an object",{"title":"Genes"}],)"
                      R"("prep_points":[" p1 ","",7,"p2"],"keywords":[" k "]})"),
       CoursePreviewResult{.overview = "Cells",
                           .modules = {{.title = "Membranes", .prep = "Read ch. 2"}, {.title = "Genes", .prep = ""}},
                           .prepPoints = {"p1", "p2"},
                           .keywords = {"k"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(course_preview::parse(c.json), c.preview);
  }
}

TEST(CoursePreviewRules, LinesAndButton) {
  AppLocaleGuard english(QStringLiteral("en"));
  struct Case {
    QString professor;
    QString syllabus;
    QString meta;
    QString source;
  };
  // Fetched after the guard has set the language, so these texts and the lines under test come
  // from the same translation.
  const QString fromName = l10n::tr().previewFromName();
  const QString fromSyllabus = l10n::tr().previewFromSyllabus();
  // Text of nothing but whitespace counts as missing. The professor is shown trimmed, the syllabus
  // only as being provided, and the source line depends on the syllabus alone: a professor without
  // one still gives fromName.
  const std::vector<Case> cases{
      {"  Dr. Chen  ", "", "Professor: Dr. Chen", fromName},
      {"", "   \n ", "No professor or syllabus yet", fromName},
      {"", "Week 1: cells", "Syllabus provided", fromSyllabus},
      {"Dr. Chen", " Week 1 ", "Professor: Dr. Chen  ·  Syllabus provided", fromSyllabus},
      {"   ", "", "No professor or syllabus yet", fromName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meta.toStdString());
    EXPECT_EQ(course_preview::metaLine(c.professor, c.syllabus), c.meta);
    EXPECT_EQ(course_preview::sourceLine(c.syllabus), c.source);
  }
  EXPECT_EQ(course_preview::generateLabel(false), QStringLiteral("Generate pre-class preview"));
  EXPECT_EQ(course_preview::generateLabel(true), QStringLiteral("Regenerate"));
}

TEST(MergeLecturesDialogRules, OrderAndName) {
  const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  // Ticked newest first; two of the same time keep their order.
  const std::vector<Recording> ticked{lecture(3, "c", base.addDays(2)), lecture(1, "a", base),
                                      lecture(2, "b", base.addDays(1)), lecture(4, "a2", base)};
  std::vector<qint64> ids;
  // Lectures 1 and 4 share the base time, 2 is a day later and 3 two days later, hence 1, 4, 2, 3.
  // The sort has to be stable, or 4 could come before 1.
  for (const Recording& r : merge_lectures_dialog::oldestFirst(ticked)) ids.push_back(r.id());
  EXPECT_EQ(ids, (std::vector<qint64>{1, 4, 2, 3}));

  struct Name {
    QString typed;
    std::optional<QString> name;
  };
  // Tabs and newlines are trimmed like spaces. A blank entry becomes nullopt, not an empty string,
  // so "no name given" stays distinct from a name.
  const std::vector<Name> names{{"  Weeks 1-2  ", "Weeks 1-2"}, {"   ", std::nullopt}, {"", std::nullopt},
                                {"\t\nX\n", "X"}};
  for (const Name& n : names) EXPECT_EQ(merge_lectures_dialog::submittedName(n.typed), n.name) << n.typed.toStdString();
}

}  // namespace
