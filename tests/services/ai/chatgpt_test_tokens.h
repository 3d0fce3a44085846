#pragma once

// Tokens of the sign-in server as the tests make them: unsigned JWTs whose payload carries the vendor's
// claims, and the token replies that hold them.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace chatgpt_test {

inline QByteArray base64Url(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A JWT of three parts with `payload` as its claims (the signature is not checked by the client).
inline QString jwt(const nlohmann::ordered_json& payload) {
  const QByteArray header = base64Url(R"({"alg":"RS256","typ":"JWT"})");
  return QString::fromLatin1(header + '.' + base64Url(QByteArray::fromStdString(payload.dump())) + ".c2lnbmF0dXJl");
}

// The claims of an access token for an account, with its plan and, when given, the profile e-mail.
inline nlohmann::ordered_json claims(const std::string& accountId, const std::string& plan = "plus",
                                     const std::string& email = "") {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["https://api.openai.com/auth"] = {{"chatgpt_account_id", accountId}, {"chatgpt_plan_type", plan}};
  if (!email.empty()) payload["https://api.openai.com/profile"] = {{"email", email}};
  return payload;
}

}  // namespace chatgpt_test
