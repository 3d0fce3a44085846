#pragma once

#include "core/app_error.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <variant>

// A failure of the preference store (the file could not be read or written). The message is meant for
// the user and never holds a stored value.
class PreferenceStoreError : public AppError {
 public:
  explicit PreferenceStoreError(const QString& message);
};

// One stored preference: a string, a boolean, an integer or a list of strings.
using PreferenceValue = std::variant<QString, bool, qint64, QStringList>;

// The typed key-value store of user settings. A value keeps its type: a boolean is read back as a
// boolean, never as the text "true". Reading a key that is missing, or that holds a value of another
// type, gives nothing. Every change is on disk when the call returns; a failure throws
// PreferenceStoreError and leaves the store as it was.
class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;

  std::optional<QString> getString(const QString& key) const;
  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  void setString(const QString& key, const QString& value) { setValue(key, PreferenceValue(value)); }
  void setBool(const QString& key, bool value) { setValue(key, PreferenceValue(value)); }
  void setInt(const QString& key, qint64 value) { setValue(key, PreferenceValue(value)); }
  void setStringList(const QString& key, const QStringList& value) { setValue(key, PreferenceValue(value)); }

  bool contains(const QString& key) const { return value(key).has_value(); }

  virtual std::optional<PreferenceValue> value(const QString& key) const = 0;
  virtual void setValue(const QString& key, const PreferenceValue& value) = 0;
  // Removing a missing key is not an error.
  virtual void remove(const QString& key) = 0;
  // Removes every key.
  virtual void clear() = 0;
  virtual QStringList keys() const = 0;
  // The absolute path of the file the values are kept in, for telling the user where a setting lives;
  // empty for a store kept in no file.
  virtual QString filePath() const = 0;
};
