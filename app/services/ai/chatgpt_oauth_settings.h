#pragma once

#include <QString>
#include <QUrl>

class PreferenceStore;

// Where the ChatGPT sign-in goes and how its tokens are read: the vendor's sign-in server, the names of
// the two claims of its tokens that carry the account and the profile, and the client identifier the
// sign-in is registered under. Each is a setting; the defaults are the vendor's own values.
// The preference keys are in platform/preference_keys.h.
struct ChatGptOAuthSettings {
  QUrl signInServer;     // the fixed paths ("/oauth/token", ...) are appended to it
  QString authClaim;     // token claim holding "chatgpt_account_id" and "chatgpt_plan_type"
  QString profileClaim;  // token claim holding "email"
  QString clientId;      // sent as "client_id" with every request of the sign-in

  static ChatGptOAuthSettings defaults();

  // The stored values, each trimmed; one that is missing or blank gives its default, and so does a
  // sign-in server that `signInServerAllowed` refuses. Failures of the store reach the caller.
  static ChatGptOAuthSettings load(const PreferenceStore& store);

  // The sign-in server's address of a path such as "/oauth/token".
  QUrl urlOf(const QString& path) const;
};

// Whether codes, verifiers and tokens may be sent to this sign-in server: an https address with a host,
// or plain http to this computer's loopback address ("localhost", 127.0.0.0/8, ::1).
bool chatgptSignInServerAllowed(const QUrl& server);
