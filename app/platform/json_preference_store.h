#pragma once

#include "platform/preference_store.h"

#include <QMap>

// The preference store as one JSON object in a file. JSON keeps the four value types apart (string,
// true/false, integer, array of strings), so a value reads back with the type it was written with.
// Every change rewrites the whole file through QSaveFile: a temporary file is written and renamed over
// the old one, so a crash leaves either the old or the new settings, never a half-written file. The file
// is readable and writable by the user alone (mode 0600).
class JsonPreferenceStore final : public PreferenceStore {
 public:
  // Reads the file when it exists. A file that cannot be read throws PreferenceStoreError. A file whose
  // content is not a JSON object is kept beside it as "<name>.corrupt" and the store starts empty.
  explicit JsonPreferenceStore(QString filePath = defaultFilePath());

  // "preferences.json" in the application's configuration folder.
  static QString defaultFilePath();


  std::optional<PreferenceValue> value(const QString& key) const override;
  void setValue(const QString& key, const PreferenceValue& value) override;
  void remove(const QString& key) override;
  void clear() override;
  QStringList keys() const override;
  QString filePath() const override;

 private:
  void load();
  void save(const QMap<QString, PreferenceValue>& values) const;

  QString filePath_;
  QMap<QString, PreferenceValue> values_;
};
