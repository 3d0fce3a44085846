/*
 * Builds the failures that the client itself detects, pairing a fixed code with a text looked up
 * at the moment of the call. The two "network" failures differ only in their text, and of the four
 * only an unreadable reply takes a status from its caller.
 */
#include "services/account/account_api_exception.h"

#include "l10n/l10n.h"

AccountApiException::AccountApiException(QString code, QString message, int status)
    : AppError(message), code_(std::move(code)), status_(status) {}

AccountApiException AccountApiException::timeout() {
  return AccountApiException(QStringLiteral("network"), l10n::tr().networkTimeout(), 0);
}

AccountApiException AccountApiException::unreachable() {
  return AccountApiException(QStringLiteral("network"), l10n::tr().networkUnavailable(), 0);
}

AccountApiException AccountApiException::unreadable(int status) {
  return AccountApiException(QStringLiteral("bad_response"), l10n::tr().serverBadResponseCode(QString::number(status)),
                             status);
}

AccountApiException AccountApiException::incompleteSignIn() {
  return AccountApiException(QStringLiteral("bad_response"), l10n::tr().serverBadResponse(), 0);
}
