#pragma once

// What the ChatGPT backend clients (chat and image) share: the responses endpoint, the request headers
// and the name of this platform in them.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace chatgpt_backend {

// The responses endpoint under the backend's host.
QUrl responsesUrl(const QUrl& host);

// "penwick (<os>)", naming the operating system this build runs on.
QByteArray userAgent();

// Authorization, Content-Type, (Accept when `accept` is given,) chatgpt-account-id, originator,
// OpenAI-Beta and User-Agent, in this order.
QList<QPair<QByteArray, QByteArray>> headers(const QString& accessToken, const QString& accountId,
                                             const QByteArray& accept = {});

}  // namespace chatgpt_backend
