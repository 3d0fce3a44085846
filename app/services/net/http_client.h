#pragma once

#include <QSslConfiguration>

class QNetworkAccessManager;
class QObject;

// Creates the HTTP client every service uses. While a `BundledRootsOverrides` is installed the client
// forces its context on each request; without one it uses the caller's context (or Qt's default when
// null).
QNetworkAccessManager* createHttpClient(QObject* parent = nullptr,
                                        const QSslConfiguration& context = QSslConfiguration());
