/*
 * Answers member account requests from memory: sign-in, registration, password reset, sign-out,
 * profile and deletion. The HTTP server hands each request to answer(), which uses up a scripted
 * answer for that operation if one is queued and otherwise lets operate() work on the stored
 * members, codes and tokens. Registration and password reset run in three steps that depend on
 * each other: send-code stores a code, verify-code trades it for a verify token, and the last step
 * spends that token. Sign-in and registration issue the bearer tokens that sign-out, the profile
 * and deletion then demand.
 */
#include "support/fake_account_server.h"

#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace test_support {

namespace {

using nlohmann::ordered_json;

// A missing key and a value that is not a string both give a null QString, so callers need no
// separate check for malformed fields.
QString memberTextOf(const ordered_json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

ordered_json jsonText(const QString& value) { return ordered_json(value.toStdString()); }

// The query is split before it is decoded, so `r=auth%2Flogin` and `r=auth/login` both give the
// operation "auth/login". When a name is repeated, the last value stays in the map.
AccountRequest toAccountRequest(const RecordedRequest& recorded) {
  AccountRequest request;
  request.method = recorded.method;
  request.headers = recorded.headers;
  request.body = recorded.body;
  const QUrl url = QUrl::fromEncoded(recorded.target);
  request.path = url.path();
  const QUrlQuery query(url);
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) request.query.insert(name, value);
  request.operation = request.query.value(QStringLiteral("r"));
  return request;
}

}  // namespace

// With exceptions off, a malformed body parses to a discarded value, which is not an object;
// operate() relies on this to answer 400 instead of throwing inside the server's handler.
ordered_json AccountRequest::json() const {
  return ordered_json::parse(body.cbegin(), body.cend(), nullptr, /*allow_exceptions=*/false);
}

FakeAccountServer::FakeAccountServer() {
  server_.setHandler([this](const RecordedRequest& recorded) { return answer(recorded); });
}

bool FakeAccountServer::listen() { return server_.listen(); }

QString FakeAccountServer::endpoint() const { return server_.url(QString::fromLatin1(kPath)).toString(); }

// The key is copied out before the member is moved. Adding a second member with the same e-mail
// address replaces the first.
void FakeAccountServer::addMember(AccountMember member) {
  const QString email = member.email;
  members_.insert(email, std::move(member));
}

// Hands out a copy, so changing the result does not change the stored member, and the copy
// outlives its removal.
std::optional<AccountMember> FakeAccountServer::member(const QString& email) const {
  const auto it = members_.constFind(email);
  if (it == members_.constEnd()) return std::nullopt;
  return *it;
}

void FakeAccountServer::script(const QString& operation, ScriptedResponse response) {
  scripted_[operation].push_back(std::move(response));
}

ScriptedResponse FakeAccountServer::json(const ordered_json& body, int status) {
  ScriptedResponse response;
  response.status = status;
  response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
  response.body = QByteArray::fromStdString(body.dump());
  return response;
}

ScriptedResponse FakeAccountServer::success(ordered_json data, int status) {
  ordered_json body = ordered_json::object();
  body["ok"] = true;
  body["data"] = std::move(data);
  return json(body, status);
}

ScriptedResponse FakeAccountServer::refusal(int status, std::optional<QString> error, std::optional<QString> message) {
  ordered_json body = ordered_json::object();
  body["ok"] = false;
  if (error) body["error"] = jsonText(*error);
  if (message) body["message"] = jsonText(*message);
  return json(body, status);
}

// Converted anew from the HTTP server's record at each call. The record is made before the answer
// is chosen, so scripted, refused and wrong-path requests appear too.
QList<AccountRequest> FakeAccountServer::requests() const {
  QList<AccountRequest> all;
  for (const RecordedRequest& recorded : server_.requests()) all.append(toAccountRequest(recorded));
  return all;
}

QList<AccountRequest> FakeAccountServer::requests(const QString& operation) const {
  QList<AccountRequest> matching;
  for (const AccountRequest& request : requests()) {
    if (request.operation == operation) matching.append(request);
  }
  return matching;
}

