/*
 * Picks the localized text for a refusal by its status; only the default branch puts the number
 * itself into the message, as "500" for a 500.
 */
#include "services/speech/cloud/chatgpt_transcribe_exception.h"

#include "l10n/l10n.h"

namespace {

QString messageFor(int statusCode, const QString& detail) {
  switch (statusCode) {
    case 401:
      return l10n::tr().chatgptLoginExpiredGoSettings();
    case 403:
      return l10n::tr().chatgptNoTranscribePlan(detail);
    case 413:
      return l10n::tr().chatgptChunkTooLarge(detail);
    case 429:
      return l10n::tr().chatgptRateLimited();
    default:
      return l10n::tr().chatgptTranscribeError(QString::number(statusCode), detail);
  }
}

}  // namespace

// The base is built before the members, so messageFor() reads `detail` before it is moved.
ChatGptTranscribeException::ChatGptTranscribeException(int statusCode, QString detail)
    : AppError(messageFor(statusCode, detail)), statusCode_(statusCode), detail_(std::move(detail)) {}
