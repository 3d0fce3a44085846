/*
 * Builds the localized message from status and body first, then moves the body into its field.
 */
#include "services/speech/cloud/http_whisper_exception.h"

#include "l10n/l10n.h"

HttpWhisperException::HttpWhisperException(int statusCode, QString body)
    : AppError(l10n::tr().whisperServerError(QString::number(statusCode), body).toStdString()),
      statusCode_(statusCode),
      body_(std::move(body)) {}
