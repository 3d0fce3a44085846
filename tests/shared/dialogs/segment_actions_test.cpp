// The segment actions over a scripted view context: the edit and delete dialogs' requests and answers,
// and the AI correction's consent, comparison, preview, application and failures, also when the page
// goes away while the correction runs.

#include "l10n/l10n.h"
#include "platform/preference_keys.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/ai_key_missing_exception.h"
#include "shared/dialogs/segment_actions.h"

#include "support/app_locale_guard.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "support/scripted_dialog_port.h"

#include <gtest/gtest.h>

#include <functional>

using test_support::awaitTask;
using test_support::FakeViewContext;

namespace {

// Drives the edit dialog, the delete question and the AI correction against a fake view context
// whose dialogs, snack bars and navigation are recorded. A test queues its answers first, awaits
// the action, and then reads what was shown. For the correction, CorrectionRun supplies the
// compute, apply and message callbacks and counts their use, so a test can tell at which stage the
// flow stopped. The consent lives in the preference store, which several contexts can share.
// Setting it beforehand skips the consent question.
class SegmentActionsTest : public ::testing::Test {
 protected:
  // Kept apart from the view so that a test can store the consent directly, or build further
  // contexts over the same store.
  std::shared_ptr<test_support::InMemoryPreferenceStore> preferences =
      std::make_shared<test_support::InMemoryPreferenceStore>();
  std::shared_ptr<FakeViewContext> view = std::make_shared<FakeViewContext>(preferences);

