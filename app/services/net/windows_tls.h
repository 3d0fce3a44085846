#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

// Installs the certificate bundle shipped with the application as trusted roots beside the system's.
namespace WindowsTls {

// A security context holding the system roots plus every certificate of the PEM text. Throws
// std::runtime_error when the text holds no certificate.
QSslConfiguration contextWithBundle(const QByteArray& pem);

// Loads the bundle (by default the asset "assets/certs/cacert.pem") and installs the override. Never
// fails: on any error it logs "[tls] bundled roots unavailable: " with the error and installs nothing.
void install(const QString& bundlePath = QString());

}  // namespace WindowsTls
