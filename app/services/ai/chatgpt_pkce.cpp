/*
 * Makes the random values and the hashed challenge of a browser sign-in, all passed through one
 * base64url encoder.
 */
#include "services/ai/chatgpt_pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <vector>

namespace chatgpt_pkce {

namespace {

QString base64Url(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace

QString randomValue(int bytes) {
  // The generator fills whole 32-bit words, so the count is rounded up: 16 bytes take 4 words, 5
  // would take 2. Only the first `bytes` bytes are copied out.
  std::vector<quint32> words((static_cast<size_t>(bytes) + 3) / 4);
  QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
  const QByteArray raw(reinterpret_cast<const char*>(words.data()), bytes);
  return base64Url(raw);
}

QString codeVerifier() { return randomValue(32); }

QString codeChallenge(const QString& verifier) {
  return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QString state() { return randomValue(16); }

}  // namespace chatgpt_pkce
