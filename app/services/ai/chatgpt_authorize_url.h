#pragma once

#include "services/ai/chatgpt_oauth_settings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// A value written as a URL query component: UTF-8, letters, digits and "-._~" as they are, a blank as
// "+", every other byte as %XX.
QByteArray chatgptQueryComponent(const QString& value);

// Name/value pairs as "name=value" query components joined by "&" (a query, or a form body).
QByteArray chatgptFormEncode(const QList<QPair<QString, QString>>& fields);

// The sign-in server's "/oauth/authorize" address of a browser sign-in, with its ten query parameters in
// the order the server expects: "response_type", "client_id", "redirect_uri", "scope", "code_challenge",
// "code_challenge_method", "id_token_add_organizations", "codex_cli_simplified_flow", "state" and
// "originator".
QUrl chatgptAuthorizeUrl(const QString& codeChallenge, const QString& redirectUri, const QString& state,
                         const ChatGptOAuthSettings& settings = ChatGptOAuthSettings::defaults());
