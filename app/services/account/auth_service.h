#pragma once

#include "core/rx/rx.h"
#include "services/account/account_api_exception.h"
#include "services/account/code_sent.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The client of the member account service. Every operation is one request to the service's single
// endpoint, the operation named by the query parameter "r", with a JSON body for a POST, and a JSON
// reply in the envelope {"ok", "data", "error", "message"}. Every failure to reach the service or read
// its reply, and every refusal, ends in AccountApiException with a text ready to show.
//
// Requests carry the member's bearer token while one is set, so they never follow a redirect (a 3xx is
// an unreadable reply) and a reply body over 1 MiB is refused. Nothing is retried or cached; a failure
// leaves the token as it was. Text values are sent as the callers give them, neither trimmed nor
// lower-cased. Nothing is logged: bodies, tokens and passwords never leave this class except on the wire.
class AuthService {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{20'000};
  static constexpr qint64 kMaxReplyBytes = 1024 * 1024;

  // `client` is shared with the rest of the application and not closed here. `baseUrl` is the full
  // endpoint address (AccountEndpoint). `timeout` bounds each request from sending to the last byte.
  AuthService(std::shared_ptr<QNetworkAccessManager> client, QString baseUrl,
              std::chrono::milliseconds timeout = kDefaultTimeout);

  const QString& baseUrl() const { return baseUrl_; }

  // The member's bearer token; nothing while signed out. Read when a request is built, so a request
  // already under way keeps the token it started with.
  const std::optional<QString>& token() const { return token_; }
  void setToken(std::optional<QString> token) { token_ = std::move(token); }

  // The name of the operating system this program runs on, as the service records it ("linux",
  // "windows"); the device id starts with its first letter.
  static QString platformName();

  // The reply's data (holding "token" and "user").
  QCoro::Task<nlohmann::ordered_json> login(QString deviceId, QString email, QString password, bool remember);
  QCoro::Task<CodeSent> sendRegisterCode(QString email);
  // The data's "verify_token"; JsonFormatError when it is missing or not text.
  QCoro::Task<QString> verifyRegisterCode(QString email, QString code);
  // The reply's data, shaped like the sign-in's. A display name of nothing is sent as null.
  QCoro::Task<nlohmann::ordered_json> completeRegister(QString deviceId, std::optional<QString> displayName,
                                                        QString email, QString password, QString passwordConfirm,
                                                        bool remember, QString verifyToken);
  QCoro::Task<CodeSent> sendResetCode(QString email);
  QCoro::Task<QString> verifyResetCode(QString email, QString code);
  QCoro::Task<nlohmann::ordered_json> resetPassword(QString email, QString password, QString passwordConfirm,
                                                     QString verifyToken);
  // Sends nothing at all while no token is set.
  QCoro::Task<void> logout();
  // A GET with "device_id" in the query; the reply's data holds "user".
  QCoro::Task<nlohmann::ordered_json> me(QString deviceId);
  QCoro::Task<nlohmann::ordered_json> deleteAccount(QString password);

 private:
  using QueryItems = QList<QPair<QString, QString>>;

  // One request: a GET when `method` is "GET", else a POST with `body` (an empty object when none).
  // Completes with the envelope's data (an empty object unless it is an object).
  QCoro::Task<nlohmann::ordered_json> send(QByteArray method, QString operation,
                                           std::optional<nlohmann::ordered_json> body, QueryItems query = {});
  // Asks for a code mailed to `email`; completes with what the service says about it.
  QCoro::Task<CodeSent> sendCode(QString operation, QString email);
  // Trades the mailed code for a verification token.
  QCoro::Task<QString> verifyToken(QString operation, QString email, QString code);

  std::shared_ptr<QNetworkAccessManager> client_;
  QString baseUrl_;
  std::chrono::milliseconds timeout_;
  std::optional<QString> token_;
};

// Builds the application's account client: a new HTTP client from createHttpClient and the address that
// AccountEndpoint reads from the shared preference store.
std::shared_ptr<AuthService> createAuthService(rx::Ref& ref);

// The application's one account client, kept for the whole run.
extern const rx::Provider<std::shared_ptr<AuthService>> authServiceProvider;
