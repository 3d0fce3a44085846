// The recording rename dialog's request and answers over a scripted dialog port.

#include "shared/dialogs/rename_recording_dialog.h"

#include "l10n/l10n.h"

#include "support/app_locale_guard.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "support/scripted_dialog_port.h"

#include <gtest/gtest.h>

using test_support::awaitTask;
using test_support::FakeViewContext;

namespace {

// Queues an answer on the fake view's dialog port, awaits showRenameRecordingDialog, and then
// checks both the returned value and the request the port recorded. The answer has to be queued
// before the call, because the port replies from its script. The locale guard pins the interface
// to English for the whole test, which is what lets the expected texts be plain literals.
class RenameRecordingDialogTest : public ::testing::Test {
 protected:
  FakeViewContext view{std::make_shared<test_support::InMemoryPreferenceStore>()};

 private:
  test_support::AppLocaleGuard english_{QStringLiteral("en")};
};

TEST_F(RenameRecordingDialogTest, AsksWithTheCurrentTitleAndTheRecordingTexts) {
  view.dialogs().answerNextText(QStringLiteral("Class 5 – Working memory"));
  EXPECT_EQ(awaitTask(showRenameRecordingDialog(view, QStringLiteral("Recording 14:02"))),
            std::optional<QString>(QStringLiteral("Class 5 – Working memory")));

  // This stops the test if nothing was shown, since first() on an empty list is not allowed.
  ASSERT_EQ(view.dialogs().textsShown().size(), 1);
  const TextInputRequest& request = view.dialogs().textsShown().first();
  EXPECT_EQ(request.title, QStringLiteral("Rename recording"));
  EXPECT_EQ(request.label, QStringLiteral("Recording name"));
  EXPECT_EQ(request.hint, QStringLiteral("e.g. Class 5 – Working memory"));
  EXPECT_EQ(request.initialText, QStringLiteral("Recording 14:02"));
  EXPECT_EQ(request.cancelLabel, QStringLiteral("Cancel"));
  EXPECT_EQ(request.confirmLabel, QStringLiteral("Save"));
  EXPECT_EQ(request.emptyError, QStringLiteral("Enter a recording name"));
  EXPECT_EQ(request.maxLength, 80);
  EXPECT_EQ(request.maxLines, 1);
}

TEST_F(RenameRecordingDialogTest, GivesBackTheAnswerUnchangedOrNothing) {
  const struct {
    const char* name;
    std::optional<QString> answer;
  } cases[] = {
      {"the same title", QStringLiteral("Week 3")},
      {"a new title", QStringLiteral("Week 3: memory")},
      {"cancelled", std::nullopt},
  };
  // "Week 3" is also the current title and still comes back as an answer, so a caller that wants
  // to skip an unchanged name must compare it itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view.dialogs().answerNextText(c.answer);
    EXPECT_EQ(awaitTask(showRenameRecordingDialog(view, QStringLiteral("Week 3"))), c.answer);
  }
}

}  // namespace
