/*
 * Converts course previews between JSON and their structs, checking the shape while reading. A
 * wrong type in a named member throws, while an unusable list element is merely skipped.
 * `CoursePreviewResult::fromJson` reads its modules through `CoursePreviewModule::fromJson`, so an
 * exception from one module ends the whole read.
 */
#include "services/ai/course_preview_result.h"

#include "core/text_trim.h"
#include "l10n/l10n.h"
#include "services/ai/ai_chat_exception.h"

using nlohmann::ordered_json;

namespace {

// The member when present and not null.
const ordered_json* present(const ordered_json& object, const char* key) {
  // On a value that is not an object `find` returns the end iterator, so such input reads as
  // having no members and gives an empty preview instead of an exception.
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

QString stringOf(const ordered_json& value) {
  // `get_ref` throws the JSON library's own exception for a value that is not a string, so callers
  // must test `is_string` first.
  return QString::fromStdString(value.get_ref<const std::string&>());
}

// The string elements of an array, trimmed, blank ones dropped; other elements are skipped.
QStringList trimmedStrings(const ordered_json* array) {
  QStringList texts;
  if (array == nullptr) return texts;
  for (const ordered_json& element : *array) {
    if (!element.is_string()) continue;
    const QString text = trimText(stringOf(element));
    if (!text.isEmpty()) texts.append(text);
  }
  return texts;
}

ordered_json stringArray(const QStringList& texts) {
  // Created as an array explicitly: a default value is JSON null and would stay null for an empty
  // list, instead of becoming [].
  ordered_json array = ordered_json::array();
  for (const QString& text : texts) array.push_back(text.toStdString());
  return array;
}

}  // namespace

CoursePreviewModule CoursePreviewModule::fromJson(const ordered_json& object) {
  const ordered_json* title = present(object, "title");
  // Stricter than the treatment of list elements: a module that is a number is skipped by the
  // caller, but a module whose title is a number fails the whole preview.
  if (title != nullptr && !title->is_string()) throw AiChatException(l10n::tr().aiPreviewUnitFormat());
  const ordered_json* prep = present(object, "prep");
  if (prep != nullptr && !prep->is_string()) throw AiChatException(l10n::tr().aiPreviewUnitFormat());
  return {.title = title == nullptr ? QString() : trimText(stringOf(*title)),
          .prep = prep == nullptr ? QString() : trimText(stringOf(*prep))};
}

ordered_json CoursePreviewModule::toJson() const {
  ordered_json object = ordered_json::object();
  object["title"] = title.toStdString();
  object["prep"] = prep.toStdString();
  return object;
}

CoursePreviewResult CoursePreviewResult::fromJson(const ordered_json& object) {
  const ordered_json* modules = present(object, "modules");
  const ordered_json* prepPoints = present(object, "prep_points");
  const ordered_json* keywords = present(object, "keywords");
  // All shape checks come before any element is read, lists first. If both a list and the overview
  // have the wrong type, the list's message is the one thrown.
  for (const ordered_json* list : {modules, prepPoints, keywords}) {
    if (list != nullptr && !list->is_array()) throw AiChatException(l10n::tr().aiPreviewFormat());
  }
  const ordered_json* overview = present(object, "overview");
  if (overview != nullptr && !overview->is_string()) throw AiChatException(l10n::tr().aiPreviewOverviewFormat());

  CoursePreviewResult result;
  if (modules != nullptr) {
    for (const ordered_json& element : *modules) {
      if (!element.is_object()) continue;
      CoursePreviewModule module = CoursePreviewModule::fromJson(element);
      // A module without a title is dropped even if it has a prep: {"title": " ", "prep": "x"}
      // trims to an empty title and leaves no entry.
      if (!module.title.isEmpty()) result.modules.append(std::move(module));
    }
  }
  result.overview = overview == nullptr ? QString() : trimText(stringOf(*overview));
  result.prepPoints = trimmedStrings(prepPoints);
  result.keywords = trimmedStrings(keywords);
  return result;
}

ordered_json CoursePreviewResult::toJson() const {
  ordered_json object = ordered_json::object();
  // `ordered_json` keeps insertion order, so the order of these assignments is the key order of
  // the output.
  object["overview"] = overview.toStdString();
  ordered_json moduleArray = ordered_json::array();
  for (const CoursePreviewModule& module : modules) moduleArray.push_back(module.toJson());
  object["modules"] = std::move(moduleArray);
  object["prep_points"] = stringArray(prepPoints);
  object["keywords"] = stringArray(keywords);
  return object;
}