// The path is checked first, so a request to another path does not use up a scripted answer. A
// scripted answer skips operate() altogether: a scripted success for "auth/login", for example,
// issues no bearer token.
ScriptedResponse FakeAccountServer::answer(const RecordedRequest& recorded) {
  const AccountRequest request = toAccountRequest(recorded);
  if (request.path != QLatin1String(kPath)) return refusal(404, QStringLiteral("not_found"), QStringLiteral("No such page."));
  auto scripted = scripted_.find(request.operation);
  // A used-up queue stays in the map, so finding the operation is not enough; front() needs an
  // element.
  if (scripted != scripted_.end() && !scripted->empty()) {
    ScriptedResponse response = std::move(scripted->front());
    scripted->pop_front();
    return response;
  }
  return operate(request);
}

ordered_json FakeAccountServer::userJson(const AccountMember& member) const {
  ordered_json user = ordered_json::object();
  user["uuid"] = jsonText(member.uuid);
  user["email"] = jsonText(member.email);
  // A default-constructed JSON value is null, so the key is present even for a member without a
  // display name.
  user["display_name"] = member.displayName ? jsonText(*member.displayName) : ordered_json();
  return user;
}

// The scheme is matched with its exact case, and mid(7) skips the seven characters of "Bearer ". A
// known token whose e-mail address has no member also counts as not signed in.
std::optional<AccountMember> FakeAccountServer::bearer(const AccountRequest& request) const {
  const QByteArray authorization = request.header("authorization");
  if (!authorization.startsWith("Bearer ")) return std::nullopt;
  const auto email = tokens_.constFind(QString::fromUtf8(authorization.mid(7)));
  if (email == tokens_.constEnd()) return std::nullopt;
  return member(*email);
}

QString FakeAccountServer::issueToken(const QString& email) {
  // The argument of value_or is built in either case, so the counter advances even when a chosen
  // token is handed out: after one chosen token, the next is "issued-token-2".
  QString token = nextToken_.value_or(QStringLiteral("issued-token-%1").arg(++issued_));
  nextToken_.reset();
  tokens_.insert(token, email);
  return token;
}

