// The one-time values of a browser sign-in, the authorize address, and where the sign-in may send codes
// and tokens.

#include "services/ai/chatgpt_authorize_url.h"

#include "platform/preference_keys.h"
#include "services/ai/chatgpt_oauth_settings.h"
#include "services/ai/chatgpt_pkce.h"
#include "support/in_memory_preference_store.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Unpadded base64url writes 6 bits per character, so 43 characters hold 32 random bytes (256 bits)
// and 22 hold 16 bytes (128 bits). A changed length here means changed entropy or a padding sign
// that slipped in.
TEST(ChatGptPkce, RandomValuesAreBase64UrlOfTheirLengthAndDiffer) {
  static const QRegularExpression base64Url(QStringLiteral("^[A-Za-z0-9_-]+$"));
  QSet<QString> seen;
  for (int i = 0; i < 20; ++i) {
    const QString verifier = chatgpt_pkce::codeVerifier();
    const QString state = chatgpt_pkce::state();
    EXPECT_EQ(verifier.size(), 43);
    EXPECT_EQ(state.size(), 22);
    EXPECT_TRUE(base64Url.match(verifier).hasMatch()) << verifier.toStdString();
    EXPECT_TRUE(base64Url.match(state).hasMatch()) << state.toStdString();
    seen.insert(verifier);
    seen.insert(state);
  }
  // Twenty rounds insert two values each and the set drops duplicates, so 40 entries prove that no
  // verifier or state came up twice.
  EXPECT_EQ(seen.size(), 40);
  // The argument counts bytes, not characters: one byte is 8 bits, which takes two base64url
  // characters.
  EXPECT_EQ(chatgpt_pkce::randomValue(1).size(), 2);
}

