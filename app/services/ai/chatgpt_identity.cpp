#include "services/ai/chatgpt_identity.h"

#include "services/ai/json_reading.h"

#include <QByteArray>
#include <QStringList>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

// The member of an object claim, or nullptr; a claim that is not an object has no members.
const ordered_json* claim(const ordered_json& payload, const QString& name) {
  const ordered_json* value = json_reading::member(payload, name.toStdString().c_str());
  return value != nullptr && value->is_object() ? value : nullptr;
}

// The text form of a member; "" when the member is missing or null.
QString claimText(const ordered_json* object, const char* key) {
  if (object == nullptr) return {};
  const ordered_json* value = json_reading::member(*object, key);
  if (value == nullptr || value->is_null()) return {};
  return json_reading::textForm(*value);
}

}  // namespace

ChatGptIdentity decodeChatGptIdentity(const QString& jwt, const ChatGptOAuthSettings& settings) {
  const QStringList parts = jwt.split(QLatin1Char('.'));
  if (parts.size() != 3) return {};
  try {
    QByteArray payload = parts[1].toLatin1();
    payload.replace('-', '+').replace('_', '/');
    while (payload.size() % 4 != 0) payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    // The JSON reader refuses text that is not UTF-8.
    const QByteArray& json = *decoded;
    const ordered_json object = ordered_json::parse(json.constData(), json.constData() + json.size());
    if (!object.is_object()) return {};
    const ordered_json* auth = claim(object, settings.authClaim);
    const ordered_json* profile = claim(object, settings.profileClaim);
    ChatGptIdentity identity;
    identity.accountId = claimText(auth, "chatgpt_account_id");
    identity.email = claimText(profile, "email");
    if (identity.email.isEmpty()) identity.email = claimText(&object, "email");
    identity.planType = claimText(auth, "chatgpt_plan_type");
    return identity;
  } catch (...) {
    return {};
  }
}
