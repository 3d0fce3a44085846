#pragma once

#include "core/clock.h"
#include "services/ai/chatgpt_device_code.h"
#include "services/ai/chatgpt_oauth_settings.h"
#include "services/ai/chatgpt_session.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

struct ChatGptOAuthOptions {
  ChatGptOAuthSettings settings = ChatGptOAuthSettings::defaults();
  // The time that session expiries count from.
  std::shared_ptr<const Clock> clock = Clock::system();
  // Each request to the sign-in server, answer included.
  std::chrono::milliseconds requestTimeout = std::chrono::seconds(20);
  // How long a browser sign-in waits for the browser to come back.
  std::chrono::milliseconds callbackTimeout = std::chrono::seconds(300);
  // How long a connection to the loopback server may take to send its request head.
  std::chrono::milliseconds callbackHeadTimeout = std::chrono::seconds(10);
};

// The ChatGPT sign-in against the vendor's sign-in server: in the browser (authorization code with PKCE,
// the browser sent back to a loopback server on `port`), with a device code the user confirms on the
// vendor's page, and the refresh of a session. Sessions are only handed back; saving them is the caller's
// task. Every request carrying a code, verifier or token goes only to an allowed sign-in server
// (chatgptSignInServerAllowed) and follows no redirect.
//
// Failures the user should read are ChatGptAuthException. When the sign-in server refuses a token request
// with its own reason ("error", "error_description"), the message carries that text, shortened and
// without line breaks; no other part of an answer is ever quoted. A request that gets no usable answer (no
// connection, the time limit passed, an answer too large or not JSON at all) fails with AiRequestError
// (AiTimeoutError for the limit), which is no refusal: a refresh failing that way leaves the stored session
// alone. Those texts quote no token, code or body. Everything runs on the UI thread. The client may go away while an operation
// runs; the operation keeps what it needs.
class ChatGptOAuthClient {
 public:
  static constexpr quint16 kLoopbackPort = 1455;

  // Opens the authorize address in the user's browser; completes once it did, fails when it cannot.
  using OpenUrl = std::function<QCoro::Task<void>(QUrl)>;

  // `http` comes from createHttpClient (services/net/http_client.h).
  ChatGptOAuthClient(std::shared_ptr<QNetworkAccessManager> http, quint16 port = kLoopbackPort,
                     ChatGptOAuthOptions options = {});
  ~ChatGptOAuthClient();
  ChatGptOAuthClient(const ChatGptOAuthClient&) = delete;
  ChatGptOAuthClient& operator=(const ChatGptOAuthClient&) = delete;

  // Binds the loopback server (`portBusy` when it cannot), opens the authorize address with `openUrl`,
  // waits for the browser's callback (`loginTimeout` after the limit), redeems the code and returns the
  // new session. The browser's page tells that outcome: the callback is answered once the session is
  // built, or with the failure's text once that failed. The server is closed on every way out; a failure
  // of `openUrl` is passed on. A cancelLogin while it opens the browser or waits for the callback ends it
  // with ChatGptSignInCancelled (once `openUrl` returned, when it was running).
  QCoro::Task<ChatGptSession> loginBrowser(OpenUrl openUrl);

  // Ends the browser sign-in that is opening the browser or waiting for its callback: closes its loopback
  // server at once, dropping its connections, so the port is free again, and ends its wait, so that
  // loginBrowser fails with ChatGptSignInCancelled. A sign-in already redeeming its code goes on; a later
  // sign-in is never touched. Without a sign-in in progress it does nothing.
  void cancelLogin();

  // Asks for a new device code.
  QCoro::Task<ChatGptDeviceCode> startDeviceCode();

  // One poll: nothing while the user has not confirmed the code yet, the new session once confirmed.
  QCoro::Task<std::optional<ChatGptSession>> pollDeviceCodeOnce(ChatGptDeviceCode code);

  // A new session for a refresh token. A ChatGptAuthException is `dead` when the server refused the
  // token (any status outside 200 to 299 except 429 and 5xx) or its reply carries no tokens or account;
  // a 429 or 5xx answer is not, so the stored session stays for a later try.
  QCoro::Task<ChatGptSession> refresh(QString refreshToken);

  // The browser way's redirect address: "http://localhost:<port>/auth/callback".
  QString redirectUri() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};
