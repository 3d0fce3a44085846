// The workflow guide's per-recording flags in the real preference file, and the provider that loads them.

#include "features/lecture/providers/lecture_workflow_store.h"
#include "platform/json_preference_store.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"

#include "support/await.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using test_support::awaitTask;

namespace {

// Runs the flags store against a real JSON preference file, then reads the same flags through the
// provider built on that store. One test writes with the store and reads the file back under
// literal key names, so a changed key format fails even if the store and its key helpers still
// agree. The provider test overrides the container's preference store and shows that loaded flags
// stay as they are until the provider is invalidated. A last table checks the rule that keeps
// fixed preference keys from running into the per-recording ones.
class LectureWorkflowStoreTest : public test_support::TempDirTest {
 protected:
  // A test builds a second preference store on this path to read what the first one wrote, so the
  // path has to be the same on each call within a test.
  QString file() const { return tempPath(QStringLiteral("preferences.json")); }
};

TEST_F(LectureWorkflowStoreTest, AFreshStoreReadsBothFlagsAsFalse) {
  auto preferences = std::make_shared<JsonPreferenceStore>(file());
  // Another recording's flags and a non-boolean value under the key do not count.
  preferences->setBool(LectureWorkflowStore::doneKey(8), true);
  // The text "true" sits under a key that should hold a boolean; the loaded skip flag has to stay
  // false, so text is not converted.
  preferences->setString(LectureWorkflowStore::skippedKey(7), QStringLiteral("true"));
  LectureWorkflowStore store(preferences);
  EXPECT_EQ(awaitTask(store.load(7)), LectureWorkflowFlags{});
}

TEST_F(LectureWorkflowStoreTest, MarkingDoneWritesTheDoneKeyAndRemovesAStoredSkip) {
  {
    // The inner scope destroys this store and its preferences before the file is opened again, so
    // the checks below cannot be answered from memory.
    LectureWorkflowStore store(std::make_shared<JsonPreferenceStore>(file()));
    awaitTask(store.skipWhisper(7));
    // Recording 9 is the control: its skip has to survive when recording 7 is marked done.
    awaitTask(store.skipWhisper(9));
    EXPECT_EQ(awaitTask(store.load(7)), (LectureWorkflowFlags{.whisperDone = false, .whisperSkipped = true}));
    awaitTask(store.markWhisperDone(7));
  }
  // Read back from the file by a new store.
  auto preferences = std::make_shared<JsonPreferenceStore>(file());
  // Literal keys instead of doneKey() and skippedKey(): a renamed key would no longer find flags
  // already saved by users.
  EXPECT_EQ(preferences->getBool(QStringLiteral("lecture_workflow_7_whisper")), std::optional<bool>(true));
  // The skip has to be gone from the file, not merely stored as false.
  EXPECT_FALSE(preferences->contains(QStringLiteral("lecture_workflow_7_whisper_skip")));
  EXPECT_EQ(preferences->getBool(QStringLiteral("lecture_workflow_9_whisper_skip")), std::optional<bool>(true));
  LectureWorkflowStore store(preferences);
  EXPECT_EQ(awaitTask(store.load(7)), (LectureWorkflowFlags{.whisperDone = true, .whisperSkipped = false}));
  EXPECT_EQ(awaitTask(store.load(9)), (LectureWorkflowFlags{.whisperDone = false, .whisperSkipped = true}));
}

TEST_F(LectureWorkflowStoreTest, TheProviderGivesNewFlagsAfterAnInvalidation) {
  auto preferences = std::make_shared<JsonPreferenceStore>(file());
  rx::ProviderContainer container({preferenceStoreProvider.overrideWithValue(std::shared_ptr<PreferenceStore>(preferences))});
  // A listener keeps the auto-disposed member alive, as the lecture page does.
  std::vector<LectureWorkflowFlags> seen;
  rx::Subscription subscription =
      container.listen(lectureWorkflowProvider(5), [&](const rx::AsyncValue<LectureWorkflowFlags>& value) {
        if (value.hasValue()) seen.push_back(value.value());
      });
  EXPECT_EQ(awaitTask(container.future(lectureWorkflowProvider(5))), LectureWorkflowFlags{});

  const std::shared_ptr<LectureWorkflowStore> store = container.read(lectureWorkflowStoreProvider);
  // This writes through the store, past the provider, so the flags the provider has already loaded
  // are now out of date.
  awaitTask(store->skipWhisper(5));
  // Without an invalidation the loaded flags stay.
  EXPECT_EQ(awaitTask(container.future(lectureWorkflowProvider(5))), LectureWorkflowFlags{});
  container.invalidate(lectureWorkflowProvider(5));
  EXPECT_EQ(awaitTask(container.future(lectureWorkflowProvider(5))),
            (LectureWorkflowFlags{.whisperDone = false, .whisperSkipped = true}));
  // Calling back() on an empty vector is undefined, so the test stops here if the listener was
  // never given a value.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), (LectureWorkflowFlags{.whisperDone = false, .whisperSkipped = true}));
}

TEST(LectureWorkflowKeys, AreDistinctFromEveryOtherSetting) {
  // The prefix is checked as a prefix: a fixed key that began with it would collide with a recording's
  // flags.
  constexpr std::array<std::string_view, 2> prefixes = {"lecture_workflow_", "ai_api_key_prefs_"};
  const struct {
    const char* name;
    std::array<std::string_view, 3> keys;
    bool distinct;
  } cases[] = {
      {"distinct", {"lecture_workflow_", "app_locale", "ai_api_key_prefs_"}, true},
      {"equal keys", {"app_locale", "app_locale", "lecture_workflow_"}, false},
      {"key under the workflow prefix", {"lecture_workflow_", "lecture_workflow_7_whisper", "app_locale"}, false},
      {"key under the legacy prefix", {"ai_api_key_prefs_", "ai_api_key_prefs_openai", "app_locale"}, false},
      {"prefix of a key that is no prefix", {"app_locale", "app_locale_2", "lecture_workflow_"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the listed prefixes are matched as prefixes: "app_locale" begins "app_locale_2" and
    // passes, while "lecture_workflow_" begins "lecture_workflow_7_whisper" and fails. A listed
    // prefix does not collide with its own entry among the keys.
    EXPECT_EQ(preference_keys::detail::allDistinct(c.keys, prefixes), c.distinct);
  }
}

}  // namespace
