#pragma once

// Port to the platform's file picker: the user chooses one or several existing files, filtered by
// extension. Features say which extensions they accept and whether they want the files' contents read
// along; an adaptor that can give paths may leave the contents out, so callers read from the path when
// the contents are absent.

#include "platform/file_picker/picked_file.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

struct FilePickRequest {
  // Extensions offered, lower-case and without the dot ("md", "pdf"); empty offers every file.
  QStringList extensions;
  // Whether several files may be chosen at once.
  bool allowMultiple = false;
  // Whether the contents of the chosen files should be read along.
  bool withContents = false;
  // What the offered files are ("Audio files"), named before the extensions in the dialog's type filter.
  QString typeName;

  bool operator==(const FilePickRequest&) const = default;
};

class FilePicker {
 public:
  virtual ~FilePicker() = default;

  // The chosen files in the order the picker gives them; empty when the user cancelled or chose nothing.
  virtual QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest request) = 0;
};
