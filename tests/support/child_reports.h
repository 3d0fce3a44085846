#pragma once

// The report lines of a child program that a test started ("key value" or "key", one a line, on its
// standard output), read as they come.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace test_support {

class ChildReports {
 public:
  explicit ChildReports(QProcess& process) : process_(process) {}

  // The value of the latest line beginning with `key`, or nothing yet.
  std::optional<QString> latest(const QString& key) {
    read();
    std::optional<QString> found;
    for (const QString& line : lines_) {
      if (line == key) found = QString();
      if (line.startsWith(key + QLatin1Char(' '))) found = line.mid(key.size() + 1);
    }
    return found;
  }
  QString all() {
    read();
    return lines_.join(QLatin1Char('\n'));
  }

 private:
  void read() {
    buffer_ += process_.readAllStandardOutput();
    qsizetype end;
    while ((end = buffer_.indexOf('\n')) >= 0) {
      lines_ << QString::fromUtf8(buffer_.left(end));
      buffer_.remove(0, end + 1);
    }
  }

  QProcess& process_;
  QByteArray buffer_;
  QStringList lines_;
};

}  // namespace test_support
