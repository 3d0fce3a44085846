/*
 * Reads members out of parsed JSON with one shared policy: absent and null count as empty, and a
 * type that does not fit raises JsonFormatError. The typed readers go through the same member
 * lookup and differ in how strict they are about the value found. Readers that return pointers
 * hand out views into the caller's JSON, while the text readers return copies.
 */
#include "services/ai/json_reading.h"

#include "core/text_trim.h"
#include "services/ai/json_format_error.h"

#include <algorithm>
#include <utility>
#include <vector>

using nlohmann::ordered_json;

namespace json_reading {

namespace {

// Being noreturn, it lets callers use the value right after their type test. A number under
// "question" gives: "question" is number, expected a string.
[[noreturn]] void wrongType(const char* key, const ordered_json& value, const char* expected) {
  throw JsonFormatError(std::string("\"") + key + "\" is " + value.type_name() + ", expected " + expected);
}

// Nesting depth of a value, counted without recursion (a reply may nest arrays thousands deep).
size_t depthOf(const ordered_json& value) {
  size_t deepest = 0;
  std::vector<std::pair<const ordered_json*, size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    // The pair is copied, not bound by reference, because pop_back destroys the element and the
    // loop below still needs its depth.
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, depth);
    for (const ordered_json& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// Writing JSON text recurses once per level; deeper values are refused rather than risking the stack.
constexpr size_t kMaxTextFormDepth = 256;

}  // namespace

QString textForm(const ordered_json& value) {
  // Strings return before dump, which would wrap them in quotes and escape them.
  if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
  // Depth 256 is still written out; 257 throws. The test must come before dump, which is the
  // recursive step.
  if (value.is_structured() && depthOf(value) > kMaxTextFormDepth) {
    throw JsonFormatError("a value is nested too deeply to be read as text");
  }
  return QString::fromStdString(value.dump());
}

// The pointer is valid only while the object lives unmodified. A member holding JSON null gives a
// non-null pointer, so callers test is_null themselves.
const ordered_json* member(const ordered_json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

QString optionalString(const ordered_json& object, const char* key) {
  const ordered_json* value = member(object, key);
  if (value == nullptr || value->is_null()) return {};
  if (!value->is_string()) wrongType(key, *value, "a string");
  return QString::fromStdString(value->get_ref<const std::string&>());
}

const ordered_json* optionalArray(const ordered_json& object, const char* key) {
  const ordered_json* value = member(object, key);
  if (value == nullptr || value->is_null()) return nullptr;
  if (!value->is_array()) wrongType(key, *value, "an array");
  return value;
}

QStringList stringList(const ordered_json& object, const char* key) {
  const ordered_json* array = optionalArray(object, key);
  if (array == nullptr) return {};
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(array->size()));
  for (const ordered_json& element : *array) {
    // One bad element rejects the whole list, and the error names the list's key, not the
    // element's position.
    if (!element.is_string()) wrongType(key, element, "an array of strings");
    texts.append(QString::fromStdString(element.get_ref<const std::string&>()));
  }
  return texts;
}

ordered_json toJson(const QStringList& texts) {
  ordered_json array = ordered_json::array();
  for (const QString& text : texts) array.push_back(text.toStdString());
  return array;
}

// Unlike optionalString, this accepts other types: 5 reads as "5". Only a value nested too deeply
// throws.
QString trimmedTextOf(const nlohmann::ordered_json& object, const char* key) {
  const nlohmann::ordered_json* value = member(object, key);
  if (value == nullptr || value->is_null()) return {};
  return trimText(textForm(*value));
}

}  // namespace json_reading
