#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

// Where a request that carries an API key or a token may go. Every address of the language-model
// services is a setting, so the rule is checked before each request: https anywhere, plain http only to a
// server on this computer or on the user's own network (a self-hosted model server at home).

// True for loopback addresses (127.0.0.0/8, ::1) and private-network addresses (10.0.0.0/8,
// 172.16.0.0/12, 192.168.0.0/16, fc00::/7), IPv4 addresses written as IPv6 included.
bool isLocalNetworkAddress(const QHostAddress& address);

// Whether a credential may be sent to `url`, given the addresses its host resolves to: any https address;
// an http address only when it resolves to at least one address and every one of them is local
// (isLocalNetworkAddress). Nothing else, and never an address holding a user name or password.
bool credentialTransportAllowed(const QUrl& url, const QList<QHostAddress>& resolved);

// Checks the rule for a request to `url` carrying `secret`: an empty secret may go anywhere, unless the
// address holds a user name or password (credentials of their own). The host of an http address is
// resolved first unless it is an address itself. Throws `AiChatException` with the
// `enterValidApiUrlFirst` message when the credential may not go there; nothing is sent then.
QCoro::Task<void> ensureCredentialTransport(QUrl url, QString secret);
