#pragma once

#include "core/app_error.h"

#include <QString>

// Every failure of the member account service as the user sees it. `code` is the service's own error
// code, "error" when it sent none, "network" when the service could not be reached and "bad_response"
// when its reply could not be read; `message()` is ready to be shown (the service's own text or one of the
// message table); `status` is the HTTP status of the reply, 0 when there was none. The texts never hold a
// token, a password or a reply body.
class AccountApiException : public AppError {
 public:
  AccountApiException(QString code, QString message, int status);

  const QString& code() const { return code_; }
  int status() const { return status_; }

  // The failures the client makes itself, with their texts in the interface language.
  static AccountApiException timeout();
  static AccountApiException unreachable();
  static AccountApiException unreadable(int status);
  static AccountApiException incompleteSignIn();

 private:
  QString code_;
  int status_;
};
