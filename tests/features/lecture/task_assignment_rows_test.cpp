// The rows of the task list, read from stored summaries as the summary card gets them.

#include "features/lecture/widgets/task_assignment_rows.h"

#include "l10n/l10n.h"

#include "support/app_locale_guard.h"

#include <gtest/gtest.h>

namespace {

// Checks how taskRows turns a summary parsed from stored JSON into either list rows or the text
// for an empty list. Every case goes from a JSON literal through stored() to taskRows, and the
// whole result is compared at once, so rows and emptyText are checked together. The fixture holds
// the locale at English before the test body runs, which lets the localized expectations match
// whatever language the machine uses.
class TaskAssignmentRowsTest : public ::testing::Test {
 private:
  test_support::AppLocaleGuard english_{QStringLiteral("en")};
};

// Parsing throws on malformed JSON, so a broken literal ends the test with an exception instead of
// a mismatch.
LectureSummaryResult stored(const char* json) {
  return LectureSummaryResult::fromJson(nlohmann::ordered_json::parse(json));
}

TEST_F(TaskAssignmentRowsTest, ShowsTheTasksOrSaysWhyThereAreNone) {
  const AppLocalizations& t = l10n::tr();
  const struct {
    const char* name;
    const char* json;
    TaskAssignmentRows expected;
  } cases[] = {
      {"summary stored before tasks were extracted", R"({"overview": "Memory"})",
       {.rows = {}, .emptyText = t.regenerateForSection()}},
      {"empty task section", R"({"overview": "Memory", "task_assignments": []})",
       {.rows = {}, .emptyText = t.noTasksThisTime()}},
      {"no assignee and no due date", R"({"task_assignments": [{"assignee": "", "task": "Read chapter 4"}]})",
       {.rows = {{t.taskWholeClass(), QStringLiteral("Read chapter 4"), QString()}}, .emptyText = {}}},
      {"named assignees and due dates, in the summary's order",
       R"({"task_assignments": [{"assignee": "Group B", "task": "Present the study", "due": "Friday"},
                                {"task": "Lab report", "due": "2026-12-20"}]})",
       {.rows = {{QStringLiteral("Group B"), QStringLiteral("Present the study"), t.taskDue(QStringLiteral("Friday"))},
                 {t.taskWholeClass(), QStringLiteral("Lab report"), t.taskDue(QStringLiteral("2026-12-20"))}},
        .emptyText = {}}},
  };
  // EXPECT_EQ lets the remaining cases run after a mismatch, and the trace names the case that
  // failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(taskRows(stored(c.json)), c.expected);
  }
}

}  // namespace
