#pragma once

#include <QString>

// Files shipped beside the application library: <folder of app.so>/assets/<relative>.
namespace AppAssets {

// The folder that holds app.so (the host's "data" folder).
QString libraryDir();

// The absolute path of an asset, e.g. path("certs/cacert.pem").
QString path(const QString& relative);

}  // namespace AppAssets
