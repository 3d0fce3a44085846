#include "services/ai/chatgpt_oauth_client.h"

#include "l10n/l10n.h"
#include "services/ai/ai_http_exchange.h"
#include "services/ai/ai_request_error.h"
#include "services/ai/chatgpt_auth_exception.h"
#include "services/ai/chatgpt_authorize_url.h"
#include "services/ai/chatgpt_callback_server.h"
#include "services/ai/chatgpt_pkce.h"
#include "services/ai/chatgpt_sign_in_cancelled.h"
#include "services/ai/json_reading.h"

#include <QFuture>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QTimer>

#include <QCoroFuture>

#include <nlohmann/json.hpp>

#include <exception>

using nlohmann::ordered_json;

namespace {

// The wait of a browser sign-in for its callback: ends once, with the first outcome, with nothing when
// the limit passes, or cancelled. An outcome may come before the limit is started (the browser may return
// before openUrl completes), and so may a cancel.
class CallbackWait {
 public:
  CallbackWait() {
    promise_.start();
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { finish(std::nullopt); });
  }

  void startLimit(std::chrono::milliseconds limit) {
    if (!finished_) timer_.start(limit);
  }

  void finish(std::optional<ChatGptCallbackServer::Outcome> outcome) {
    if (finished_) return;
    finished_ = true;
    timer_.stop();
    promise_.addResult(std::move(outcome));
    promise_.finish();
  }

  // Ends a wait that has not ended yet as cancelled; an ended one stays as it ended.
  void cancel() {
    if (finished_) return;
    cancelled_ = true;
    finish(std::nullopt);
  }

  bool cancelled() const { return cancelled_; }

  QFuture<std::optional<ChatGptCallbackServer::Outcome>> future() { return promise_.future(); }

 private:
  QPromise<std::optional<ChatGptCallbackServer::Outcome>> promise_;
  QTimer timer_;
  bool finished_ = false;
  bool cancelled_ = false;
};

}  // namespace

struct ChatGptOAuthClient::State {
  std::shared_ptr<QNetworkAccessManager> http;
  quint16 port = kLoopbackPort;
  ChatGptOAuthOptions options;
  // The loopback server of the browser sign-in that is waiting, if any, and that sign-in's wait.
  std::shared_ptr<ChatGptCallbackServer> server;
  std::shared_ptr<CallbackWait> wait;
};

