/*
 * Checks typed preference storage at two levels. A parameterized contract runs the same cases
 * against the JSON store and the in-memory fake, so tests elsewhere that use the fake rest on
 * behaviour the real store shares. The fixture below it then covers what only a file can show:
 * values surviving a reopen, replacement by rename, permissions, failed writes and unreadable or
 * foreign content. Each test works below a temporary folder, and reopening means building a second
 * store on the same path.
 */
#include "platform/json_preference_store.h"

#include "support/in_memory_preference_store.h"
#include "support/test_paths.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

#include <sys/stat.h>

namespace {

// ---- the contract every preference store keeps (the real one and the fake) ----

using StoreFactory = std::function<std::unique_ptr<PreferenceStore>(const QString& folder)>;

// One implementation under test. The name becomes the suffix of the generated test names, so it
// may hold only letters, digits and underscores and must be unique in the list.
struct StoreKind {
  const char* name;
  StoreFactory make;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing parameter would be
// printed as the raw bytes of the struct.
void PrintTo(const StoreKind& kind, std::ostream* out) { *out << kind.name; }

class PreferenceStoreContract : public test_support::TempDirTest, public ::testing::WithParamInterface<StoreKind> {
 protected:
  std::unique_ptr<PreferenceStore> makeStore() { return GetParam().make(tempPath()); }
};

TEST_P(PreferenceStoreContract, ReadsAValueOnlyAsTheTypeItWasWrittenWith) {
  auto store = makeStore();
  store->setBool("consent_llm_transcript", true);
  // A string that spells a bool: a store that kept bare text and parsed it on reading would answer
  // getBool here, which the check on app_locale below rules out.
  store->setString("app_locale", "true");
  store->setInt("transcription_max_chars", 42);
  store->setStringList("recent", {"a", "b"});

  EXPECT_EQ(store->getBool("consent_llm_transcript"), std::optional<bool>(true));
  EXPECT_EQ(store->getString("consent_llm_transcript"), std::nullopt);
  EXPECT_EQ(store->getBool("app_locale"), std::nullopt);
  EXPECT_EQ(store->getString("app_locale"), std::optional<QString>("true"));
  EXPECT_EQ(store->getInt("transcription_max_chars"), std::optional<qint64>(42));
  EXPECT_EQ(store->getString("transcription_max_chars"), std::nullopt);
  EXPECT_EQ(store->getStringList("recent"), std::optional<QStringList>({"a", "b"}));
  EXPECT_EQ(store->getBool("missing"), std::nullopt);

  store->setString("consent_llm_transcript", "x");  // a new type replaces the old value
  EXPECT_EQ(store->getBool("consent_llm_transcript"), std::nullopt);
}

TEST_P(PreferenceStoreContract, RemovesOneKeyOrAll) {
  auto store = makeStore();
  store->setBool("a", false);
  store->setString("b", "kept");
  store->remove("a");
  // Removing an absent key must be a quiet no-op; an exception here would fail the test.
  store->remove("never stored");
  EXPECT_FALSE(store->contains("a"));
  EXPECT_EQ(store->keys(), QStringList({"b"}));
  store->clear();
  EXPECT_TRUE(store->keys().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PreferenceStoreContract,
    ::testing::Values(
        StoreKind{"Json",
                  [](const QString& folder) -> std::unique_ptr<PreferenceStore> {
                    return std::make_unique<JsonPreferenceStore>(QDir(folder).filePath("preferences.json"));
                  }},
        StoreKind{"InMemory",
                  [](const QString&) -> std::unique_ptr<PreferenceStore> {
                    return std::make_unique<test_support::InMemoryPreferenceStore>();
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the JSON file ----

class JsonPreferenceStoreTest : public test_support::TempDirTest {
 protected:
  // The file sits one folder deeper than the temporary root. Tests that begin with the store leave
  // creating that folder to it, while those that plant a file by hand call mkpath first.
  QString path() const { return tempPath("config/preferences.json"); }
};

TEST_F(JsonPreferenceStoreTest, KeepsTypesAndValuesAcrossAReopen) {
  // The value is 9007199254740993; passed through a double it would come back as 9007199254740992,
  // so the check after the reopen catches a store that keeps integers as floating point.
  const qint64 large = (qint64(1) << 53) + 1;  // not exact as a double
  {
    // The inner scope destroys this store before the next one opens, so what is read below can
    // only have come from the file.
    JsonPreferenceStore store(path());
    store.setBool("consent_classroom_recording", true);
    store.setBool("flag_off", false);
    store.setString("app_locale", "zh-Hant");
    store.setString("looks_like_a_bool", "true");
    store.setInt("big", large);
    store.setInt("negative", -5);
    store.setStringList("list", {"日本語", "", "with \"quotes\""});
    // An empty array has no element to show its type, yet it must come back as a present, empty
    // list and not as nullopt.
    store.setStringList("empty_list", {});
  }
  JsonPreferenceStore reopened(path());
  EXPECT_EQ(reopened.getBool("consent_classroom_recording"), std::optional<bool>(true));
  EXPECT_EQ(reopened.getBool("flag_off"), std::optional<bool>(false));
  EXPECT_EQ(reopened.getString("consent_classroom_recording"), std::nullopt);
  EXPECT_EQ(reopened.getString("app_locale"), std::optional<QString>("zh-Hant"));
  EXPECT_EQ(reopened.getBool("looks_like_a_bool"), std::nullopt);
  EXPECT_EQ(reopened.getInt("big"), std::optional<qint64>(large));
  EXPECT_EQ(reopened.getInt("negative"), std::optional<qint64>(-5));
  EXPECT_EQ(reopened.getStringList("list"), std::optional<QStringList>({"日本語", "", "with \"quotes\""}));
  EXPECT_EQ(reopened.getStringList("empty_list"), std::optional<QStringList>(QStringList()));
  EXPECT_EQ(reopened.keys().size(), 8);
}

TEST_F(JsonPreferenceStoreTest, RemovalAndClearingReachTheFile) {
  {
    JsonPreferenceStore store(path());
    store.setString("a", "1");
    store.setString("b", "2");
    store.remove("a");
  }
  EXPECT_EQ(JsonPreferenceStore(path()).keys(), QStringList({"b"}));
  JsonPreferenceStore(path()).clear();
  EXPECT_TRUE(JsonPreferenceStore(path()).keys().isEmpty());
}

TEST_F(JsonPreferenceStoreTest, ReplacesTheFileInsteadOfRewritingItInPlace) {
  JsonPreferenceStore store(path());
  store.setString("app_locale", "en");
  // The snapshot is read through its own handle because readAll leaves the position at the end,
  // and the handle opened next must still start at the first byte.
  QFile copy(path());
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  const QByteArray oldContent = copy.readAll();
  QFile before(path());  // opened now, read after the write
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));

  store.setString("app_locale", "de");

  // The handle opened before the write still reads the complete old file: the new content went to
  // another file that was renamed over it, so no reader ever sees a half-written file.
  EXPECT_EQ(before.readAll(), oldContent);
  // Guards the comparison above, which two empty reads would also satisfy.
  EXPECT_TRUE(oldContent.contains("\"en\""));
  QFile after(path());
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_TRUE(after.readAll().contains("\"de\""));
  // Hidden files are listed too, so a leftover temporary file with a leading dot would also fail
  // this.
  EXPECT_EQ(QDir(tempPath("config")).entryList(QDir::Files | QDir::Hidden), QStringList({"preferences.json"}));
}

TEST_F(JsonPreferenceStoreTest, TheFileIsTheUsersAloneAlsoWhenAnEarlierOneWasOpen) {
  const auto modeOf = [](const QString& file) {
    struct stat info {};
    // The mask drops the file type and keeps the permission bits, so 0100600 becomes 0600. A
    // failed stat gives -1, which matches no expected mode.
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
  };
  {
    JsonPreferenceStore store(path());
    store.setString("account_last_email", "a@b.example");
  }
  EXPECT_EQ(modeOf(path()), 0600);

  // A file that an earlier release left readable by everyone is narrowed by the next write.
  ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
  JsonPreferenceStore store(path());
  store.setString("ai_compat_base_url", "http://192.168.1.2:11434/v1");
  EXPECT_EQ(modeOf(path()), 0600);
  // The address was written by the earlier store, so finding it shows that this write kept the
  // existing entries while narrowing the mode.
  EXPECT_EQ(store.getString("account_last_email"), std::optional<QString>("a@b.example"));
}

TEST_F(JsonPreferenceStoreTest, AFailedWriteThrowsAndChangesNothing) {
  // A plain file stands where the store needs a folder. Creating anything below it fails even for
  // root, which a folder without write permission would not ensure.
  QFile blocker(tempPath("not-a-folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  JsonPreferenceStore store(tempPath("not-a-folder/preferences.json"));

  EXPECT_THROW(store.setBool("consent_llm_transcript", true), PreferenceStoreError);
  // The value in memory must not run ahead of the disk: after the throw the key reads as never
  // set.
  EXPECT_EQ(store.getBool("consent_llm_transcript"), std::nullopt);
  EXPECT_THROW(store.clear(), PreferenceStoreError);
}

TEST_F(JsonPreferenceStoreTest, KeepsADamagedFileAsideAndStartsEmpty) {
  QDir().mkpath(tempPath("config"));
  QFile damaged(path());
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("{\"app_locale\": \"de\"");  // cut short
  damaged.close();

  JsonPreferenceStore store(path());
  EXPECT_TRUE(store.keys().isEmpty());
  QFile aside(path() + ".corrupt");
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  // The damaged bytes are kept exactly, so whatever they still hold can be recovered by hand.
  EXPECT_EQ(aside.readAll(), QByteArray("{\"app_locale\": \"de\""));

  store.setString("app_locale", "fr");
  EXPECT_EQ(JsonPreferenceStore(path()).getString("app_locale"), std::optional<QString>("fr"));
}

TEST_F(JsonPreferenceStoreTest, SkipsValuesOfOtherJsonTypes) {
  QDir().mkpath(tempPath("config"));
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The first four entries fit none of the stored types. The mixed array must be dropped whole,
  // not cut down to its string element, and none of them may cost the valid neighbour its value.
  file.write(R"({"ratio": 0.5, "nested": {"a": 1}, "mixed": ["a", 1], "nothing": null, "ok": "yes"})");
  file.close();

  JsonPreferenceStore store(path());
  EXPECT_EQ(store.keys(), QStringList({"ok"}));
}

}  // namespace
