#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <QtQml/qqmlregistration.h>
#include <optional>

class QJSEngine;
class QQmlEngine;

// The meeting point of the file picker's adaptor and the window: C++ asks for a picker through
// `openRequested`, the root view's picker host shows the dialog and answers with `choose` or `cancel`.
// One instance per process, which QML receives as the singleton `FilePickerBridge`.
class FilePickerBridge : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(bool dialogAvailable READ dialogAvailable CONSTANT)
  Q_PROPERTY(QUrl homeFolder READ homeFolder CONSTANT)

 public:
  static FilePickerBridge& instance();
  static FilePickerBridge* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

  // Whether a window listens for requests; without one a request could never be answered.
  bool hasHost() const;

  // Whether Qt Quick's own file dialog can be built here: it needs the Qt.labs.folderlistmodel module,
  // and Qt 6.4 crashes when a dialog without it is opened. The host offers no dialog otherwise.
  static bool dialogAvailable();

  // The user's home folder, where the dialog opens first (rather than the program's working folder).
  static QUrl homeFolder();

  // Announces a request and gives its id.
  int open(const QStringList& nameFilters, bool allowMultiple);

  // The answer to a request once it was given (an empty list for a cancel); the answer is handed out once.
  std::optional<QList<QUrl>> takeAnswer(int requestId);

  // The host's answers: the chosen files, or none.
  Q_INVOKABLE void choose(int requestId, const QList<QUrl>& files);
  Q_INVOKABLE void cancel(int requestId);

 signals:
  // The host shows a picker for existing files matching the filters; several when `allowMultiple`.
  void openRequested(int requestId, const QStringList& nameFilters, bool allowMultiple);
  // A request was answered; its answer waits in takeAnswer.
  void answered(int requestId);

 private:
  explicit FilePickerBridge(QObject* parent = nullptr) : QObject(parent) {}

  int nextId_ = 1;
  QHash<int, QList<QUrl>> answers_;
  QList<int> open_;
};
