/*
 * Turns each account operation into one HTTP request and its reply into plain data or an
 * exception. The public methods build a JSON body or a query and hand it to send, which adds the
 * token, waits for the reply within the time limit, sorts out transport failures and opens the
 * envelope. Registration and password reset take three calls in order: ask for a code, trade it
 * for a verification token, then finish with that token, which the caller carries between them.
 * The service stores no result: after a sign-in the caller has to pass the token to setToken.
 */
#include "services/account/auth_service.h"

#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "services/account/account_endpoint.h"
#include "services/ai/json_format_error.h"
#include "services/net/http_client.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

using nlohmann::ordered_json;

// Replies are deleted on the next turn of the event loop, with every connection to them cut first, so no
// handler of ours runs after the request's coroutine has ended.
struct ReplyDeleter {
  void operator()(QNetworkReply* reply) const { dropReply(reply, nullptr); }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// The endpoint with its query replaced: "r" first, then the extra items in order (an extra "r" takes the
// place of the first). Names and values are percent-encoded in full, so a "+", "&" or "=" in a value
// reaches the service as itself.
QUrl requestUrl(const QString& baseUrl, const QString& operation, const QList<QPair<QString, QString>>& extra) {
  // For the operation "me" and a device_id of "a+b" the query becomes r=me&device_id=a%2Bb.
  QList<QPair<QString, QString>> items{{QStringLiteral("r"), operation}};
  for (const auto& item : extra) {
    if (item.first == QLatin1String("r")) {
      items.first().second = item.second;
    } else {
      items.append(item);
    }
  }
  QByteArray query;
  for (const auto& [name, value] : items) {
    if (!query.isEmpty()) query += '&';
    query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  QUrl url(baseUrl);
  url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
  return url;
}

// Failures of the socket, of TLS and of a proxy: the request got no (complete) HTTP reply.
bool isTransportFailure(QNetworkReply::NetworkError error) {
  // Qt numbers its errors in groups: socket and TLS errors lie below 100, proxy errors below 200,
  // and content errors start at 201. A refused connection (1) therefore counts here, while a 404
  // (203) does not, so its body is still read for the service's own error text.
  return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// The envelope's reading of one reply body.
ordered_json dataOfEnvelope(const QByteArray& bytes, int status) {
  // With exceptions off, malformed JSON gives a discarded value, which the next line turns into an
  // unreadable reply.
  const ordered_json json = ordered_json::parse(bytes.cbegin(), bytes.cend(), nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) throw AccountApiException::unreadable(status);
  const auto ok = json.find("ok");
  // Only the JSON value true means success; 1 or "true" leads to the error branch. The HTTP status
  // plays no part in this choice and is merely passed on in the exception.
  if (ok != json.end() && ok->is_boolean() && ok->get<bool>()) {
    const auto data = json.find("data");
    // Missing data becomes an empty object, so callers can search the result for a key without
    // checking its type first.
    return data != json.end() && data->is_object() ? *data : ordered_json::object();
  }
  const auto error = json.find("error");
  const auto message = json.find("message");
  // A value that is not text counts as none: neither a code nor a text to show.
  QString code = error != json.end() && error->is_string() ? QString::fromStdString(error->get<std::string>())
                                                           : QStringLiteral("error");
  QString text = message != json.end() && message->is_string()
                     ? QString::fromStdString(message->get<std::string>())
                     : l10n::tr().genericError();
  throw AccountApiException(std::move(code), std::move(text), status);
}

// JSON strings must be UTF-8, which is what toStdString yields.
ordered_json text(const QString& value) { return ordered_json(value.toStdString()); }

}  // namespace

AuthService::AuthService(std::shared_ptr<QNetworkAccessManager> client, QString baseUrl,
                         std::chrono::milliseconds timeout)
    : client_(std::move(client)), baseUrl_(std::move(baseUrl)), timeout_(timeout) {}

QString AuthService::platformName() {
#ifdef Q_OS_WIN
  return QStringLiteral("windows");
#else
  return QStringLiteral("linux");
#endif
}

// The address, the operation and the token are fixed before the first suspension, so a later
// setToken does not touch this request. The parameters are taken by value because they must live
// in the coroutine's frame. The service itself must outlive the wait for the roots, since timeout_
// is read after it.
QCoro::Task<ordered_json> AuthService::send(QByteArray method, QString operation, std::optional<ordered_json> body,
                                            QueryItems query) {
  QNetworkRequest request(requestUrl(baseUrl_, operation, query));
  // The bearer token must never follow a redirect to another origin: a 3xx is answered below as an
  // unreadable reply instead.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setRawHeader("Content-Type", "application/json");
  request.setRawHeader("Accept", "application/json");
  if (token_) request.setRawHeader("Authorization", "Bearer " + token_->toUtf8());

  // The frame holds its own reference, so the client outlives every request it started.
  const std::shared_ptr<QNetworkAccessManager> client = client_;
  auto roots = trustedRootsKnown(*client);
  co_await std::move(roots);
  // Declared after `client`, so it is destroyed first and the reply is let go while its manager
  // still exists.
  ReplyHandle reply;
  if (method == "GET") {
    reply.reset(client->get(request));
  } else {
    const std::string payload = body.value_or(ordered_json::object()).dump();
    reply.reset(client->post(request, QByteArray::fromStdString(payload)));
  }

  // The body is taken as it arrives (the client holds only a small part of it unread); a body larger
  // than the cap, announced or sent, is cut off at once.
  QByteArray bytes;
  bool tooLarge = false;
  QNetworkReply* watched = reply.get();
  // Runs on signals and once more after the end. The flag is raised before abort(), because
  // abort() can emit signals at once and a nested call must then return without reading further.
  const auto take = [watched, &bytes, &tooLarge] {
    if (tooLarge) return;
    if (announcesBodyAbove(*watched, kMaxReplyBytes) || !appendWithinCap(bytes, watched->readAll(), kMaxReplyBytes)) {
      tooLarge = true;
      watched->abort();
    }
  };
  // The headers arrive before the body, so a reply that announces too much is cut off before its
  // content is collected. The lambda refers to locals of this frame, which stay in place while the
  // coroutine is suspended.
  QObject::connect(watched, &QNetworkReply::metaDataChanged, watched, take);
  QObject::connect(watched, &QNetworkReply::readyRead, watched, take);

  // One limit covers the whole reply, not the pauses between its parts. It starts here, so the
  // wait for the roots above does not count towards it.
  auto finishing = qCoro(reply.get()).waitForFinished(timeout_);
  const bool finished = co_await std::move(finishing);
  if (!finished) {
    reply->abort();
    throw AccountApiException::timeout();
  }
  // Collects what is still unread when the reply ends; after a cut-off it does nothing.
  take();

  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const int status = statusAttribute.toInt();
  // This check has to come before the transport check: the abort leaves the reply with
  // OperationCanceledError (5), which would otherwise be reported as an unreachable service.
  if (tooLarge) throw AccountApiException::unreadable(status);
  // Without a status attribute no HTTP reply came at all. An HTTP error status passes on to the
  // envelope.
  if (!statusAttribute.isValid() || isTransportFailure(reply->error())) throw AccountApiException::unreachable();
  if (status >= 300 && status < 400) throw AccountApiException::unreadable(status);
  // Qt can report a body cut short by a closed connection as complete; the announced length tells.
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
  const bool plain = encoding.isEmpty() || encoding == "identity";
  // Qt unpacks a compressed body while the announced length counts the packed bytes, so only a
  // plain body can be compared. With 500 bytes announced and 320 received, the request counts as
  // unreachable; with no announced length, nothing is compared.
  if (plain && length.isValid() && length.toLongLong() != bytes.size()) throw AccountApiException::unreachable();
  co_return dataOfEnvelope(bytes, status);
}

// Leaves token_ as it is; the token in the returned data takes effect only through setToken.
QCoro::Task<ordered_json> AuthService::login(QString deviceId, QString email, QString password, bool remember) {
  ordered_json body = ordered_json::object();
  body["email"] = text(email);
  body["password"] = text(password);
  body["remember"] = remember;
  body["device_id"] = text(deviceId);
  body["platform"] = text(platformName());
  auto request = send("POST", QStringLiteral("auth/login"), std::move(body));
  co_return co_await std::move(request);
}

QCoro::Task<CodeSent> AuthService::sendRegisterCode(QString email) {
  auto request = sendCode(QStringLiteral("auth/register/send-code"), std::move(email));
  co_return co_await std::move(request);
}

QCoro::Task<QString> AuthService::verifyRegisterCode(QString email, QString code) {
  auto request = verifyToken(QStringLiteral("auth/register/verify-code"), std::move(email), std::move(code));
  co_return co_await std::move(request);
}

// Expects the token that verifyRegisterCode returned for the code mailed to this address. The two
// passwords are sent side by side and are not compared here.
QCoro::Task<ordered_json> AuthService::completeRegister(QString deviceId, std::optional<QString> displayName,
                                                        QString email, QString password, QString passwordConfirm,
                                                        bool remember, QString verifyToken) {
  ordered_json body = ordered_json::object();
  body["email"] = text(email);
  body["verify_token"] = text(verifyToken);
  body["password"] = text(password);
  body["password_confirm"] = text(passwordConfirm);
  // The key is sent in both cases, as null when there is no name.
  body["display_name"] = displayName ? text(*displayName) : ordered_json();
  body["remember"] = remember;
  body["device_id"] = text(deviceId);
  body["platform"] = text(platformName());
  auto request = send("POST", QStringLiteral("auth/register/complete"), std::move(body));
  co_return co_await std::move(request);
}

QCoro::Task<CodeSent> AuthService::sendResetCode(QString email) {
  auto request = sendCode(QStringLiteral("auth/password/send-code"), std::move(email));
  co_return co_await std::move(request);
}

QCoro::Task<QString> AuthService::verifyResetCode(QString email, QString code) {
  auto request = verifyToken(QStringLiteral("auth/password/verify-code"), std::move(email), std::move(code));
  co_return co_await std::move(request);
}

// Needs the token from verifyResetCode. Unlike the registration it sends no device, platform or
// remember field.
QCoro::Task<ordered_json> AuthService::resetPassword(QString email, QString password, QString passwordConfirm,
                                                     QString verifyToken) {
  ordered_json body = ordered_json::object();
  body["email"] = text(email);
  body["verify_token"] = text(verifyToken);
  body["password"] = text(password);
  body["password_confirm"] = text(passwordConfirm);
  auto request = send("POST", QStringLiteral("auth/password/reset"), std::move(body));
  co_return co_await std::move(request);
}

// The token stays set afterwards, whether the request succeeds or throws, so clearing it is up to
// the caller.
QCoro::Task<void> AuthService::logout() {
  if (!token_) co_return;
  auto request = send("POST", QStringLiteral("auth/logout"), ordered_json::object());
  co_await std::move(request);
}

// A GET carries no body here, so the device id travels in the query, where requestUrl encodes it.
QCoro::Task<ordered_json> AuthService::me(QString deviceId) {
  QueryItems query;
  query.append({QStringLiteral("device_id"), deviceId});
  auto request = send("GET", QStringLiteral("me"), std::nullopt, std::move(query));
  co_return co_await std::move(request);
}

QCoro::Task<ordered_json> AuthService::deleteAccount(QString password) {
  ordered_json body = ordered_json::object();
  body["password"] = text(password);
  // The field is sent as an explicit null.
  body["reason"] = nullptr;
  auto request = send("POST", QStringLiteral("me/delete"), std::move(body));
  co_return co_await std::move(request);
}

// A refusal throws out of send, but a successful reply without a usable waiting time still
// completes, with the default of 60 seconds.
QCoro::Task<CodeSent> AuthService::sendCode(QString operation, QString email) {
  ordered_json body = ordered_json::object();
  body["email"] = text(email);
  auto request = send("POST", std::move(operation), std::move(body));
  const ordered_json data = co_await std::move(request);
  co_return CodeSent::fromData(data);
}

// Callers must expect two kinds of exception: AccountApiException from send for a refused code or
// a failed request, and JsonFormatError when the service reports success without a token.
QCoro::Task<QString> AuthService::verifyToken(QString operation, QString email, QString code) {
  ordered_json body = ordered_json::object();
  body["email"] = text(email);
  body["code"] = text(code);
  auto request = send("POST", std::move(operation), std::move(body));
  const ordered_json data = co_await std::move(request);
  const auto token = data.find("verify_token");
  if (token == data.end() || !token->is_string()) throw JsonFormatError("verification reply: no text \"verify_token\"");
  co_return QString::fromStdString(token->get<std::string>());
}

// The address is read once, here, and AuthService has no way to change it later, so a new setting
// reaches only a newly built service.
std::shared_ptr<AuthService> createAuthService(rx::Ref& ref) {
  const QString endpoint = AccountEndpoint::load(*ref.watch(preferenceStoreProvider));
  std::shared_ptr<QNetworkAccessManager> client(createHttpClient());
  return std::make_shared<AuthService>(std::move(client), endpoint);
}

const rx::Provider<std::shared_ptr<AuthService>> authServiceProvider(
    "authServiceProvider", [](rx::Ref& ref) { return createAuthService(ref); });
