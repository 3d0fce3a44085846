#include "services/speech/models/live_stt_own_folder.h"

#include "core/log_categories.h"
#include "live_stt/model_file_trust.h"
#include "platform/files/process_lock_file.h"
#include "platform/preference_keys.h"
#include "platform/preference_store.h"
#include "services/speech/models/live_stt_folder_lock.h"
#include "services/speech/models/live_stt_trust_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>

#if defined(Q_OS_WIN)
#include "live_stt/model_folder_win32.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace live_stt_own_folder {

namespace {

// How many new names a preparation tries before it gives up (each taken one is another account's doing).
constexpr int kNamesTried = 8;
constexpr int kRandomLetters = 20;

struct Memory {
  QMutex mutex;
  QHash<QString, QString> chosen;  // by the root's clean path: the own folder in use or to be made
  std::optional<QString> remembered;  // the store's value when it was handed over
  std::shared_ptr<PreferenceStore> store;
  QPointer<QObject> storeThread;  // lives on the thread that writes the store
};

Memory& memory() {
  static Memory kept;
  return kept;
}

QString cleanRoot(const QString& root) { return QDir::cleanPath(QDir(root).absolutePath()); }

[[maybe_unused]] QString oldStyleFolder(const QString& root) {
  const QString name = model_trust::accountFolderName();
  return name.isEmpty() ? QString() : QDir(cleanRoot(root)).filePath(name);
}

// A folder name of ours with a random part: ASCII letters and digits.
QString newName() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  QString name = QStringLiteral("Tallowin-");
  for (int i = 0; i < kRandomLetters; ++i) {
    name += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof(kLetters) - 1))]);
  }
  return name;
}

// Whether `path` is a folder this module may have chosen for `root`: a name of ours directly in its base,
// or the folder of an earlier version in the root. A remembered value of any other form is not used.
bool ofOurForm(const QString& root, const QString& path) {
  static const QRegularExpression ours(QStringLiteral("^Tallowin-[a-z0-9]{%1}$").arg(kRandomLetters));
  const QString clean = QDir::cleanPath(path);
  const QFileInfo named(clean);
  if (named.path() == baseOf(root) && ours.match(named.fileName()).hasMatch()) return true;
#if defined(Q_OS_WIN)
  return false;
#else
  return !oldStyleFolder(root).isEmpty() && clean == oldStyleFolder(root);
#endif
}

// Remembers `folder` in the store, on the store's own thread.
void writeRemembered(const QString& folder) {
  Memory& kept = memory();
  std::shared_ptr<PreferenceStore> store;
  QPointer<QObject> context;
  {
    QMutexLocker locker(&kept.mutex);
    if (kept.remembered == folder) return;
    kept.remembered = folder;
    store = kept.store;
    context = kept.storeThread;
  }
  if (!store || !context) return;
  auto write = [store, folder] {
    try {
      store->setString(QString::fromLatin1(preference_keys::kLiveSttOwnModelFolder), folder);
    } catch (const std::exception& error) {
      // The folder is used all the same; the next run chooses (and downloads into) another one.
      qCWarning(lcSpeech).noquote() << "[live-stt] cannot remember the own model folder:" << error.what();
    }
  };
  if (QThread::currentThread() == context->thread()) {
    write();
  } else {
    QMetaObject::invokeMethod(context.data(), std::move(write), Qt::QueuedConnection);
  }
}

// Whether `folder` may be used as the own folder: it meets the rule, and it is this account's and
// owner-only (Windows: it meets the rule; its list is its own where this account made it).
bool usable(const QString& folder) {
  if (folder.isEmpty()) return false;
#if defined(Q_OS_WIN)
  return model_trust::checkPath(folder).verdict == model_trust::Verdict::trusted;
#else
  model_trust::PathCheck check;
  const int fd = model_trust::openFolderMeetingRule(folder, check);
  if (fd < 0) return false;
  struct stat info {};
  const bool own = ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
  ::close(fd);
  return own;
#endif
}

// Makes `folder` (a name of ours in its base): true when this call made it, owner-only.
bool make(const QString& folder) {
#if defined(Q_OS_WIN)
  return model_trust::winMakeOwnerOnlyFolder(QDir::toNativeSeparators(folder).toStdWString());
#else
  const QFileInfo named(folder);
  model_trust::PathCheck check;
  const int base = model_trust::openFolderMeetingRule(named.path(), check);
  if (base < 0) return false;
  const QByteArray name = QFile::encodeName(named.fileName());
  bool made = ::mkdirat(base, name.constData(), 0700) == 0;
  if (made) {
    // Owner-only whatever the umask, through the descriptor of the folder just made.
    const int fd = ::openat(base, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    made = fd >= 0 && ::fchmod(fd, 0700) == 0;
    if (fd >= 0) ::close(fd);
  }
  ::close(base);
  return made;
#endif
}

// The failure of a base (or a folder above it) that fails the rule: its words never ask to remove it (it
// is ProgramData, or a folder the system owns), only to make it the administrators' alone.
LiveSttDownloadError baseFailure(const model_trust::PathCheck& check) {
  LiveSttDownloadError failure = liveSttTrustFailure(check);
  if (failure.standing() == LiveSttDownloadError::Standing::anotherAccount) {
    failure.setStanding(LiveSttDownloadError::Standing::openToOthers);
  }
  return failure;
}

}  // namespace

