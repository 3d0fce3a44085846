/*
 * Hashes a model file in full and compares the result with an expected SHA-256. The comparison
 * looks first in a process-wide table guarded by a mutex, and reads the file only when its key is
 * absent.
 */
#include "services/speech/models/live_stt_file_digest.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <atomic>
#include <memory>

#include <openssl/evp.h>

namespace {

std::atomic<int> filesHashed{0};

}  // namespace

QByteArray liveSttSha256Of(model_trust::ModelFileReader& reader) {
  if (!reader.isOpen() || !reader.rewind()) return {};
  // Counted before the first read, so a hash that fails later counts too.
  filesHashed.fetch_add(1);
  // libcrypto's digest, which uses the processor's SHA instructions: a whole set well under a second.
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 read = reader.read(buffer.data(), buffer.size());
    if (read < 0) return {};
    if (read == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.constData(), static_cast<size_t>(read)) != 1) return {};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
  return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

bool liveSttDigestMatches(model_trust::ModelFileReader& reader, const QByteArray& sha256) {
  static QMutex mutex;
  static QHash<QString, QByteArray> known;
  const model_trust::FileIdentity id = reader.identity();
  // Device 5, file 77, size 100 and change time 9 give "5:77:100:9"; a changed file gets a new key
  // and is hashed again.
  const QString key =
      QStringLiteral("%1:%2:%3:%4").arg(id.device).arg(id.file).arg(reader.size()).arg(reader.changedNs());
  {
    QMutexLocker locker(&mutex);
    if (const auto it = known.constFind(key); it != known.constEnd()) return *it == sha256.toLower();
  }
  // Hashed with the mutex released, so a long read does not hold up other lookups; two threads may
  // both hash one file and store equal digests.
  const QByteArray digest = liveSttSha256Of(reader);
  // A failed read is not kept, so the next call tries again.
  if (digest.isEmpty()) return false;
  QMutexLocker locker(&mutex);
  known.insert(key, digest);
  return digest == sha256.toLower();
}

int liveSttFilesHashed() { return filesHashed.load(); }