ScriptedResponse FakeAccountServer::operate(const AccountRequest& request) {
  const QString& op = request.operation;
  const bool wantsGet = op == QLatin1String("me");
  // The method is checked before the operation is known to exist, so a GET for an unknown
  // operation gets 405 and only a POST reaches the 404 at the end.
  if (request.method != (wantsGet ? "GET" : "POST")) {
    return refusal(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed."));
  }
  // For the GET operation the body stays an empty object, so the lookups below find nothing rather
  // than needing a case of their own.
  ordered_json body = ordered_json::object();
  if (!wantsGet) {
    body = request.json();
    if (!body.is_object()) return refusal(400, QStringLiteral("invalid_json"), QStringLiteral("The body is not JSON."));
  }
  const QString email = memberTextOf(body, "email");

  if (op == QLatin1String("auth/login")) {
    const auto found = member(email);
    if (!found || found->password != memberTextOf(body, "password")) {
      return refusal(401, QStringLiteral("invalid_credentials"), QStringLiteral("Wrong e-mail address or password."));
    }
    ordered_json data = ordered_json::object();
    data["token"] = jsonText(issueToken(email));
    data["user"] = userJson(*found);
    return success(data);
  }

  if (op == QLatin1String("auth/register/send-code") || op == QLatin1String("auth/password/send-code")) {
    const bool registering = op.startsWith(QLatin1String("auth/register"));
    if (registering && members_.contains(email)) {
      return refusal(409, QStringLiteral("email_taken"), QStringLiteral("This e-mail address is already registered."));
    }
    if (!registering && !members_.contains(email)) {
      return refusal(404, QStringLiteral("no_member"), QStringLiteral("No member has this e-mail address."));
    }
    // The key joins the purpose to the address: "auth/register/send-code" gives "register:" plus
    // the e-mail address. A code for registering therefore cannot reset a password, and a repeated
    // send replaces the earlier code for the same purpose.
    codes_.insert(op.section(QLatin1Char('/'), 1, 1) + QLatin1Char(':') + email, code_);
    ordered_json data = ordered_json::object();
    if (resendAfter_) data["resend_after"] = *resendAfter_;
    return success(data);
  }

  if (op == QLatin1String("auth/register/verify-code") || op == QLatin1String("auth/password/verify-code")) {
    const QString purpose = op.section(QLatin1Char('/'), 1, 1) + QLatin1Char(':') + email;
    // The contains() check matters because value() gives a null string for an unknown purpose,
    // which would equal the null string of a request without a code. A wrong code leaves the
    // stored one in place for another try.
    if (!codes_.contains(purpose) || codes_.value(purpose) != memberTextOf(body, "code")) {
      return refusal(422, QStringLiteral("invalid_code"), QStringLiteral("The code is wrong or has expired."));
    }
    codes_.remove(purpose);
    const QString verifyToken = QStringLiteral("verify-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    verifyTokens_.insert(verifyToken, purpose);
    ordered_json data = ordered_json::object();
    data["verify_token"] = jsonText(verifyToken);
    return success(data);
  }

  if (op == QLatin1String("auth/register/complete") || op == QLatin1String("auth/password/reset")) {
    const bool registering = op.startsWith(QLatin1String("auth/register"));
    // Must spell the purpose exactly as send-code and verify-code build it from the operation
    // name, or no verify token would match.
    const QString purpose = QString::fromLatin1(registering ? "register:" : "password:") + email;
    const QString verifyToken = memberTextOf(body, "verify_token");
    // An unknown token yields a null string, which cannot equal a purpose because that has at
    // least its prefix. A token verified for another address or for the other flow fails here as
    // well.
    if (verifyTokens_.value(verifyToken) != purpose) {
      return refusal(422, QStringLiteral("invalid_verify_token"), QStringLiteral("Verify your e-mail address first."));
    }
    const QString password = memberTextOf(body, "password");
    if (password.isEmpty() || password != memberTextOf(body, "password_confirm")) {
      return refusal(422, QStringLiteral("password_mismatch"), QStringLiteral("The passwords do not match."));
    }
    // Spent only after the passwords have been accepted, so a mismatch leaves the token usable for
    // a corrected request.
    verifyTokens_.remove(verifyToken);
    if (!registering) {
      members_[email].password = password;
      return success(ordered_json::object());
    }
    // The display name is optional: when it is absent or not a string, registration still succeeds
    // and the reply carries null.
    AccountMember created{QUuid::createUuid().toString(QUuid::WithoutBraces), email, password, std::nullopt};
    const auto name = body.find("display_name");
    if (name != body.end() && name->is_string()) created.displayName = QString::fromStdString(name->get<std::string>());
    addMember(created);
    ordered_json data = ordered_json::object();
    data["token"] = jsonText(issueToken(email));
    data["user"] = userJson(created);
    return success(data);
  }

  if (op == QLatin1String("auth/logout") || op == QLatin1String("me") || op == QLatin1String("me/delete")) {
    const auto signedIn = bearer(request);
    if (!signedIn) return refusal(401, QStringLiteral("unauthorized"), QStringLiteral("Please sign in again."));
    if (op == QLatin1String("auth/logout")) {
      // Removes just the token presented; other tokens of the same member keep working.
      tokens_.remove(QString::fromUtf8(request.header("authorization").mid(7)));
      return success(ordered_json::object());
    }
    if (op == QLatin1String("me")) {
      ordered_json data = ordered_json::object();
      data["user"] = userJson(*signedIn);
      return success(data);
    }
    if (signedIn->password != memberTextOf(body, "password")) {
      return refusal(403, QStringLiteral("wrong_password"), QStringLiteral("The password is wrong."));
    }
    // `signedIn` is a copy, so its e-mail address is still there for the token sweep after the
    // member is gone.
    members_.remove(signedIn->email);
    for (auto it = tokens_.begin(); it != tokens_.end();) {
      // erase() returns the iterator after the removed entry; advancing the erased one instead
      // would be invalid.
      it = it.value() == signedIn->email ? tokens_.erase(it) : std::next(it);
    }
    return success(ordered_json::object());
  }

  return refusal(404, QStringLiteral("unknown_operation"), QStringLiteral("Unknown operation."));
}

}  // namespace test_support
