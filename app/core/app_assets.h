#pragma once

#include <QString>

// Files shipped beside the application library: data/app.so next to data/assets/....
namespace AppAssets {

// The folder that holds the loaded application library (the "data" folder of an installation or build).
QString dataDir();

// The absolute path of an asset given by its path below "assets/" ("opencc/s2twp.txt").
QString path(const QString& relative);

}  // namespace AppAssets