void rememberIn(std::shared_ptr<PreferenceStore> store) {
  std::optional<QString> remembered;
  if (store) {
    try {
      remembered = store->getString(QString::fromLatin1(preference_keys::kLiveSttOwnModelFolder));
    } catch (const std::exception& error) {
      qCWarning(lcSpeech).noquote() << "[live-stt] cannot read the own model folder:" << error.what();
    }
  }
  Memory& kept = memory();
  QMutexLocker locker(&kept.mutex);
  if (kept.store == store) return;
  kept.store = std::move(store);
  kept.remembered = remembered;
  if (!kept.storeThread || kept.storeThread->thread() != QThread::currentThread()) {
    // Lives as long as the process: the writes queued to it may come at any time.
    kept.storeThread = new QObject();
  }
}

QString baseOf(const QString& root) { return QFileInfo(QFileInfo(cleanRoot(root)).path()).path(); }

QString locate(const QString& root) {
  const QString key = cleanRoot(root);
  Memory& kept = memory();
  {
    QMutexLocker locker(&kept.mutex);
    if (const auto it = kept.chosen.constFind(key); it != kept.chosen.constEnd()) return *it;
    if (kept.remembered && ofOurForm(root, *kept.remembered)) {
      const QString folder = QDir::cleanPath(*kept.remembered);
      kept.chosen.insert(key, folder);
      return folder;
    }
  }
  QString folder;
#if !defined(Q_OS_WIN)
  // An earlier version's folder, when it is still this account's alone.
  if (const QString old = oldStyleFolder(root); usable(old)) folder = old;
#endif
  if (folder.isEmpty()) {
    if (model_trust::accountFolderName().isEmpty()) return {};
    folder = QDir(baseOf(root)).filePath(newName());
  }
  {
    QMutexLocker locker(&kept.mutex);
    // Another thread may have chosen meanwhile: one choice per root and process.
    if (const auto it = kept.chosen.constFind(key); it != kept.chosen.constEnd()) return *it;
    kept.chosen.insert(key, folder);
  }
  if (folder == oldStyleFolder(root)) writeRemembered(folder);
  return folder;
}

std::optional<QString> existing(const QString& root) {
  const QString folder = locate(root);
  if (!usable(folder)) return std::nullopt;
  return folder;
}

std::optional<LiveSttDownloadError> cannotKeep(const QString& root) {
  const model_trust::PathCheck base = model_trust::checkPath(baseOf(root));
  if (base.verdict == model_trust::Verdict::untrusted || base.verdict == model_trust::Verdict::cannotCheck) {
    return baseFailure(base);
  }
  return std::nullopt;
}

std::optional<LiveSttDownloadError> prepare(const QString& root, QString* folder) {
  const QString base = baseOf(root);
  model_trust::PathCheck check = model_trust::checkPath(base);
  if (check.verdict == model_trust::Verdict::missing) {
    // Only where no ProgramData exists yet (never on Windows): made every user's and sticky, as the
    // system's own shared folders are, so each account can make its own folder in it.
    if (!live_stt_download::makeModelFolder(base, ProcessLockFile::Sharing::everyUser)) {
      return LiveSttDownloadError("cannot create the model folder " + base.toStdString(),
                                  LiveSttDownloadError::Retry::futile);
    }
    check = model_trust::checkPath(base);
  }
  if (check.verdict != model_trust::Verdict::trusted) return baseFailure(check);
  const QString key = cleanRoot(root);
  QString own = locate(root);
  if (own.isEmpty()) return liveSttTrustFailure(model_trust::PathCheck{model_trust::Verdict::cannotCheck, root});
  for (int tried = 0; tried <= kNamesTried; ++tried) {
    // A folder of our form that is missing is made; made by another account first (or a link put in
    // its place), it fails `usable` and another name is chosen.
    if (usable(own) || (QFileInfo(own).path() == base && make(own) && usable(own))) {
      {
        QMutexLocker locker(&memory().mutex);
        memory().chosen.insert(key, own);
      }
      writeRemembered(own);
      if (folder != nullptr) *folder = own;
      return std::nullopt;
    }
    qCInfo(lcSpeech).noquote() << "[live-stt]" << own << "cannot be this account's own model folder; another is chosen";
    own = QDir(base).filePath(newName());
  }
  return LiveSttDownloadError("cannot create an own model folder in " + base.toStdString(),
                              LiveSttDownloadError::Retry::futile);
}

void forgetForTesting() {
  Memory& kept = memory();
  QMutexLocker locker(&kept.mutex);
  kept.chosen.clear();
  kept.remembered.reset();
  kept.store.reset();
}

}  // namespace live_stt_own_folder
