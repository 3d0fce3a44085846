/*
 * Turns a pick request into a dialog request on the bridge, suspends until that request's answer
 * arrives, and maps the chosen URLs to local paths.
 */
#include "platform/file_picker/qml_file_picker.h"

#include "platform/file_picker/file_picker_bridge.h"

#include <QCoroSignal>
#include <QFileInfo>

QStringList QmlFilePicker::nameFiltersFor(const QStringList& extensions, const QString& typeName) {
  if (extensions.isEmpty()) return {};
  QStringList patterns;
  for (const QString& extension : extensions) {
    // File systems on Linux tell case apart; "NOTES.MD" is as welcome as "notes.md".
    patterns << QStringLiteral("*.") + extension.toLower();
    // An extension without letters, such as "7", is the same in both cases and is listed once;
    // "mp3" gives "*.mp3 *.MP3".
    if (extension.toUpper() != extension.toLower()) patterns << QStringLiteral("*.") + extension.toUpper();
  }
  const QString globs = patterns.join(QLatin1Char(' '));
  // Parentheses in the name would be taken for the patterns' own.
  QString name = typeName.isEmpty() ? globs : typeName;
  name.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
  return {name + QStringLiteral(" (") + globs + QLatin1Char(')')};
}

QCoro::Task<QList<PickedFile>> QmlFilePicker::pickFiles(FilePickRequest request) {
  FilePickerBridge& bridge = FilePickerBridge::instance();
  if (!bridge.hasHost()) co_return QList<PickedFile>();
  const int requestId = bridge.open(nameFiltersFor(request.extensions, request.typeName), request.allowMultiple);
  // Asked before waiting: a host that answers during open() has already emitted the signal, and
  // awaiting it first could wait forever.
  std::optional<QList<QUrl>> answer = bridge.takeAnswer(requestId);
  while (!answer) {
    // The signal fires for every request, so a wake-up may belong to another one; the loop waits
    // again until this id has its answer.
    co_await qCoro(&bridge, &FilePickerBridge::answered);
    answer = bridge.takeAnswer(requestId);
  }
  QList<PickedFile> picked;
  for (const QUrl& url : *answer) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    picked.append(PickedFile{QFileInfo(path).fileName(), path, std::nullopt});
    // Comes after the local-file check, so a single choice gives the first local file, not merely
    // the first URL.
    if (!request.allowMultiple) break;
  }
  co_return picked;
}
