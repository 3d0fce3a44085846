#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// Readers shared by the records that model replies and stored JSON are read into. `key` names the field
// in the error of a value of the wrong type.
namespace json_reading {

// The text form of any JSON value: a string as it stands, numbers in decimal, true/false, null as
// "null", arrays and objects as JSON text.
QString textForm(const nlohmann::ordered_json& value);

// A string member; absent or null gives the empty text; any other type is a JsonFormatError.
QString optionalString(const nlohmann::ordered_json& object, const char* key);

// An array of strings; absent or null gives the empty list; another type, or an element that is not a
// string, is a JsonFormatError.
QStringList stringList(const nlohmann::ordered_json& object, const char* key);

// The array member, or nullptr when absent or null; another type is a JsonFormatError.
const nlohmann::ordered_json* optionalArray(const nlohmann::ordered_json& object, const char* key);

// The member, or nullptr when absent. Works on any value (non-objects have no members).
const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, const char* key);

// The trimmed text form of a member of any type; absent or null gives the empty text.
QString trimmedTextOf(const nlohmann::ordered_json& object, const char* key);

nlohmann::ordered_json toJson(const QStringList& texts);

}  // namespace json_reading
