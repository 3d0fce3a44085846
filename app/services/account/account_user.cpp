/*
 * Converts a member record between its JSON form and the value type. Reading checks the type of
 * each field before taking it, and what toJson writes can be read back by fromJson.
 */
#include "services/account/account_user.h"

#include "services/ai/json_format_error.h"

namespace {

// The thrown text names the key but not the value found there. An empty string is accepted, since
// only the type is checked.
QString requiredText(const nlohmann::ordered_json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_string()) {
    throw JsonFormatError(std::string("member record: \"") + key + "\" is not text");
  }
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

AccountUser AccountUser::fromJson(const nlohmann::ordered_json& json) {
  if (!json.is_object()) throw JsonFormatError("member record: not an object");
  QString uuid = requiredText(json, "uuid");
  QString email = requiredText(json, "email");
  std::optional<QString> displayName;
  const auto name = json.find("display_name");
  if (name != json.end() && !name->is_null()) {
    if (!name->is_string()) throw JsonFormatError("member record: \"display_name\" is neither text nor null");
    displayName = QString::fromStdString(name->get<std::string>());
  }
  return AccountUser(std::move(uuid), std::move(email), std::move(displayName));
}

nlohmann::ordered_json AccountUser::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["uuid"] = uuid_.toStdString();
  json["email"] = email_.toStdString();
  // A default-constructed JSON value is null, so the key is written even without a name. An empty
  // name stays "" and is thus kept apart from none.
  json["display_name"] = displayName_ ? nlohmann::ordered_json(displayName_->toStdString()) : nlohmann::ordered_json();
  return json;
}
