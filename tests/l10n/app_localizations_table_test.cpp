// Reads every message of every language table through the meta-object of the generated class and holds
// it against the source table app/l10n/en.json: the right keys with the right kind and parameters, no
// empty text, each parameter inserted exactly once, and the English texts exactly as written.

#include "core/app_locale.h"
#include "l10n/app_localizations_delegate.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QRegularExpression>

#include <map>

namespace {

// One message of the English table. An empty placeholder list marks a plain text, which the tests
// look up as a property; a filled one marks a message with arguments, looked up as an invokable
// method whose parameter i must match placeholder i.
struct SourceMessage {
  QString key;
  QString text;
  std::vector<std::pair<QString, std::string>> placeholders;  // name, type, in call order
};

// An unreadable file yields an empty table, over which the loops of the comparing tests would run
// without a single check; the count of 633 in the first test is what reports that case.
std::vector<SourceMessage> readSourceTable() {
  QFile file(test_support::sourceDir() + QStringLiteral("/app/l10n/en.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The ordered variant keeps members as the file lists them, while plain nlohmann::json sorts by
  // key: placeholders declared as total, first would come back as first, total and no longer line
  // up with the parameters.
  const auto json = nlohmann::ordered_json::parse(file.readAll().toStdString());
  std::vector<SourceMessage> messages;
  for (const auto& [key, value] : json.items()) {
    // A member such as @exportFailed describes the message exportFailed. It is looked up when that
    // message is reached and must not count as a message itself.
    if (key.starts_with('@')) continue;
    SourceMessage message{QString::fromStdString(key), QString::fromStdString(value.get<std::string>()), {}};
    const auto meta = json.find('@' + key);
    if (meta != json.end() && meta->contains("placeholders")) {
      for (const auto& [name, entry] : (*meta)["placeholders"].items()) {
        message.placeholders.emplace_back(QString::fromStdString(name), entry["type"].get<std::string>());
      }
    }
    messages.push_back(std::move(message));
  }
  return messages;
}

const std::vector<SourceMessage>& sourceTable() {
  static const std::vector<SourceMessage> table = readSourceTable();
  return table;
}

// Calls a composite key with one recognisable argument per parameter; returns the text and the marker
// that stands for each parameter in it.
struct Call {
  QString text;
  std::vector<QString> markers;
};

Call invoke(const AppLocalizations& table, const QMetaMethod& method) {
  std::vector<QVariant> storage;
  Call call;
  for (int i = 0; i < method.parameterCount(); ++i) {
    const int type = method.parameterType(i);
    if (type == QMetaType::Int) {
      // Parameters 0, 1 and 2 get 7310, 7311 and 7312, so no marker contains another and swapped
      // numbers show up.
      const int value = 7310 + i;  // four digits, no separator may appear
      storage.emplace_back(value);
      call.markers.push_back(QString::number(value));
    } else {
      const QString marker = QStringLiteral("\u27E6%1\u27E7").arg(QString::fromLatin1(method.parameterNames()[i]));
      storage.emplace_back(marker);
      call.markers.push_back(marker);
    }
  }
  // Three slots fit the longest message, as the first test confirms; unused slots stay
  // default-constructed, which ends the argument list for Qt. A fourth parameter would need
  // another slot here and another argument in the invoke call.
  std::vector<QGenericArgument> arguments(3);
  // QGenericArgument keeps only a pointer to the type name, so the names must outlive the call.
  std::vector<QByteArray> typeNames;
  typeNames.reserve(method.parameterCount());
  for (int i = 0; i < method.parameterCount(); ++i) typeNames.push_back(method.parameterTypeName(i));
  // Addresses into storage are taken after the first loop has stopped growing it. A small value
  // such as an int lives inside its QVariant, so a later reallocation would leave the pointer
  // dangling.
  for (int i = 0; i < method.parameterCount(); ++i) {
    // A QVariant parameter takes the QVariant itself; the others the value inside it.
    void* data = method.parameterType(i) == QMetaType::QVariant ? static_cast<void*>(&storage[i]) : storage[i].data();
    arguments[i] = QGenericArgument(typeNames[i].constData(), data);
  }
  // QMetaMethod::invoke takes a non-const object although the message methods are const. The
  // direct connection runs the call at once in this thread, which a return value requires.
  auto* target = const_cast<AppLocalizations*>(&table);
  const bool ok = method.invoke(target, Qt::DirectConnection, Q_RETURN_ARG(QString, call.text), arguments[0],
                                arguments[1], arguments[2]);
  EXPECT_TRUE(ok) << method.methodSignature().constData();
  return call;
}

std::map<QString, QMetaProperty> propertiesByName() {
  const QMetaObject& meta = AppLocalizations::staticMetaObject;
  std::map<QString, QMetaProperty> result;
  // Starting at the offset leaves out what QObject brings along, such as objectName, so the map's
  // size can be held against the number of messages without placeholders.
  for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
    result.emplace(QString::fromLatin1(meta.property(i).name()), meta.property(i));
  }
  return result;
}

std::map<QString, QMetaMethod> methodsByName() {
  const QMetaObject& meta = AppLocalizations::staticMetaObject;
  std::map<QString, QMetaMethod> result;
  // The offset skips inherited methods such as deleteLater. Since emplace keeps the first entry of
  // a name, overloads would collapse into one.
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    result.emplace(QString::fromLatin1(meta.method(i).name()), meta.method(i));
  }
  return result;
}

const AppLocalizations& table(const char* tag) { return lookupAppLocalizations(AppLocale::fromTag(QString::fromLatin1(tag))); }

// The source text as shown for numbers of the English "other" category (the calls above pass 7310 and
// up): each plural choice `{n, plural, one {…} other {… # …}}` becomes its "other" form, `#` the
// placeholder `{n}`.
QString otherForms(const QString& text) {
  static const QRegularExpression plural(QStringLiteral(R"(\{(\w+), plural,((?:\s*\w+ \{[^{}]*\})+)\s*\})"));
  static const QRegularExpression other(QStringLiteral(R"(other \{([^{}]*)\})"));
  QString shown = text;
  // Matching starts afresh after each replacement because the offsets have moved. `{count, plural,
  // one {# lesson} other {# lessons}}` becomes `{count} lessons`, which no longer matches the
  // plural pattern, so the loop ends.
  for (QRegularExpressionMatch match = plural.match(shown); match.hasMatch(); match = plural.match(shown)) {
    const QString form = other.match(match.captured(2)).captured(1);
    shown.replace(match.capturedStart(), match.capturedLength(),
                  QString(form).replace(QLatin1Char('#'), QLatin1Char('{') + match.captured(1) + QLatin1Char('}')));
  }
  return shown;
}

}  // namespace