 private:
  // Pins English for the test body; a test that needs another language puts a second guard on top
  // of it.
  test_support::AppLocaleGuard english_{QStringLiteral("en")};
};

TEST_F(SegmentActionsTest, TheEditDialogAsksForSeveralLinesAndWritesOnlyAChange) {
  // The dialog opens on " Glycolysis splits glucose " with outer spaces. The second answer lacks
  // only those spaces and gives nullopt, so the comparison ignores them. The first adds a full
  // stop and therefore counts as a change.
  const struct {
    const char* name;
    std::optional<QString> answer;
    std::optional<QString> expected;
  } cases[] = {
      {"changed", QStringLiteral("Glycolysis splits glucose."), QStringLiteral("Glycolysis splits glucose.")},
      {"the same text", QStringLiteral("Glycolysis splits glucose"), std::nullopt},
      {"cancelled, or Save on a blank text", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view->dialogs().answerNextText(c.answer);
    EXPECT_EQ(awaitTask(showSegmentEditDialog(view, QStringLiteral(" Glycolysis splits glucose "))), c.expected);
  }
  // The port keeps one request per case, and all cases pass the same text, so the first stands for
  // the others.
  const TextInputRequest& request = view->dialogs().textsShown().first();
  EXPECT_EQ(request.title, QStringLiteral("Edit"));
  EXPECT_EQ(request.hint, QStringLiteral("Segment text"));
  EXPECT_EQ(request.initialText, QStringLiteral(" Glycolysis splits glucose "));
  EXPECT_EQ(request.cancelLabel, QStringLiteral("Cancel"));
  EXPECT_EQ(request.confirmLabel, QStringLiteral("Save"));
  EXPECT_EQ(request.minLines, 3);
  EXPECT_EQ(request.maxLines, 8);
  // With blank text allowed, the request carries no error for an empty field; a blank Save reaches
  // the caller as no answer, like a cancel.
  EXPECT_TRUE(request.allowBlank);
}

TEST_F(SegmentActionsTest, TheEditDialogIsTitledInTheInterfaceLanguage) {
  const struct {
    const char* language;
    const char* title;
  } cases[] = {{"de", "Bearbeiten"}, {"ar", "تعديل"}, {"ja", "編集"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Overrides the fixture's English for this pass only, and is released before the next language
    // is set.
    test_support::AppLocaleGuard language{QString::fromLatin1(c.language)};
    view->dialogs().answerNextText(std::nullopt);
    awaitTask(showSegmentEditDialog(view, QStringLiteral("Osmosis")));
    // Requests pile up over the loop, so last() is the one made in the current language.
    EXPECT_EQ(view->dialogs().textsShown().last().title, QString::fromUtf8(c.title));
  }
}

TEST_F(SegmentActionsTest, TheDeleteQuestionIsTrueOnlyForItsRedButton) {
  const struct {
    const char* name;
    std::optional<bool> answer;
    bool expected;
  } cases[] = {{"Delete", true, true}, {"Cancel", false, false}, {"closed another way", std::nullopt, false}};
  // The port can answer true, false or nothing. Only an explicit true may delete, so a dialog
  // closed without a choice has to come out as false.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view->dialogs().answerNext(c.answer);
    EXPECT_EQ(awaitTask(confirmDeleteSegmentDialog(view, QStringLiteral("  Osmosis.  "))), c.expected);
  }
  const ConfirmDialogRequest& request = view->dialogs().shown().first();
  EXPECT_EQ(request.title, QStringLiteral("Delete this segment?"));
  // The segment was passed as "  Osmosis.  ", so the question shows it trimmed.
  EXPECT_EQ(request.body, QStringLiteral("Osmosis."));
  EXPECT_EQ(request.cancelLabel, QStringLiteral("Cancel"));
  EXPECT_EQ(request.confirmLabel, QStringLiteral("Delete"));
  EXPECT_TRUE(request.destructive);
}

// One run of the correction with a scripted compute step; records what it computed, applied and said.
class CorrectionRun {
 public:
  explicit CorrectionRun(std::shared_ptr<FakeViewContext> view) : view_(std::move(view)) {}

  // The correction the compute step returns, or the failure it throws.
  std::function<QString()> reply = [] { return QStringLiteral("Corrected."); };
  // Runs inside the compute step before it answers (e.g. the page goes away).
  std::function<void()> whileComputing = [] {};

  int computed = 0;
  QStringList applied;
  QStringList messages;

  // Blocks until the whole flow has ended. That matters because the lambdas are locals, and a
  // coroutine lambda reads its captures through the lambda object, which must still exist whenever
  // the coroutine resumes.
  void run(const QString& original) {
    auto compute = [this]() -> QCoro::Task<QString> {
      // Counted before the hook and the reply, so a run whose reply throws still shows up as
      // computed.
      ++computed;
      whileComputing();
      co_return reply();
    };
    // The text is taken by value so that the coroutine's own frame holds it.
    auto apply = [this](QString corrected) -> QCoro::Task<void> {
      applied.append(corrected);
      co_return;
    };
    auto show = [this](const QString& message) { messages.append(message); };
    awaitTask(runSegmentGrammarCorrection(view_, original, compute, apply, show));
  }

 private:
  std::shared_ptr<FakeViewContext> view_;
};

TEST_F(SegmentActionsTest, RefusedConsentComputesAndShowsNothing) {
  CorrectionRun correction(view);
  // The store is fresh and holds no consent, so the flow has to ask, and this is the answer to
  // that question.
  view->dialogs().answerNext(false);
  correction.run(QStringLiteral("teh cell"));
  EXPECT_EQ(view->dialogs().shown().size(), 1);  // the consent question only
  EXPECT_EQ(correction.computed, 0);
  EXPECT_TRUE(correction.applied.isEmpty());
  EXPECT_TRUE(correction.messages.isEmpty());
  EXPECT_TRUE(view->dialogs().viewsShown().isEmpty());
  EXPECT_TRUE(view->snackBars().shown().isEmpty());
}

TEST_F(SegmentActionsTest, ACorrectionEqualAfterTrimmingNeedsNoPreview) {
  preferences->setValue(QString::fromLatin1(preference_keys::kConsentLlmTranscript), true);
  CorrectionRun correction(view);
  // Both sides have different outer whitespace and trim to "The cell membrane.", so the flow
  // reports that nothing needs correcting and opens no preview.
  correction.reply = [] { return QStringLiteral("\n  The cell membrane.  \n"); };
  correction.run(QStringLiteral(" The cell membrane."));
  EXPECT_EQ(correction.computed, 1);
  EXPECT_EQ(correction.messages, QStringList{QStringLiteral("No correction needed")});
  EXPECT_TRUE(view->dialogs().viewsShown().isEmpty());
  EXPECT_TRUE(view->dialogs().shown().isEmpty()) << "the stored consent asks nothing";
  EXPECT_TRUE(correction.applied.isEmpty());
}

TEST_F(SegmentActionsTest, ThePreviewAppliesTheTrimmedCorrectionOnlyOnApply) {
  const struct {
    const char* name;
    std::optional<QVariant> answer;
    QStringList applied;
  } cases[] = {
      {"Apply", QVariant(true), {QStringLiteral("The cell membrane.")}},
      {"Cancel", QVariant(false), {}},
      {"dismissed", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new context per case keeps viewsShown() at one entry, while the shared store carries the
    // consent given in the first case over to the later ones.
    auto context = std::make_shared<FakeViewContext>(preferences);
    context->dialogs().answerNext(true);  // the consent, asked on the first run only
    context->dialogs().answerNextView(c.answer);
    CorrectionRun correction(context);
    correction.reply = [] { return QStringLiteral("\nThe cell membrane.\n"); };
    correction.run(QStringLiteral("teh cell membrane"));
    // Only a true from the preview applies anything. The applied text has lost the line breaks
    // that the reply had around it.
    EXPECT_EQ(correction.applied, c.applied);
    EXPECT_TRUE(correction.messages.isEmpty());
    ASSERT_EQ(context->dialogs().viewsShown().size(), 1);
    const NamedViewRequest& preview = context->dialogs().viewsShown().first();
    EXPECT_EQ(preview.name, QStringLiteral("shared/dialogs/SegmentCorrectDialog.qml"));
    EXPECT_EQ(preview.arguments.value(QStringLiteral("original")).toString(), QStringLiteral("teh cell membrane"));
    EXPECT_EQ(preview.arguments.value(QStringLiteral("corrected")).toString(), QStringLiteral("The cell membrane."));
  }
  // The consent given in the first case was written to the store, not just remembered by that
  // context.
  EXPECT_EQ(preferences->value(QString::fromLatin1(preference_keys::kConsentLlmTranscript)), std::optional<PreferenceValue>(true));
}

TEST_F(SegmentActionsTest, AMissingKeyOffersTheSettingsOtherFailuresSayWhy) {
  preferences->setValue(QString::fromLatin1(preference_keys::kConsentLlmTranscript), true);

  CorrectionRun missingKey(view);
  // The return type is spelled out because a lambda that only throws would be deduced as void,
  // which does not convert to the QString function.
  missingKey.reply = []() -> QString { throw AiKeyMissingException(QStringLiteral("Set an API key first.")); };
  missingKey.run(QStringLiteral("teh cell"));
  EXPECT_TRUE(missingKey.messages.isEmpty());
  ASSERT_EQ(view->snackBars().shown().size(), 1);
  const SnackRequest& snack = view->snackBars().shown().first();
  EXPECT_EQ(snack.text, QStringLiteral("Set an API key first."));
  EXPECT_EQ(snack.duration, SnackDuration::standard);
  EXPECT_EQ(snack.pointsTo, QStringLiteral("/me/ai-settings"));
  EXPECT_EQ(snack.actionLabel, QStringLiteral("Go to settings"));
  // Checked first, because calling an empty std::function throws.
  ASSERT_TRUE(snack.onAction);
  // Runs the snack bar's action as a tap would, to see that it leads to the route named in
  // pointsTo.
  snack.onAction();
  EXPECT_EQ(view->navigation().calls(), QStringList{QStringLiteral("push /me/ai-settings")});

  CorrectionRun failing(view);
  failing.reply = []() -> QString { throw AiChatException(QStringLiteral("The model returned no correction.")); };
  failing.run(QStringLiteral("teh cell"));
  EXPECT_EQ(failing.messages, QStringList{QStringLiteral("Correction failed: The model returned no correction.")});
  // Still the one from the missing key: the second failure on this view went to the message
  // callback and added no snack bar.
  EXPECT_EQ(view->snackBars().shown().size(), 1);
  EXPECT_TRUE(failing.applied.isEmpty());
}

TEST_F(SegmentActionsTest, APageGoneDuringTheCorrectionGetsNothingAndNothingIsApplied) {
  preferences->setValue(QString::fromLatin1(preference_keys::kConsentLlmTranscript), true);
  const struct {
    const char* name;
    std::function<QString()> reply;
  } cases[] = {
      {"a correction", [] { return QStringLiteral("The cell."); }},
      {"the same text", [] { return QStringLiteral("teh cell"); }},
      {"a missing key", []() -> QString { throw AiKeyMissingException(); }},
      {"another failure", []() -> QString { throw AiChatException(QStringLiteral("timeout")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto context = std::make_shared<FakeViewContext>(preferences);
    CorrectionRun correction(context);
    correction.reply = c.reply;
    // The page goes away inside the compute step, before the reply. The four replies would
    // otherwise lead to a preview, a message, a snack bar and an error message, and each of these
    // must now stay away.
    correction.whileComputing = [context] { context->unmount(); };
    correction.run(QStringLiteral("teh cell"));
    EXPECT_EQ(correction.computed, 1);
    EXPECT_TRUE(correction.applied.isEmpty());
    EXPECT_TRUE(correction.messages.isEmpty());
    EXPECT_TRUE(context->dialogs().viewsShown().isEmpty());
    EXPECT_TRUE(context->snackBars().shown().isEmpty());
  }

  // Gone while the preview is open: Apply applies nothing.
  auto context = std::make_shared<FakeViewContext>(preferences);
  // The answer is Apply on purpose: with a cancel, nothing would be applied whether or not the
  // page was gone.
  context->dialogs().answerNextView(QVariant(true));
  CorrectionRun correction(context);
  correction.reply = [context] {
    // The preview opens after this answer; the page goes before the preview answers.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [context] { context->unmount(); }, Qt::QueuedConnection);
    return QStringLiteral("The cell.");
  };
  correction.run(QStringLiteral("teh cell"));
  // Shows that the preview did open, so the empty applied list below comes from the page going
  // away and not from the flow ending earlier.
  EXPECT_EQ(context->dialogs().viewsShown().size(), 1);
  EXPECT_TRUE(correction.applied.isEmpty());
}

}  // namespace
