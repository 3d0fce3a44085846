#pragma once

#include <QString>
#include <QUrl>

// A device code of the ChatGPT sign-in: the user enters `userCode` on the vendor's device page
// (`verificationUrl`) while the settings screen polls every `intervalSeconds` with the code.
struct ChatGptDeviceCode {
  QString userCode;       // shown to the user
  QString deviceAuthId;
  int intervalSeconds = 5;  // at least 1
  QUrl verificationUrl;   // the sign-in server's "/codex/device" page

  friend bool operator==(const ChatGptDeviceCode&, const ChatGptDeviceCode&) = default;
};
