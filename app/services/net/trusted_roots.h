#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

// Installs the certificate bundle shipped with the application as trusted roots beside the system's.
namespace TrustedRoots {

// A security context holding the system roots plus every certificate of the PEM text. Throws
// std::runtime_error when the text holds no certificate.
QSslConfiguration contextWithBundle(const QByteArray& pem);

// Loads the bundle (by default the asset "assets/certs/cacert.pem") and installs the override. Never
// fails: on any error it logs "[tls] bundled roots unavailable: " with the error and installs nothing.
void install(const QString& bundlePath = QString());

// Installs the override at once and loads the bundle on a thread of Qt's pool: reading the system's and
// the bundle's certificates takes a few hundred milliseconds, which the window's first frame does not
// wait for. A request sent before they are read starts once they are (trustedRootsKnown in
// services/net/http_client.h); on an error the same line is logged and the requests go on with their
// own context.
void loadInBackground(const QString& bundlePath = QString());

}  // namespace TrustedRoots
