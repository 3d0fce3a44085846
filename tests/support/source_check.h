#pragma once

// Runs one of the source checkers of tools/ (check_layers.py, check_awaits.py, check_theme.py,
// check_popups.py, check_unity.py) over a tree: the whole source tree, or a small one a test plants.

#include "support/test_paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

namespace test_support {

struct SourceCheckRun {
  int exitCode = -1;  // -1 when the checker did not end normally within a minute
  QString output;     // standard output and error together
};

inline SourceCheckRun runSourceCheck(const QString& script, const QString& root) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("python3"),
                {sourceDir() + QStringLiteral("/tools/") + script, QStringLiteral("--root"), root});
  if (!process.waitForFinished(60000)) return {};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}

// Writes `content` to `path`, making its folders; false when it cannot.
inline bool plantFile(const QString& path, const QByteArray& content) {
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

}  // namespace test_support
