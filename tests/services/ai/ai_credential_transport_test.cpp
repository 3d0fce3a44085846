// Where an API key or token may be sent: a rule of the address and of what its host resolves to. No
// request is made here; the public addresses only appear as values.

#include "l10n/l10n.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/ai_credential_transport.h"
#include "support/await.h"

#include <gtest/gtest.h>

using test_support::awaitTask;

namespace {

// Two tables drive two functions. The first hands credentialTransportAllowed a URL together with a
// ready list of addresses, so the rule is tested without any name lookup. The second runs
// ensureCredentialTransport, which gets only the URL and the secret and reports a refusal by
// throwing. Where the host is a literal address, the row repeats it as the resolved one, parsed
// from text by this helper.
QList<QHostAddress> addresses(std::initializer_list<const char*> texts) {
  QList<QHostAddress> list;
  for (const char* text : texts) list.append(QHostAddress(QString::fromLatin1(text)));
  return list;
}

TEST(CredentialTransport, HttpsAnywhereHttpOnlyToLocalAddresses) {
  struct Case {
    const char* url;
    QList<QHostAddress> resolved;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://api.openai.com/v1", {}, true},
      {"https://203.0.113.7:8443/v1", addresses({"203.0.113.7"}), true},
      {"HTTPS://api.anthropic.com", {}, true},
      {"http://127.0.0.1:11434/v1", addresses({"127.0.0.1"}), true},
      {"http://127.8.9.10/v1", addresses({"127.8.9.10"}), true},
      {"http://[::1]:8080/v1", addresses({"::1"}), true},
      {"http://localhost:8080/v1", addresses({"127.0.0.1", "::1"}), true},
      {"http://10.0.0.5/v1", addresses({"10.0.0.5"}), true},
      {"http://172.16.0.1/v1", addresses({"172.16.0.1"}), true},
      {"http://172.31.255.254/v1", addresses({"172.31.255.254"}), true},
      {"http://192.168.1.20/v1", addresses({"192.168.1.20"}), true},
      {"http://[fc00::1]/v1", addresses({"fc00::1"}), true},
      {"http://[fd12:3456::9]/v1", addresses({"fd12:3456::9"}), true},
      {"http://[::ffff:10.1.1.1]/v1", addresses({"::ffff:10.1.1.1"}), true},
      {"http://nas.home/v1", addresses({"192.168.1.2", "fd00::2"}), true},
      {"http://93.184.216.34/v1", addresses({"93.184.216.34"}), false},
      {"http://[2606:4700::1111]/v1", addresses({"2606:4700::1111"}), false},
      {"http://[::ffff:93.184.216.34]/v1", addresses({"::ffff:93.184.216.34"}), false},
      {"http://172.15.255.255/v1", addresses({"172.15.255.255"}), false},
      {"http://172.32.0.1/v1", addresses({"172.32.0.1"}), false},
      {"http://192.169.0.1/v1", addresses({"192.169.0.1"}), false},
      {"http://11.0.0.1/v1", addresses({"11.0.0.1"}), false},
      {"http://[fe80::1]/v1", addresses({"fe80::1"}), false},
      {"http://[fe00::1]/v1", addresses({"fe00::1"}), false},
      {"http://0.0.0.0/v1", addresses({"0.0.0.0"}), false},
      {"http://home.example/v1", addresses({"192.168.1.2", "93.184.216.34"}), false},  // one public address
      {"http://unknown.invalid/v1", {}, false},                                            // nothing resolved
      {"ftp://127.0.0.1/v1", addresses({"127.0.0.1"}), false},
      {"ws://127.0.0.1/v1", addresses({"127.0.0.1"}), false},
      // A user name or password is a credential of its own, wherever it would go.
      {"http://user:pw@127.0.0.1:11434/v1", addresses({"127.0.0.1"}), false},
      {"http://user@192.168.1.20/v1", addresses({"192.168.1.20"}), false},
      {"https://user:pw@api.example.com/v1", {}, false},
      {"https://:pw@api.example.com/v1", {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(credentialTransportAllowed(QUrl(QString::fromLatin1(c.url)), c.resolved), c.allowed) << c.url;
  }
}

TEST(CredentialTransport, TheCheckResolvesHostsAndLetsEmptySecretsGoAnywhere) {
  struct Case {
    const char* url;
    const char* secret;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"http://93.184.216.34/v1", "", true},  // nothing secret to protect
      {"http://93.184.216.34/v1", "sk-1", false},
      {"http://127.0.0.1:9/v1", "sk-1", true},
      {"http://[::1]:9/v1", "sk-1", true},
      {"http://localhost:9/v1", "sk-1", true},  // resolved through the system's host table
      {"http://192.168.0.10/v1", "sk-1", true},
      {"https://api.example.com/v1", "sk-1", true},
      {"http://user:pw@127.0.0.1:9/v1", "", false},  // the address itself carries a secret
      {"https://user:pw@api.example.com/v1", "sk-1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Creating the task outside the try block is enough, because a QCoro task keeps its exception
    // and rethrows it where it is awaited.
    auto check = ensureCredentialTransport(QUrl(QString::fromLatin1(c.url)), QString::fromLatin1(c.secret));
    if (c.allowed) {
      EXPECT_NO_THROW(awaitTask(std::move(check)));
      continue;
    }
    try {
      awaitTask(std::move(check));
      // Records the failure without leaving the loop, so the remaining rows still run.
      ADD_FAILURE() << "allowed";
    } catch (const AiChatException& error) {
      EXPECT_EQ(error.message(), l10n::tr().enterValidApiUrlFirst());
      // The refusal must not repeat the key it was given, since its text may be displayed or
      // logged.
      EXPECT_FALSE(error.message().contains(QStringLiteral("sk-1")));
    }
  }
}

}  // namespace