// The digest is taken over the verifier's characters as they stand, not over the bytes they decode
// to. Hashing the decoded bytes would give another challenge, and the server would then refuse the
// code.
TEST(ChatGptPkce, ChallengeIsTheS256OfTheVerifier) {
  // The example of RFC 7636, appendix B.
  EXPECT_EQ(chatgpt_pkce::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(ChatGptAuthorizeUrl, CarriesTheTenParametersInOrderAsQueryComponents) {
  const QUrl url = chatgptAuthorizeUrl(QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"),
                                       QStringLiteral("http://localhost:1455/auth/callback"),
                                       QStringLiteral("st_a-te~9"));
  // The encoded bytes are compared, not two QUrl objects, so order and escaping both count. The
  // colon and slashes of the redirect address become %3A and %2F, the blanks between scopes become
  // plus signs, and the state keeps its underscore, hyphen and tilde.
  EXPECT_EQ(url.toEncoded(),
            "https://auth.openai.com/oauth/authorize?response_type=code&client_id=app_Rt4wUqPz9JdLs2NcVh6KyBxG"
            "&redirect_uri=http%3A%2F%2Flocalhost%3A1455%2Fauth%2Fcallback&scope=openid+profile+email+offline_access"
            "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256"
            "&id_token_add_organizations=true&codex_cli_simplified_flow=true&state=st_a-te~9&originator=penwick");
}

TEST(ChatGptFormEncoding, KeepsUnreservedCharactersWritesBlanksAsPlusAndEscapesTheRest) {
  // A literal plus has to become %2B, because a bare plus reads back as a blank. The é turns into
  // its two UTF-8 bytes, %C3%A9, and a null value still writes its name and the equals sign.
  EXPECT_EQ(chatgptFormEncode({{QStringLiteral("a b"), QStringLiteral("x+y&z=1/é")},
                              {QStringLiteral("k"), QStringLiteral("Az09-._~")},
                              {QStringLiteral("empty"), QString()}}),
            "a+b=x%2By%26z%3D1%2F%C3%A9&k=Az09-._~&empty=");
}

TEST(ChatGptSignInServer, CodesAndTokensGoOnlyToHttpsOrLoopback) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // Plain http passes for loopback hosts alone: the whole 127 range, ::1 and the exact name
  // localhost. Private network addresses, an IPv4 address mapped into IPv6 and a name that merely
  // begins with localhost are refused. Https needs a host and must not carry a user name or
  // password.
  const Case cases[] = {
      {"https://auth.openai.com", true},
      {"HTTPS://auth.example:8443/prefix", true},
      {"http://127.0.0.1:8080", true},
      {"http://127.3.2.1", true},
      {"http://[::1]:9000", true},
      {"http://localhost:1455", true},
      {"http://auth.openai.com", false},
      {"http://10.0.0.5", false},
      {"http://192.168.1.2:8080", false},
      {"http://[::ffff:10.0.0.1]", false},
      {"http://localhost.example.com", false},
      {"ftp://auth.openai.com", false},
      {"file:///etc/passwd", false},
      {"https://user:pw@auth.openai.com", false},
      {"https://", false},
      {"auth.openai.com", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chatgptSignInServerAllowed(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
  }
}

TEST(ChatGptOAuthSettings, StoredValuesReplaceTheDefaultsWhenUsable) {
  const ChatGptOAuthSettings defaults = ChatGptOAuthSettings::defaults();
  EXPECT_EQ(defaults.signInServer, QUrl(QStringLiteral("https://auth.openai.com")));
  EXPECT_EQ(defaults.authClaim, QStringLiteral("https://api.openai.com/auth"));
  EXPECT_EQ(defaults.profileClaim, QStringLiteral("https://api.openai.com/profile"));
  EXPECT_EQ(defaults.clientId, QStringLiteral("app_Rt4wUqPz9JdLs2NcVh6KyBxG"));

  // With nothing stored, loading has to give the same values as defaults().
  test_support::InMemoryPreferenceStore empty;
  const ChatGptOAuthSettings unset = ChatGptOAuthSettings::load(empty);
  EXPECT_EQ(unset.signInServer, defaults.signInServer);
  EXPECT_EQ(unset.clientId, defaults.clientId);

  test_support::InMemoryPreferenceStore store;
  // Stored text is trimmed before use: this value loads as urn:auth, while the blanks stored for
  // the profile claim count as unset and leave the default in place.
  store.setString(QString::fromLatin1(preference_keys::kChatGptAuthClaim), QStringLiteral("  urn:auth \n"));
  store.setString(QString::fromLatin1(preference_keys::kChatGptProfileClaim), QStringLiteral("   "));
  store.setString(QString::fromLatin1(preference_keys::kChatGptClientId), QStringLiteral("app_other"));
  struct Case {
    const char* stored;
    const char* expected;
  };
  // A usable address is trimmed and taken over. Plain http to a remote host, a file address, text
  // that is no address and an empty string all fall back to the default server.
  const Case servers[] = {
      {"https://sign-in.example", "https://sign-in.example"},
      {" http://127.0.0.1:8080 ", "http://127.0.0.1:8080"},
      {"http://sign-in.example", "https://auth.openai.com"},
      {"file:///tmp/x", "https://auth.openai.com"},
      {"not a url at all", "https://auth.openai.com"},
      {"", "https://auth.openai.com"},
  };
  // The same store serves every round and only the server key changes, so the checks on the claims
  // and the client id show that a rejected server address does not discard the other stored
  // values.
  for (const Case& c : servers) {
    store.setString(QString::fromLatin1(preference_keys::kChatGptSignInServerUrl), QString::fromLatin1(c.stored));
    const ChatGptOAuthSettings loaded = ChatGptOAuthSettings::load(store);
    EXPECT_EQ(loaded.signInServer, QUrl(QString::fromLatin1(c.expected))) << c.stored;
    EXPECT_EQ(loaded.authClaim, QStringLiteral("urn:auth"));
    EXPECT_EQ(loaded.profileClaim, defaults.profileClaim);
    EXPECT_EQ(loaded.clientId, QStringLiteral("app_other"));
  }
}

TEST(ChatGptOAuthSettings, PathsJoinTheServerAddress) {
  ChatGptOAuthSettings settings = ChatGptOAuthSettings::defaults();
  EXPECT_EQ(settings.urlOf(QStringLiteral("/oauth/token")), QUrl(QStringLiteral("https://auth.openai.com/oauth/token")));
  // The base has both a path and a trailing slash. Joining must keep /base and write a single
  // slash before codex; resolving the path as an absolute reference would drop /base.
  settings.signInServer = QUrl(QStringLiteral("http://127.0.0.1:8080/base/"));
  EXPECT_EQ(settings.urlOf(QStringLiteral("/codex/device")), QUrl(QStringLiteral("http://127.0.0.1:8080/base/codex/device")));
}

}  // namespace