TEST(AppLocalizationsTable, SourceTableHoldsTheFullKeySet) {
  const auto& messages = sourceTable();
  ASSERT_EQ(messages.size(), 633u);
  std::map<size_t, int> byParameterCount;
  for (const auto& message : messages) ++byParameterCount[message.placeholders.size()];
  EXPECT_EQ(byParameterCount[0], 514);
  EXPECT_EQ(byParameterCount[1], 98);
  EXPECT_EQ(byParameterCount[2], 17);
  EXPECT_EQ(byParameterCount[3], 4);
  // The four reads above have created entries 0 to 3 even if no message filled them, so a size of
  // 4 means that no message has more than three parameters.
  EXPECT_EQ(byParameterCount.size(), 4u);
}

TEST(AppLocalizationsTable, GeneratedClassHasOneMemberPerKeyWithItsParameters) {
  const auto properties = propertiesByName();
  const auto methods = methodsByName();
  EXPECT_EQ(properties.size(), 514u);
  EXPECT_EQ(methods.size(), 119u);
  // Together with the two sizes above, finding each source key among the members also rules out a
  // member that has no source message.
  for (const auto& message : sourceTable()) {
    SCOPED_TRACE(message.key.toStdString());
    if (message.placeholders.empty()) {
      ASSERT_TRUE(properties.contains(message.key));
      EXPECT_FALSE(properties.at(message.key).isWritable());
      EXPECT_EQ(properties.at(message.key).metaType().id(), QMetaType::QString);
      continue;
    }
    ASSERT_TRUE(methods.contains(message.key));
    const QMetaMethod& method = methods.at(message.key);
    ASSERT_EQ(method.parameterCount(), static_cast<int>(message.placeholders.size()));
    for (int i = 0; i < method.parameterCount(); ++i) {
      const auto& [name, type] = message.placeholders[i];
      EXPECT_EQ(QString::fromLatin1(method.parameterNames()[i]), name);
      const int expected = type == "int" ? QMetaType::Int : type == "String" ? QMetaType::QString : QMetaType::QVariant;
      EXPECT_EQ(method.parameterType(i), expected) << name.toStdString();
    }
  }
}

TEST(AppLocalizationsTable, EnglishTextsAreTheSourceTextsWithArgumentsInPlace) {
  const AppLocalizations& english = table("en");
  const auto properties = propertiesByName();
  const auto methods = methodsByName();
  for (const auto& message : sourceTable()) {
    SCOPED_TRACE(message.key.toStdString());
    if (message.placeholders.empty()) {
      EXPECT_EQ(properties.at(message.key).read(&english).toString(), message.text);
      continue;
    }
    const Call call = invoke(english, methods.at(message.key));
    QString restored = call.text;
    for (size_t i = 0; i < call.markers.size(); ++i) {
      // Turns "Export failed: ⟦error⟧" back into "Export failed: {error}", the form in which the
      // source table writes it.
      restored.replace(call.markers[i], QLatin1Char('{') + message.placeholders[i].first + QLatin1Char('}'));
    }
    EXPECT_EQ(restored, otherForms(message.text));
  }
}

TEST(AppLocalizationsTable, EveryLanguageHasEveryTextWithEachParameterOnce) {
  const auto properties = propertiesByName();
  const auto methods = methodsByName();
  for (const char* tag : {"ar", "de", "en", "es", "fr", "hi", "ja", "ko", "pt", "zh", "zh-Hant"}) {
    SCOPED_TRACE(tag);
    const AppLocalizations& language = table(tag);
    for (const auto& [name, property] : properties) {
      EXPECT_FALSE(property.read(&language).toString().isEmpty()) << name.toStdString();
    }
    for (const auto& [name, method] : methods) {
      const Call call = invoke(language, method);
      for (const QString& marker : call.markers) {
        EXPECT_EQ(call.text.count(marker), 1) << name.toStdString() << " " << marker.toStdString();
      }
    }
  }
}
