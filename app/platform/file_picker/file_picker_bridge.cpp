/*
 * Carries file requests from C++ to the QML window and the answers back, matched by request id. An
 * id is open from open() until its first answer, which then waits in answers_ until takeAnswer
 * removes it.
 */
#include "platform/file_picker/file_picker_bridge.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QLibraryInfo>
#include <QMetaMethod>
#include <QQmlEngine>

FilePickerBridge& FilePickerBridge::instance() {
  // Never destroyed: QML engines hold it until the process ends.
  static FilePickerBridge* const bridge = new FilePickerBridge();
  return *bridge;
}

FilePickerBridge* FilePickerBridge::create(QQmlEngine*, QJSEngine*) {
  FilePickerBridge* bridge = &instance();
  // Without this the QML engine could take ownership and delete an object that C++ still uses.
  QJSEngine::setObjectOwnership(bridge, QJSEngine::CppOwnership);
  return bridge;
}

bool FilePickerBridge::hasHost() const {
  return isSignalConnected(QMetaMethod::fromSignal(&FilePickerBridge::openRequested));
}

bool FilePickerBridge::dialogAvailable() {
  // Looked up once; the result holds until the process ends.
  static const bool available = QFileInfo::exists(QDir(QLibraryInfo::path(QLibraryInfo::QmlImportsPath))
                                                      .filePath(QStringLiteral("Qt/labs/folderlistmodel/qmldir")));
  return available;
}

QUrl FilePickerBridge::homeFolder() { return QUrl::fromLocalFile(QDir::homePath()); }

int FilePickerBridge::open(const QStringList& nameFilters, bool allowMultiple) {
  const int requestId = nextId_++;
  // Recorded before the signal, since a directly connected host may answer during the emit and
  // choose() drops ids that are not open.
  open_.append(requestId);
  emit openRequested(requestId, nameFilters, allowMultiple);
  return requestId;
}

std::optional<QList<QUrl>> FilePickerBridge::takeAnswer(int requestId) {
  const auto found = answers_.find(requestId);
  if (found == answers_.end()) return std::nullopt;
  QList<QUrl> files = std::move(found.value());
  answers_.erase(found);
  return files;
}

void FilePickerBridge::choose(int requestId, const QList<QUrl>& files) {
  // Only a request still open gets an answer, and only its first one.
  if (!open_.removeOne(requestId)) return;
  // Stored before the signal so that a woken waiter finds it.
  answers_.insert(requestId, files);
  emit answered(requestId);
}

void FilePickerBridge::cancel(int requestId) { choose(requestId, {}); }
