#pragma once

// A read-only file system on a folder for the life of the object, as a read-only disk or mount gives it
// to the application: every new file and every write there fails with EROFS, whoever the process runs
// as (the tests run as root, whom file permissions do not stop). A small tmpfs is mounted on the folder,
// `fill` makes what should already be there, and the mount is then made read-only. Mounting needs the
// right to mount; without it `mounted()` is false and the test skips.

#include <QDir>
#include <QFile>
#include <QString>

#include <functional>

#include <sys/mount.h>

namespace test_support {

class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(QString folder, const std::function<void(const QString&)>& fill = {})
      : folder_(std::move(folder)) {
    if (!QDir().mkpath(folder_)) return;
    const QByteArray path = QFile::encodeName(folder_);
    if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=4m,mode=0755") != 0) return;
    mounted_ = true;
    if (fill) fill(folder_);
    readOnly_ = ::mount("tmpfs", path.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=4m,mode=0755") == 0;
  }
  ~ReadOnlyMount() {
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
  }
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

  // True when the folder is on its own read-only file system now.
  bool mounted() const { return mounted_ && readOnly_; }

 private:
  QString folder_;
  bool mounted_ = false;
  bool readOnly_ = false;
};

}  // namespace test_support
