/*
 * Answers reads from a map in memory and writes the whole map back on each change. The file is
 * read once, by load() in the constructor, so later edits by another program go unseen and the
 * next save replaces them. setValue() and remove() change a copy, pass it to save() and adopt it
 * only when save() returns, so a failed write throws and leaves memory as it was.
 */
#include "platform/json_preference_store.h"

#include "core/log_categories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <limits>

using Json = nlohmann::ordered_json;

namespace {

// Gives nothing for a null, a fraction, an object or a mixed array; load() then skips that entry.
std::optional<PreferenceValue> fromJson(const Json& json) {
  if (json.is_string()) return PreferenceValue(QString::fromStdString(json.get<std::string>()));
  if (json.is_boolean()) return PreferenceValue(json.get<bool>());
  if (json.is_number_integer()) {
    // The parser stores non-negative integers as unsigned, so one above the signed range has to be
    // caught before the conversion below would wrap it: 9223372036854775807 passes,
    // 9223372036854775808 does not.
    if (json.is_number_unsigned() && json.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())) {
      return std::nullopt;
    }
    return PreferenceValue(qint64(json.get<std::int64_t>()));
  }
  if (json.is_array()) {
    QStringList list;
    for (const Json& item : json) {
      // One item that is not a string rejects the whole array rather than shortening the list; an
      // empty array gives an empty list.
      if (!item.is_string()) return std::nullopt;
      list << QString::fromStdString(item.get<std::string>());
    }
    return PreferenceValue(list);
  }
  return std::nullopt;
}

Json toJson(const PreferenceValue& value) {
  return std::visit(
      [](const auto& stored) -> Json {
        using T = std::decay_t<decltype(stored)>;
        if constexpr (std::is_same_v<T, QString>) {
          return stored.toStdString();
        } else if constexpr (std::is_same_v<T, QStringList>) {
          // Starting from an explicit array writes an empty list as [], which reads back as a
          // list; a default Json would be written as null and be skipped on loading.
          Json list = Json::array();
          for (const QString& item : stored) list.push_back(item.toStdString());
          return list;
        } else {
          return stored;
        }
      },
      value);
}

}  // namespace

JsonPreferenceStore::JsonPreferenceStore(QString filePath) : filePath_(std::move(filePath)) { load(); }

QString JsonPreferenceStore::defaultFilePath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
      .filePath(QStringLiteral("preferences.json"));
}

QString JsonPreferenceStore::filePath() const { return QFileInfo(filePath_).absoluteFilePath(); }

void JsonPreferenceStore::load() {
  QFile file(filePath_);
  // No file yet is the normal first start: the store stays empty and nothing is created until the
  // first change.
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    throw PreferenceStoreError(QStringLiteral("The settings could not be read: %1").arg(file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  file.close();

  // Without exceptions a syntax error yields a discarded value, which is not an object either. So
  // broken text, an empty file and valid JSON such as [1] all take the branch below.
  Json document = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) {
    // Keep the unreadable file for the user instead of overwriting it with the next change.
    const QString aside = filePath_ + QStringLiteral(".corrupt");
    // QFile::rename does not replace an existing file, so an earlier copy has to go first; only
    // the latest damaged file is kept.
    QFile::remove(aside);
    if (!QFile::rename(filePath_, aside)) {
      throw PreferenceStoreError(QStringLiteral("The settings file is damaged and could not be moved aside."));
    }
    qCWarning(lcPrefs).noquote() << "[prefs] unreadable settings moved to" << aside;
    return;
  }
  for (auto it = document.begin(); it != document.end(); ++it) {
    const QString key = QString::fromStdString(it.key());
    // An entry that cannot be converted does not cost the others, but it never enters values_, so
    // the next save writes the file without it.
    if (std::optional<PreferenceValue> value = fromJson(it.value())) {
      values_.insert(key, std::move(*value));
    } else {
      qCWarning(lcPrefs).noquote() << "[prefs] ignored a setting of an unknown type:" << key;
    }
  }
}

// Takes the map as an argument instead of reading values_, so that callers can write a new state
// before they adopt it.
void JsonPreferenceStore::save(const QMap<QString, PreferenceValue>& values) const {
  Json document = Json::object();
  for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
    document[it.key().toStdString()] = toJson(it.value());
  }
  std::string text;
  try {
    // dump() throws on a string that is not valid UTF-8. It runs before any file is touched, so
    // the old settings survive.
    text = document.dump(2);
  } catch (const Json::exception&) {
    throw PreferenceStoreError(QStringLiteral("The settings could not be saved: a value is not valid text."));
  }
  text.push_back('\n');

  const QFileInfo info(filePath_);
  if (!QDir().mkpath(info.absolutePath())) {
    throw PreferenceStoreError(
        QStringLiteral("The settings could not be saved: the folder %1 could not be created.").arg(info.absolutePath()));
  }
  // The steps below run in order and stop at the first failure; without a successful commit()
  // QSaveFile discards its temporary file and the old one stays.
  QSaveFile file(filePath_);
  // Readable by the user alone: the settings hold server addresses and the member's e-mail address. Set on
  // the new file before it takes the old one's place, so a file made by an earlier release is narrowed too.
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
    throw PreferenceStoreError(QStringLiteral("The settings could not be saved: %1").arg(file.errorString()));
  }
}

std::optional<PreferenceValue> JsonPreferenceStore::value(const QString& key) const {
  const auto it = values_.constFind(key);
  if (it == values_.constEnd()) return std::nullopt;
  return *it;
}

void JsonPreferenceStore::setValue(const QString& key, const PreferenceValue& value) {
  QMap<QString, PreferenceValue> next = values_;
  next.insert(key, value);
  save(next);
  values_ = std::move(next);
}

void JsonPreferenceStore::remove(const QString& key) {
  // An unknown key returns early and spares a rewrite of the file.
  if (!values_.contains(key)) return;
  QMap<QString, PreferenceValue> next = values_;
  next.remove(key);
  save(next);
  values_ = std::move(next);
}

void JsonPreferenceStore::clear() {
  // Leaves a file holding an empty object rather than deleting it; the map is emptied only once
  // that is written.
  save({});
  values_.clear();
}

QStringList JsonPreferenceStore::keys() const { return values_.keys(); }
