#pragma once

#include "platform/file_picker/file_picker.h"

// The file picker of the window: asks the root view's picker host through FilePickerBridge and
// awaits its answer. It gives paths of local files and reads no contents (callers stream from the
// path). Without a window listening it answers at once with no file.
class QmlFilePicker final : public FilePicker {
 public:
  QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest request) override;

  // The dialog's name filter for the extensions, named by `typeName` ("Materials (*.md *.MD *.txt *.TXT)";
  // the patterns name it when `typeName` is empty); empty for every file. Qt's dialogs take the patterns
  // only from the parentheses after a name: a bare pattern list filters nothing there.
  static QStringList nameFiltersFor(const QStringList& extensions, const QString& typeName);
};
