// The ChatGPT session record (stored JSON, expiry, label), the identity read from token claims, and the
// session made from a token reply.

#include "services/ai/chatgpt_session.h"

#include "l10n/l10n.h"
#include "services/ai/chatgpt_auth_exception.h"
#include "services/ai/chatgpt_identity.h"
#include "services/ai/chatgpt_test_tokens.h"
#include "services/ai/json_format_error.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using nlohmann::ordered_json;

namespace {

using chatgpt_test::claims;
using chatgpt_test::jwt;

// Arguments run access token, refresh token, expiry in epoch milliseconds, account id, e-mail,
// plan. The five texts all differ, so two swapped members would show up both in the dumped JSON
// and in the equality check.
const ChatGptSession kSession(QStringLiteral("at-1"), QStringLiteral("rt-1"), 1'700'000'360'000, QStringLiteral("acc-1"),
                              QStringLiteral("a@b"), QStringLiteral("plus"));

// ordered_json writes its keys in insertion order, so comparing the dumped text pins the order of
// the stored keys as well as their names and values. Reordering the members in toJson breaks this
// test even though fromJson would read the result just as well.
TEST(ChatGptSessionJson, RoundTripKeepsTheSixMembersInOrder) {
  const ordered_json json = kSession.toJson();
  EXPECT_EQ(json.dump(),
            R"({"accessToken":"at-1","refreshToken":"rt-1","expiresAtMs":1700000360000,"accountId":"acc-1",)"
            R"("email":"a@b","planType":"plus"})");
  // Reading back from the dumped text rather than from the object itself also checks that the
  // millisecond expiry survives being printed and parsed as a JSON number.
  EXPECT_EQ(ChatGptSession::fromJson(ordered_json::parse(json.dump())), kSession);
}

// Reading is lenient about absence only: a missing or null member leaves an empty text or an
// expiry of 0, the same as a default-constructed session. A present value of the wrong type is
// refused in the next test.
TEST(ChatGptSessionJson, ReadsMissingAndNullMembersAsEmptyAndDropsFractions) {
  struct Case {
    const char* name;
    const char* json;
    ChatGptSession expected;
  };
  // The fractions are chosen to tell truncation from its neighbours. Rounding 1700000000999.9
  // would give 1700000001000 instead of 1700000000999, and flooring -1.5 would give -2 instead of
  // -1.
  const Case cases[] = {
      {"empty object", "{}", ChatGptSession()},
      {"nulls", R"({"accessToken":null,"expiresAtMs":null,"email":null})", ChatGptSession()},
      {"fraction dropped", R"({"accessToken":"a","expiresAtMs":1700000000999.9})",
       ChatGptSession(QStringLiteral("a"), {}, 1'700'000'000'999, {}, {}, {})},
      {"negative fraction toward zero", R"({"expiresAtMs":-1.5})", ChatGptSession({}, {}, -1, {}, {}, {})},
      {"unknown members ignored", R"({"accountId":"x","extra":[1]})", ChatGptSession({}, {}, 0, QStringLiteral("x"), {}, {})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChatGptSession::fromJson(ordered_json::parse(c.json)), c.expected) << c.name;
  }
}

// A null at the top level is refused although a null member is accepted, and so is an array that
// merely wraps a valid session object. Numbers are not converted to text, nor text or booleans to
// numbers.
TEST(ChatGptSessionJson, RefusesNonObjectsAndMembersOfAnotherType) {
  const char* invalid[] = {
      R"({"expiresAtMs":"1700000000000"})",  // a number written as text
      R"({"accessToken":12})",
      R"({"email":{"a":1}})",
      R"({"expiresAtMs":true})",
      R"("a session")",
      R"([{"accessToken":"a"}])",
      "null",
  };
  for (const char* json : invalid) {
    // These texts are all valid JSON, so parse succeeds and the expected JsonFormatError has to
    // come from fromJson.
    EXPECT_THROW(ChatGptSession::fromJson(ordered_json::parse(json)), JsonFormatError) << json;
  }
}

// The three values are tested one at a time, first left empty and then given a control character,
// while the other two stay valid. A failing line therefore points at the value whose check broke.
// The expiry of 1 lies just after the epoch, yet the last expectation still holds, so an old
// expiry does not make a session unusable.
TEST(ChatGptSession, UsableOnlyWithAccessTokenRefreshTokenAndAccountThatFitInAHeader) {
  EXPECT_TRUE(kSession.isUsable());
  EXPECT_FALSE(ChatGptSession({}, QStringLiteral("r"), 1, QStringLiteral("a"), {}, {}).isUsable());
  EXPECT_FALSE(ChatGptSession(QStringLiteral("t"), {}, 1, QStringLiteral("a"), {}, {}).isUsable());
  EXPECT_FALSE(ChatGptSession(QStringLiteral("t"), QStringLiteral("r"), 1, {}, {}, {}).isUsable());
  EXPECT_FALSE(ChatGptSession(QStringLiteral("t\r\nX: 1"), QStringLiteral("r"), 1, QStringLiteral("a"), {}, {}).isUsable());
  // DEL (0x7f) lies outside the control range below 0x20, so a check for characters under the
  // space alone would let this one through.
  EXPECT_FALSE(ChatGptSession(QStringLiteral("t"), QStringLiteral("r\x7f"), 1, QStringLiteral("a"), {}, {}).isUsable());
  EXPECT_FALSE(ChatGptSession(QStringLiteral("t"), QStringLiteral("r"), 1, QStringLiteral("a\n"), {}, {}).isUsable());
  // The e-mail address and the plan are shown, never sent.
  EXPECT_TRUE(ChatGptSession(QStringLiteral("t"), QStringLiteral("r"), 1, QStringLiteral("a"), QStringLiteral("m\n"),
                             QStringLiteral("p\t"))
                  .isUsable());
}

// The limit is inclusive: a session with 60,000 ms left needs a refresh, one with 60,001 ms left
// does not. Expiry times in the past count as needing one too.
TEST(ChatGptSession, NeedsRefreshWithinSixtySecondsOfExpiry) {
  test_support::FakeClock clock;
  // The cases are offsets from this single reading and two of them differ by only 1 ms, so the
  // clock has to show the same time when needsRefresh reads it.
  const qint64 now = clock.epochMs();
  struct Case {
    const char* name;
    qint64 expiresAtMs;
    bool needsRefresh;
  };
  const Case cases[] = {
      {"expired an hour ago", now - 3'600'000, true},
      {"expires now", now, true},
      {"expires in exactly 60 s", now + 60'000, true},
      {"expires in 60.001 s", now + 60'001, false},
      {"expires in an hour", now + 3'600'000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChatGptSession({}, {}, c.expiresAtMs, {}, {}, {}).needsRefresh(clock), c.needsRefresh) << c.name;
  }
}

// The plan's first letter is raised for display, so "plus" becomes "Plus" while "Pro" stays as it
// is. The brackets around the plan are the full-width ones, and they appear only when an e-mail
// address precedes the plan. With nothing to show the label is empty.
TEST(ChatGptSession, AccountLabelPrefersMailWithPlanThenMailThenPlanThenAccount) {
  struct Case {
    QString email;
    QString plan;
    QString accountId;
    QString label;
  };
  const Case cases[] = {
      {QStringLiteral("a@b"), QStringLiteral("plus"), QStringLiteral("acc"), QStringLiteral("a@b（Plus）")},
      {QStringLiteral("a@b"), QStringLiteral("Pro"), QStringLiteral("acc"), QStringLiteral("a@b（Pro）")},
      {QStringLiteral("a@b"), {}, QStringLiteral("acc"), QStringLiteral("a@b")},
      {{}, QStringLiteral("team"), QStringLiteral("acc"), QStringLiteral("Team")},
      {{}, {}, QStringLiteral("acc"), QStringLiteral("acc")},
      {{}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    // The cases have no name here, so the expected label identifies the one that failed; for the
    // last case that is an empty text.
    EXPECT_EQ(ChatGptSession({}, {}, 0, c.accountId, c.email, c.plan).accountLabel(), c.label) << c.label.toStdString();
  }
}

TEST(ChatGptIdentity, ReadsAccountPlanAndMailFromTheClaims) {
  ordered_json payloadMail = claims("acc-2", "pro");
  // claims gets no address for this token, so the e-mail can only come from this top-level claim.
  payloadMail["email"] = "top@level";
  ordered_json profileNotObject = claims("acc-3", "free");
  // Replacing the profile object with a text must cost only the e-mail; the account and the plan
  // are still read from the auth claim.
  profileNotObject["https://api.openai.com/profile"] = "x@y";
  ordered_json authNotObject = ordered_json::object();
  // The reverse case: an unusable auth claim leaves the account and the plan empty but does not
  // stop the top-level e-mail from being read.
  authNotObject["https://api.openai.com/auth"] = ordered_json::array({1});
  authNotObject["email"] = "only@mail";
  ordered_json numericAccount = ordered_json::object();
  // A numeric account id is turned into its text, 42 into "42". This is looser than the stored
  // session, where a number in a text member is refused.
  numericAccount["https://api.openai.com/auth"] = {{"chatgpt_account_id", 42}};

  struct Case {
    const char* name;
    QString token;
    ChatGptIdentity expected;
  };
  const QByteArray arrayPayload = chatgpt_test::base64Url("[1,2]");
  // The byte 0xe9 opens a multi-byte sequence in UTF-8, but a plain quote follows it, so the
  // decoded payload is not valid UTF-8.
  const QByteArray latin1Payload = chatgpt_test::base64Url("{\"email\":\"\xe9\"}");
  // A malformed token gives an empty identity, not an exception, which the loop below would not
  // catch. The token must have exactly three parts: section keeps parts 0 and 1 and so drops the
  // third, while the appended ".x" adds a fourth.
  const Case cases[] = {
      {"all claims", jwt(claims("acc-1", "plus", "a@b")),
       {QStringLiteral("acc-1"), QStringLiteral("a@b"), QStringLiteral("plus")}},
      {"mail from the payload", jwt(payloadMail), {QStringLiteral("acc-2"), QStringLiteral("top@level"), QStringLiteral("pro")}},
      {"profile claim not an object", jwt(profileNotObject), {QStringLiteral("acc-3"), {}, QStringLiteral("free")}},
      {"auth claim not an object", jwt(authNotObject), {{}, QStringLiteral("only@mail"), {}}},
      {"number in its text form", jwt(numericAccount), {QStringLiteral("42"), {}, {}}},
      {"two parts", jwt(claims("acc-1")).section(QLatin1Char('.'), 0, 1), {}},
      {"four parts", jwt(claims("acc-1")) + QStringLiteral(".x"), {}},
      {"payload not base64", QStringLiteral("e30.!!!*.sig"), {}},
      {"payload not JSON", QStringLiteral("e30.") + QString::fromLatin1(chatgpt_test::base64Url("not json")) + ".s", {}},
      {"payload not an object", QStringLiteral("e30.") + QString::fromLatin1(arrayPayload) + QStringLiteral(".s"), {}},
      {"payload not UTF-8", QStringLiteral("e30.") + QString::fromLatin1(latin1Payload) + QStringLiteral(".s"), {}},
      {"empty", QString(), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeChatGptIdentity(c.token), c.expected) << c.name;
  }
}

TEST(ChatGptIdentity, ClaimNamesComeFromTheSettings) {
  ChatGptOAuthSettings settings = ChatGptOAuthSettings::defaults();
  // Only the auth claim's name changes; the other settings keep their defaults.
  settings.authClaim = QStringLiteral("urn:auth");
  ordered_json payload = ordered_json::object();
  payload["urn:auth"] = {{"chatgpt_account_id", "acc-9"}};
  EXPECT_EQ(decodeChatGptIdentity(jwt(payload), settings).accountId, QStringLiteral("acc-9"));
  // The same token read with the default settings yields no account, which shows that the first
  // result came from the configured name and not from a search through the claims.
  EXPECT_EQ(decodeChatGptIdentity(jwt(payload)).accountId, QString());
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own clock.
class ChatGptTokenReplyTest : public ::testing::Test {
 protected:
  test_support::FakeClock clock;
};

TEST_F(ChatGptTokenReplyTest, BuildsTheSessionWithItsExpiryAndIdentity) {
  const QString access = jwt(claims("acc-1", "plus", "a@b"));
  ordered_json reply = {{"access_token", access.toStdString()}, {"refresh_token", "rt"}, {"expires_in", 120}};
  const ChatGptSession session = ChatGptSession::fromTokenResponse(reply, clock);
  // expires_in counts seconds while the session holds milliseconds: 120 becomes 120,000 added to
  // the clock's current time.
  EXPECT_EQ(session, ChatGptSession(access, QStringLiteral("rt"), clock.epochMs() + 120'000, QStringLiteral("acc-1"),
                                    QStringLiteral("a@b"), QStringLiteral("plus")));

  // Without expires_in the token is taken to last an hour, 3,600 s.
  reply.erase("expires_in");
  EXPECT_EQ(ChatGptSession::fromTokenResponse(reply, clock).expiresAtMs(), clock.epochMs() + 3'600'000);
  // The fraction is dropped while the value is still in seconds, so 90.7 gives 90,000 ms and not
  // 90,700.
  reply["expires_in"] = 90.7;
  EXPECT_EQ(ChatGptSession::fromTokenResponse(reply, clock).expiresAtMs(), clock.epochMs() + 90'000);
}

// The fallback works per field, not per token. The access token here carries only a plan, so the
// account and the e-mail come from the id token, while its "free" plan is not used.
TEST_F(ChatGptTokenReplyTest, EachIdentityFieldFallsBackToTheIdToken) {
  ordered_json accessClaims = ordered_json::object();
  accessClaims["https://api.openai.com/auth"] = {{"chatgpt_plan_type", "pro"}};
  const ordered_json reply = {{"access_token", jwt(accessClaims).toStdString()},
                              {"refresh_token", "rt"},
                              {"id_token", jwt(claims("acc-id", "free", "id@mail")).toStdString()}};
  const ChatGptSession session = ChatGptSession::fromTokenResponse(reply, clock);
  EXPECT_EQ(session.accountId(), QStringLiteral("acc-id"));
  EXPECT_EQ(session.email(), QStringLiteral("id@mail"));
  EXPECT_EQ(session.planType(), QStringLiteral("pro"));  // the access token's own value wins
}

TEST_F(ChatGptTokenReplyTest, MissingOrUnsendableTokensOrAccountFail) {
  const std::string access = jwt(claims("acc-1")).toStdString();
  // A well-formed token with no claims at all, so a failure built on it comes from the missing
  // account and not from an unreadable token.
  const std::string noAccount = jwt(ordered_json::object()).toStdString();
  struct Case {
    const char* name;
    ordered_json reply;
    QString message;
  };
  // Absent, empty and non-text tokens share the missing-fields message, while a token that is
  // present but holds a control character gets the invalid one. An account id with a line break is
  // reported as not found, whichever token it came from. An id token that is not text counts as
  // absent.
  const Case cases[] = {
      {"no access token", {{"refresh_token", "rt"}}, l10n::tr().chatgptTokenMissingFields()},
      {"no refresh token", {{"access_token", access}}, l10n::tr().chatgptTokenMissingFields()},
      {"empty refresh token", {{"access_token", access}, {"refresh_token", ""}}, l10n::tr().chatgptTokenMissingFields()},
      {"refresh token not text", {{"access_token", access}, {"refresh_token", 5}}, l10n::tr().chatgptTokenMissingFields()},
      {"no account anywhere", {{"access_token", noAccount}, {"refresh_token", "rt"}}, l10n::tr().chatgptAccountNotFound()},
      {"id token not text", {{"access_token", noAccount}, {"refresh_token", "rt"}, {"id_token", 1}},
       l10n::tr().chatgptAccountNotFound()},
      {"access token with a line break", {{"access_token", access + "\r\nX-Injected: 1"}, {"refresh_token", "rt"}},
       l10n::tr().chatgptTokenInvalid()},
      {"refresh token with a control", {{"access_token", access}, {"refresh_token", "rt\x01"}},
       l10n::tr().chatgptTokenInvalid()},
      {"account claim with a line break",
       {{"access_token", jwt(claims("acc-1\r\nX-Injected: 1")).toStdString()}, {"refresh_token", "rt"}},
       l10n::tr().chatgptAccountNotFound()},
      {"id token's account claim with a line feed",
       {{"access_token", noAccount}, {"refresh_token", "rt"}, {"id_token", jwt(claims("acc\n")).toStdString()}},
       l10n::tr().chatgptAccountNotFound()},
  };
  for (const Case& c : cases) {
    // A try block is used instead of EXPECT_THROW because the message and the dead flag of the
    // caught exception are checked as well.
    try {
      ChatGptSession::fromTokenResponse(c.reply, clock);
      // Reached only when no exception was thrown. ADD_FAILURE is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const ChatGptAuthException& error) {
      EXPECT_EQ(error.message(), c.message) << c.name;
      EXPECT_FALSE(error.dead()) << c.name;
    }
  }
}

}  // namespace