namespace {

using State = ChatGptOAuthClient::State;
using Outcome = ChatGptCallbackServer::Outcome;

// The sign-in server's answers are small JSON objects; anything larger is not one of them.
constexpr qint64 kMaxReplyBytes = 1 << 20;

bool isSuccess(int status) { return status >= 200 && status <= 299; }

QString redirectUriOf(const State& state) {
  return QStringLiteral("http://localhost:%1/auth/callback").arg(state.port);
}

// One POST to a path of the sign-in server, answer included within the request limit. Redirects are not
// followed (a 3xx is an answer like any other status), so nothing in the body reaches another server.
QCoro::Task<AiHttpResponse> post(std::shared_ptr<State> state, QString path, QByteArray contentType, QByteArray body) {
  AiHttpRequest request;
  request.url = state->options.settings.urlOf(path);
  if (!chatgptSignInServerAllowed(request.url)) {
    throw AiRequestError("the ChatGPT sign-in server must be an https address");
  }
  request.headers.append(qMakePair(QByteArray("Content-Type"), std::move(contentType)));
  request.body = std::move(body);
  AiHttpLimits limits;
  limits.total = state->options.requestTimeout;
  limits.maxBodyBytes = kMaxReplyBytes;
  auto exchanging = exchangeAiHttp(state->http, std::move(request), limits);
  co_return co_await std::move(exchanging);
}

QCoro::Task<AiHttpResponse> postJson(std::shared_ptr<State> state, QString path, ordered_json body) {
  auto posting = post(std::move(state), std::move(path), "application/json", QByteArray::fromStdString(body.dump()));
  co_return co_await std::move(posting);
}

// The body as JSON; nullopt when it is not JSON at all.
std::optional<ordered_json> parseJson(const QByteArray& body) {
  try {
    return ordered_json::parse(body.constData(), body.constData() + body.size());
  } catch (const ordered_json::exception&) {
    return std::nullopt;
  }
}

// The text form of a member; "" when it is missing or null.
QString memberText(const ordered_json& object, const char* key) {
  const ordered_json* value = json_reading::member(object, key);
  if (value == nullptr || value->is_null()) return {};
  return json_reading::textForm(*value);
}

// The longest "error" and "error_description" quoted from a refusal, in UTF-16 code units.
constexpr qsizetype kMaxErrorCodeLength = 64;
constexpr qsizetype kMaxErrorDescriptionLength = 300;

// A text member of a refusal, fit for a one-line message: white space (control characters included) runs
// become one blank, the ends are trimmed, and a text longer than `limit` is cut (never inside a surrogate
// pair) and ends in "…". "" when the member is missing or not text.
QString refusalText(const ordered_json& reply, const char* key, qsizetype limit) {
  const ordered_json* value = json_reading::member(reply, key);
  if (value == nullptr || !value->is_string()) return {};
  QString text = QString::fromStdString(value->get_ref<const std::string&>());
  for (QChar& c : text) {
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
  }
  text = text.simplified();
  if (text.size() > limit) {
    qsizetype cut = limit;
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    text = text.left(cut) + QChar(0x2026);
  }
  return text;
}

// The reason a token request was refused as the sign-in server gave it (OAuth 2's error answer: "error"
// and "error_description", text members of a JSON object), "" when it gave none. Only these two members
// are read: nothing else of the answer, which may hold a token, reaches a message.
QString refusalReason(const AiHttpResponse& answer) {
  const std::optional<ordered_json> reply = parseJson(answer.body);
  if (!reply || !reply->is_object()) return {};
  const QString error = refusalText(*reply, "error", kMaxErrorCodeLength);
  const QString description = refusalText(*reply, "error_description", kMaxErrorDescriptionLength);
  if (error.isEmpty() || description.isEmpty()) return error + description;
  return error + QStringLiteral(": ") + description;
}

// A refused request's failure message, followed by the server's reason when it gave one.
QString refusalMessage(const QString& failure, const AiHttpResponse& answer) {
  const QString reason = refusalReason(answer);
  return reason.isEmpty() ? failure : l10n::tr().chatgptServerRefusal(failure, reason);
}

QString tokenRefusalMessage(const AiHttpResponse& answer) {
  return refusalMessage(l10n::tr().chatgptTokenExchangeFailed(QString::number(answer.status)), answer);
}

// The token endpoint's answer as a session: a refusal (a status outside 200 to 299) or a reply without
// tokens or account is a ChatGptAuthException; a reply that is not JSON at all an AiRequestError, whose
// text quotes nothing of it (a cut-off answer may hold part of a token).
ChatGptSession sessionFromTokenAnswer(const AiHttpResponse& answer, const State& state) {
  if (!isSuccess(answer.status)) throw ChatGptAuthException(tokenRefusalMessage(answer));
  const std::optional<ordered_json> reply = parseJson(answer.body);
  if (!reply) throw AiRequestError("the ChatGPT token answer is not JSON");
  if (!reply->is_object()) throw ChatGptAuthException(l10n::tr().chatgptTokenInvalid());
  return ChatGptSession::fromTokenResponse(*reply, *state.options.clock, state.options.settings);
}

QCoro::Task<AiHttpResponse> postTokenRequest(std::shared_ptr<State> state, QList<QPair<QString, QString>> fields) {
  auto posting = post(std::move(state), QStringLiteral("/oauth/token"),
                      "application/x-www-form-urlencoded; charset=utf-8", chatgptFormEncode(fields));
  co_return co_await std::move(posting);
}

// Redeems an authorization code at the token endpoint.
QCoro::Task<ChatGptSession> redeemCode(std::shared_ptr<State> state, QString code, QString redirectUri,
                                       QString verifier) {
  const QList<QPair<QString, QString>> fields = {
      {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
      {QStringLiteral("code"), code},
      {QStringLiteral("redirect_uri"), redirectUri},
      {QStringLiteral("client_id"), state->options.settings.clientId},
      {QStringLiteral("code_verifier"), verifier},
  };
  auto posting = postTokenRequest(state, fields);
  const AiHttpResponse answer = co_await std::move(posting);
  co_return sessionFromTokenAnswer(answer, *state);
}

// Closes a sign-in's own loopback server on every way out of it and stops its wait, and forgets both
// when they are still the ones kept for cancelLogin (a later sign-in may hold the port by then).
struct ServerGuard {
  std::shared_ptr<State> state;
  std::shared_ptr<ChatGptCallbackServer> server;
  std::shared_ptr<CallbackWait> wait;

  ~ServerGuard() {
    if (state->server == server) state->server.reset();
    if (state->wait == wait) state->wait.reset();
    wait->finish(std::nullopt);
    server->close();
  }
};

QCoro::Task<ChatGptSession> loginBrowserIn(std::shared_ptr<State> state, ChatGptOAuthClient::OpenUrl openUrl) {
  const QString verifier = chatgpt_pkce::codeVerifier();
  const QString expectedState = chatgpt_pkce::state();
  const QString redirectUri = redirectUriOf(*state);
  const QUrl authorizeUrl =
      chatgptAuthorizeUrl(chatgpt_pkce::codeChallenge(verifier), redirectUri, expectedState, state->options.settings);

  auto wait = std::make_shared<CallbackWait>();
  const std::weak_ptr<CallbackWait> waitRef = wait;
  auto server = std::make_shared<ChatGptCallbackServer>(
      expectedState,
      [waitRef](Outcome outcome) {
        if (const auto waiting = waitRef.lock()) waiting->finish(std::move(outcome));
      },
      state->options.callbackHeadTimeout);
  server->listen(state->port);
  state->server = server;
  state->wait = wait;
  const ServerGuard guard{state, server, wait};

  // A cancel while the browser is being opened ends the sign-in once the opener returns, also when the
  // opener failed meanwhile.
  std::exception_ptr openFailure;
  try {
    auto opening = openUrl(authorizeUrl);
    co_await std::move(opening);
  } catch (...) {
    openFailure = std::current_exception();
  }
  if (wait->cancelled()) throw ChatGptSignInCancelled();
  if (openFailure) std::rethrow_exception(openFailure);

  wait->startLimit(state->options.callbackTimeout);
  QFuture<std::optional<Outcome>> waiting = wait->future();
  const std::optional<Outcome> outcome = co_await waiting;
  if (wait->cancelled()) throw ChatGptSignInCancelled();
  if (!outcome) throw ChatGptAuthException(l10n::tr().loginTimeout());
  if (outcome->failure) throw ChatGptAuthException(*outcome->failure);

  // The browser's page waits for the outcome, so it can say whether the sign-in worked and why not.
  std::optional<ChatGptSession> session;
  std::exception_ptr failure;
  QString failureText;
  try {
    auto redeeming = redeemCode(state, outcome->code, redirectUri, verifier);
    session = co_await std::move(redeeming);
  } catch (const AppError& error) {
    failure = std::current_exception();
    failureText = error.message();
  } catch (const std::exception& error) {
    failure = std::current_exception();
    failureText = QString::fromUtf8(error.what());
  }
  server->answerCode(failure ? std::optional<QString>(failureText) : std::nullopt);
  if (failure) std::rethrow_exception(failure);
  co_return *session;
}

QCoro::Task<ChatGptDeviceCode> startDeviceCodeIn(std::shared_ptr<State> state) {
  ordered_json body = ordered_json::object();
  body["client_id"] = state->options.settings.clientId.toStdString();
  auto posting = postJson(state, QStringLiteral("/api/accounts/deviceauth/usercode"), std::move(body));
  const AiHttpResponse answer = co_await std::move(posting);
  if (isSuccess(answer.status)) {
    const std::optional<ordered_json> reply = parseJson(answer.body);
    if (reply && reply->is_object()) {
      ChatGptDeviceCode code;
      const ordered_json* userCode = json_reading::member(*reply, "user_code");
      code.userCode = memberText(*reply, userCode != nullptr && !userCode->is_null() ? "user_code" : "usercode");
      code.deviceAuthId = memberText(*reply, "device_auth_id");
      if (!code.userCode.isEmpty() && !code.deviceAuthId.isEmpty()) {
        const QString interval =
            json_reading::member(*reply, "interval") != nullptr ? memberText(*reply, "interval") : QStringLiteral("5");
        bool parsed = false;
        const int seconds = interval.toInt(&parsed);
        code.intervalSeconds = !parsed ? 5 : std::max(seconds, 1);
        code.verificationUrl = state->options.settings.urlOf(QStringLiteral("/codex/device"));
        co_return code;
      }
    }
    throw ChatGptAuthException(l10n::tr().deviceCodeResponseInvalid());
  }
  if (answer.status == 404) throw ChatGptAuthException(l10n::tr().deviceCodeNotAllowed());
  throw ChatGptAuthException(l10n::tr().deviceCodeRequestFailedStatus(QString::number(answer.status)));
}

QCoro::Task<std::optional<ChatGptSession>> pollDeviceCodeIn(std::shared_ptr<State> state, ChatGptDeviceCode code) {
  ordered_json body = ordered_json::object();
  body["device_auth_id"] = code.deviceAuthId.toStdString();
  body["user_code"] = code.userCode.toStdString();
  auto posting = postJson(state, QStringLiteral("/api/accounts/deviceauth/token"), std::move(body));
  const AiHttpResponse answer = co_await std::move(posting);
  if (answer.status == 403 || answer.status == 404) co_return std::nullopt;
  if (!isSuccess(answer.status)) {
    throw ChatGptAuthException(refusalMessage(l10n::tr().deviceCodeVerifyFailed(QString::number(answer.status)), answer));
  }
  const std::optional<ordered_json> reply = parseJson(answer.body);
  const QString authorizationCode = reply ? memberText(*reply, "authorization_code") : QString();
  const QString verifier = reply ? memberText(*reply, "code_verifier") : QString();
  if (authorizationCode.isEmpty() || verifier.isEmpty()) {
    throw ChatGptAuthException(l10n::tr().deviceCodeTokenInvalid());
  }
  const QString redirectUri = state->options.settings.urlOf(QStringLiteral("/deviceauth/callback")).toString();
  auto redeeming = redeemCode(state, authorizationCode, redirectUri, verifier);
  co_return co_await std::move(redeeming);
}

// The sign-in server is busy or failing rather than refusing the token.
bool isTransientStatus(int status) { return status == 429 || status >= 500; }

QCoro::Task<ChatGptSession> refreshIn(std::shared_ptr<State> state, QString refreshToken) {
  const QList<QPair<QString, QString>> fields = {
      {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
      {QStringLiteral("refresh_token"), refreshToken},
      {QStringLiteral("client_id"), state->options.settings.clientId},
  };
  auto posting = postTokenRequest(state, fields);
  const AiHttpResponse answer = co_await std::move(posting);
  if (isTransientStatus(answer.status)) throw ChatGptAuthException(tokenRefusalMessage(answer));
  try {
    co_return sessionFromTokenAnswer(answer, *state);
  } catch (const ChatGptAuthException& refused) {
    throw ChatGptAuthException(refused.message(), true);
  }
}

}  // namespace

ChatGptOAuthClient::ChatGptOAuthClient(std::shared_ptr<QNetworkAccessManager> http, quint16 port,
                                       ChatGptOAuthOptions options)
    : state_(std::make_shared<State>()) {
  state_->http = std::move(http);
  state_->port = port;
  if (!options.clock) options.clock = Clock::system();
  state_->options = std::move(options);
}

ChatGptOAuthClient::~ChatGptOAuthClient() = default;

QCoro::Task<ChatGptSession> ChatGptOAuthClient::loginBrowser(OpenUrl openUrl) {
  return loginBrowserIn(state_, std::move(openUrl));
}

void ChatGptOAuthClient::cancelLogin() {
  const std::shared_ptr<ChatGptCallbackServer> server = std::exchange(state_->server, nullptr);
  const std::shared_ptr<CallbackWait> wait = std::exchange(state_->wait, nullptr);
  if (server) server->close();
  if (wait) wait->cancel();
}

QCoro::Task<ChatGptDeviceCode> ChatGptOAuthClient::startDeviceCode() { return startDeviceCodeIn(state_); }

QCoro::Task<std::optional<ChatGptSession>> ChatGptOAuthClient::pollDeviceCodeOnce(ChatGptDeviceCode code) {
  return pollDeviceCodeIn(state_, std::move(code));
}

QCoro::Task<ChatGptSession> ChatGptOAuthClient::refresh(QString refreshToken) {
  return refreshIn(state_, std::move(refreshToken));
}

QString ChatGptOAuthClient::redirectUri() const { return redirectUriOf(*state_); }
