#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// A member of the account service, as its replies describe one and as it is kept between runs.
class AccountUser {
 public:
  AccountUser(QString uuid, QString email, std::optional<QString> displayName = std::nullopt)
      : uuid_(std::move(uuid)), email_(std::move(email)), displayName_(std::move(displayName)) {}

  const QString& uuid() const { return uuid_; }
  const QString& email() const { return email_; }
  const std::optional<QString>& displayName() const { return displayName_; }

  // Reads "uuid", "email" and "display_name" of a JSON object. Throws JsonFormatError when the value is
  // not an object, when "uuid" or "email" is missing or not text, or when "display_name" is neither text
  // nor null (a missing one reads as none).
  static AccountUser fromJson(const nlohmann::ordered_json& json);

  // Exactly "uuid", "email" and "display_name" (null when there is none), in this order.
  nlohmann::ordered_json toJson() const;

  friend bool operator==(const AccountUser&, const AccountUser&) = default;

 private:
  QString uuid_;
  QString email_;
  std::optional<QString> displayName_;
};
