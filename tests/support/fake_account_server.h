#pragma once

// A loopback stand-in for the member account service. It speaks the service's protocol: one endpoint,
// "/api/index.php", the operation in the query parameter "r" (raw or percent-encoded), JSON bodies and
// the envelope {"ok", "data", "error", "message"}. It keeps members, the codes it "mailed", the
// verification tokens and the bearer tokens it issued, and answers every operation the way the service
// would. Tests add members, choose the codes and tokens it hands out, script one-off answers per
// operation (refusals, other statuses, bodies that are not JSON, delays, redirects, silence) and read
// every request it received.

#include "support/fake_http_server.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>

#include <deque>
#include <optional>

namespace test_support {

struct AccountRequest {
  QByteArray method;
  QString path;
  QString operation;             // "r", decoded
  QMap<QString, QString> query;  // every query item, decoded
  QMap<QByteArray, QByteArray> headers;  // names lower-cased
  QByteArray body;

  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
  bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
  // The body as JSON; a discarded value when it is not JSON.
  nlohmann::ordered_json json() const;
};

struct AccountMember {
  QString uuid;
  QString email;
  QString password;
  std::optional<QString> displayName;
};

class FakeAccountServer {
 public:
  static constexpr auto kPath = "/api/index.php";

  FakeAccountServer();

  // Listens on 127.0.0.1 at a free port; false when it cannot.
  bool listen();
  quint16 port() const { return server_.port(); }
  // The full endpoint address, "http://127.0.0.1:<port>/api/index.php".
  QString endpoint() const;

  void addMember(AccountMember member);
  std::optional<AccountMember> member(const QString& email) const;

  // The bearer token the next sign-in or registration hands out (later ones are generated).
  void setNextToken(QString token) { nextToken_ = std::move(token); }
  // A token the service accepts for the member with this e-mail address, as if issued earlier.
  void acceptToken(QString token, QString email) { tokens_.insert(std::move(token), std::move(email)); }
  void revokeToken(const QString& token) { tokens_.remove(token); }
  bool acceptsToken(const QString& token) const { return tokens_.contains(token); }

  // The code that send-code "mails" (default "123456") and the "resend_after" value of its reply
  // (default 60; nothing leaves the key out).
  void setCode(QString code) { code_ = std::move(code); }
  void setResendAfter(std::optional<nlohmann::ordered_json> value) { resendAfter_ = std::move(value); }

  // The answer to the next request of `operation`, instead of what the service would say. Scripted
  // answers of one operation are used in order, once each.
  void script(const QString& operation, ScriptedResponse response);

  // Answers in the envelope.
  static ScriptedResponse success(nlohmann::ordered_json data, int status = 200);
  static ScriptedResponse refusal(int status, std::optional<QString> error, std::optional<QString> message);
  static ScriptedResponse json(const nlohmann::ordered_json& body, int status = 200);

  QList<AccountRequest> requests() const;
  QList<AccountRequest> requests(const QString& operation) const;

 private:
  ScriptedResponse answer(const RecordedRequest& recorded);
  ScriptedResponse operate(const AccountRequest& request);
  nlohmann::ordered_json userJson(const AccountMember& member) const;
  std::optional<AccountMember> bearer(const AccountRequest& request) const;
  QString issueToken(const QString& email);

  FakeHttpServer server_;
  QMap<QString, AccountMember> members_;           // by e-mail address
  QMap<QString, QString> tokens_;                  // bearer token -> e-mail address
  QMap<QString, QString> codes_;                   // purpose + e-mail address -> code
  QMap<QString, QString> verifyTokens_;            // verify token -> purpose + e-mail address
  QMap<QString, std::deque<ScriptedResponse>> scripted_;
  std::optional<QString> nextToken_;
  QString code_ = QStringLiteral("123456");
  std::optional<nlohmann::ordered_json> resendAfter_ = nlohmann::ordered_json(60);
  int issued_ = 0;
};

}  // namespace test_support
