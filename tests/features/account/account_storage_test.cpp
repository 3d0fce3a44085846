// What the member account keeps between runs: device id, token, member record and last e-mail, over the
// in-memory stores, and how it survives failing stores.

#include "features/account/providers/account_storage.h"

#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/log_capture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using test_support::awaitTask;
using test_support::InMemoryPreferenceStore;
using test_support::InMemorySecureStore;
using test_support::LogCapture;

// The shape of an id made afresh: "l-" and a lower-case UUID whose third group starts with 4 and
// whose fourth starts with 8, 9, a or b, as a random (version 4) UUID does. Kept ids need not
// match it: "l-123456" is kept and fails this pattern.
const QRegularExpression kNewDeviceId(
    QStringLiteral("^l-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

// The storage under test shares its two stores with the fixture, so a test can plant entries
// behind its back and look at what it really wrote.
class AccountStorageTest : public ::testing::Test {
 protected:
  std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
  std::shared_ptr<InMemoryPreferenceStore> preferences = std::make_shared<InMemoryPreferenceStore>();
  // Built from the two stores above, so it has to stay declared after them: members are
  // initialised in declaration order.
  AccountStorage storage{secure, preferences};

  // Gives nullopt for an absent key and a present but empty string for an empty entry, so a
  // deleted value can be told from a blank one.
  std::optional<QString> stored(const QString& key) const {
    const auto it = secure->entries().constFind(key);
    return it == secure->entries().constEnd() ? std::nullopt : std::optional<QString>(*it);
  }
};

// The cases fix the limit between seven and eight characters: "l-12345" is replaced, "l-123456" is
// kept. The prefix does not decide, since an id starting with "w-" is kept as well.
TEST_F(AccountStorageTest, KeepsAUsableDeviceIdAndReplacesAnyOther) {
  const struct {
    const char* name;
    std::optional<QString> stored;
    bool kept;
  } cases[] = {
      {"none", std::nullopt, false},          {"empty", QString(), false},
      {"three characters", "abc", false},     {"seven characters", "l-12345", false},
      {"eight characters", "l-123456", true}, {"from another system", "w-5b0c7a0e-2f1d-4c1e-9d7f-0a1b2c3d4e5f", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own store and storage, because a storage remembers the first id it gave
    // and would answer the later cases with it.
    auto store = std::make_shared<InMemorySecureStore>();
    if (c.stored) awaitTask(store->write(QStringLiteral("account_device_id"), *c.stored));
    AccountStorage fresh(store, preferences);

    const QString id = awaitTask(fresh.deviceId());
    if (c.kept) {
      EXPECT_EQ(id, *c.stored);
    } else {
      EXPECT_TRUE(kNewDeviceId.match(id).hasMatch()) << id.toStdString();
    }
    // Holds in both branches: a kept id is still in the store, and a new one has been written back
    // over the unusable entry, ready for the next run.
    EXPECT_EQ(store->entries().value(QStringLiteral("account_device_id")), id);

    // Later calls answer from memory, even when the store has changed or fails meanwhile.
    awaitTask(store->write(QStringLiteral("account_device_id"), QStringLiteral("changed-elsewhere")));
    // Set only after the changed value has been written. A second call that went back to the store
    // would now meet the failure and not return the remembered id.
    store->failWith(QStringLiteral("keyring locked"));
    EXPECT_EQ(awaitTask(fresh.deviceId()), id);
  }
}

TEST_F(AccountStorageTest, TwoFirstCallsAtOnceSettleOnOneDeviceId) {
  // Both tasks are obtained before either is awaited. Awaiting the first before asking for the
  // second would only test the remembered id again.
  auto first = storage.deviceId();
  auto second = storage.deviceId();
  const QString a = awaitTask(std::move(first));
  const QString b = awaitTask(std::move(second));
  EXPECT_EQ(a, b);
  // The store must hold the id both callers got; otherwise the next run would start with a
  // different one.
  EXPECT_EQ(stored(QStringLiteral("account_device_id")), a);
}

// A record needs uuid and email as text. The name may be absent or null, but a name of another
// type rejects the whole record. Key order and extra keys make no difference.
TEST_F(AccountStorageTest, ReadsBackOnlyAValidMemberRecord) {
  const struct {
    const char* name;
    std::optional<QString> stored;
    std::optional<AccountUser> user;
  } cases[] = {
      {"nothing", std::nullopt, std::nullopt},
      {"not JSON", "{uuid: 1", std::nullopt},
      {"a list", R"([{"uuid":"u-1","email":"a@b.c"}])", std::nullopt},
      {"uuid not text", R"({"uuid":7,"email":"a@b.c"})", std::nullopt},
      {"no email", R"({"uuid":"u-1"})", std::nullopt},
      {"name of another type", R"({"uuid":"u-1","email":"a@b.c","display_name":["A"]})", std::nullopt},
      {"no name", R"({"uuid":"u-1","email":"a@b.c"})", AccountUser("u-1", "a@b.c")},
      {"null name", R"({"uuid":"u-1","email":"a@b.c","display_name":null})", AccountUser("u-1", "a@b.c")},
      {"name and more keys", R"({"extra":1,"display_name":"李小龍","email":"a@b.c","uuid":"u-1"})",
       AccountUser("u-1", "a@b.c", QStringLiteral("李小龍"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One storage serves all the cases, so the previous record is removed first. That each case
    // gets its own answer also shows that readUser does not hold on to an earlier result.
    awaitTask(secure->remove(QStringLiteral("account_user")));
    if (c.stored) awaitTask(secure->write(QStringLiteral("account_user"), *c.stored));
    EXPECT_EQ(awaitTask(storage.readUser()), c.user);
  }
}

TEST_F(AccountStorageTest, WritesTokenAndRecordAndDeletesThemForNothing) {
  awaitTask(storage.saveUser(AccountUser("u-1", "a@b.c")));
  // Compares the exact text: this key order, no spaces, and a missing name written as null instead
  // of being left out.
  EXPECT_EQ(stored(QStringLiteral("account_user")), QStringLiteral(R"({"uuid":"u-1","email":"a@b.c","display_name":null})"));
  // The quotes in the name have to be escaped in the JSON and come back unchanged.
  awaitTask(storage.saveUser(AccountUser("u-2", "d@e.f", QStringLiteral("Dee \"D\""))));
  EXPECT_EQ(awaitTask(storage.readUser()), AccountUser("u-2", "d@e.f", QStringLiteral("Dee \"D\"")));
  awaitTask(storage.saveToken(QStringLiteral("tok-store-1")));
  EXPECT_EQ(awaitTask(storage.readToken()), std::optional<QString>(QStringLiteral("tok-store-1")));
  // A token that would end its header (left by another program, say) is no token.
  awaitTask(secure->write(QStringLiteral("account_token"), QStringLiteral("tok\r\nX-Injected: 1")));
  EXPECT_EQ(awaitTask(storage.readToken()), std::nullopt);

  awaitTask(storage.saveUser(std::nullopt));
  awaitTask(storage.saveToken(std::nullopt));
  // Saving nullopt removes the entry and does not leave an empty one, even where the stored token
  // was one that readToken refuses.
  EXPECT_TRUE(secure->entries().isEmpty());
  // Must come before saveLastEmail, which does write to the preferences: up to here neither the
  // token nor the record has gone there.
  EXPECT_TRUE(preferences->keys().isEmpty());

  storage.saveLastEmail(QStringLiteral("a@b.c"));
  EXPECT_EQ(storage.lastEmail(), std::optional<QString>(QStringLiteral("a@b.c")));
  EXPECT_EQ(preferences->keys(), QStringList{QStringLiteral("account_last_email")});
}

// A missing keyring or a broken preference file: nothing fails, nothing is written elsewhere, and every
// failure is logged with its key and the store's message, never with the value.
TEST_F(AccountStorageTest, FailingStoresAreLoggedAndSwallowed) {
  // Planted while the store still works, so there is an old value that the failed save and the
  // failed delete below must leave alone.
  awaitTask(secure->write(QStringLiteral("account_token"), QStringLiteral("tok-old-3Fe")));
  secure->failWith(QStringLiteral("no keyring on the bus"));
  preferences->failWith(QStringLiteral("disk full"));
  LogCapture capture;

  EXPECT_NO_THROW(awaitTask(storage.saveToken(QStringLiteral("tok-new-8Hd"))));
  EXPECT_NO_THROW(awaitTask(storage.saveToken(std::nullopt)));
  EXPECT_NO_THROW(awaitTask(storage.saveUser(AccountUser("u-1", "ann@example.org"))));
  // The old token is still in the store, but a read that fails counts as having none.
  EXPECT_EQ(awaitTask(storage.readToken()), std::nullopt);
  EXPECT_EQ(awaitTask(storage.readUser()), std::nullopt);
  // The new id cannot be stored, yet it is returned and remembered, so the second call gives the
  // same one for the rest of the run.
  const QString id = awaitTask(storage.deviceId());
  EXPECT_TRUE(kNewDeviceId.match(id).hasMatch());
  EXPECT_EQ(awaitTask(storage.deviceId()), id);
  EXPECT_NO_THROW(storage.saveLastEmail(QStringLiteral("ann@example.org")));
  EXPECT_EQ(storage.lastEmail(), std::nullopt);

  secure->stopFailing();
  // One key remains: the new token, the record and the device id were not stored, and the failed
  // delete removed nothing.
  EXPECT_EQ(secure->entries().keys(), QStringList{QStringLiteral("account_token")});
  EXPECT_EQ(secure->entries().value(QStringLiteral("account_token")), QStringLiteral("tok-old-3Fe"));

  const QString log = LogCapture::lines().join(QLatin1Char('\n'));
  for (const char* key : {"account_token", "account_user", "account_device_id", "account_last_email"}) {
    EXPECT_TRUE(log.contains(QLatin1String(key))) << key;
  }
  EXPECT_TRUE(log.contains(QStringLiteral("no keyring on the bus")));
  EXPECT_TRUE(log.contains(QStringLiteral("disk full")));
  // The device id is held to the same rule as the token and the address: its key may be logged,
  // its value may not.
  for (const QString& value : {QStringLiteral("tok-new-8Hd"), QStringLiteral("ann@example.org"), id}) {
    EXPECT_FALSE(log.contains(value));
  }
}

}  // namespace
