/*
 * Each operation builds a QtKeychain job, lets run() start it and wait for its end, then reads the
 * job's error code. A missing entry is an ordinary outcome for reading and deleting; other errors
 * are thrown as SecureStoreError.
 */
#include "platform/keychain_secure_store.h"

#include <QCoroSignal>
#include <QMetaObject>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// Starts the job on the next turn of the event loop, so the coroutine is already waiting for
// `finished` even when the back end finishes at once (it does when no keyring is reachable).
QCoro::Task<void> run(QKeychain::Job& job) {
  // A job normally deletes itself once finished. Here the caller's unique_ptr owns it and still
  // reads its error and text after the wait, so self-deletion would leave a dangling pointer and a
  // second delete.
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  QMetaObject::invokeMethod(&job, [&job] { job.start(); }, Qt::QueuedConnection);
  co_await qCoro(&job, &QKeychain::Job::finished);
}

SecureStoreError failure(const char* action, const QKeychain::Job& job) {
  return SecureStoreError(QStringLiteral("The secure credential store could not %1 \"%2\" (error %3: %4).")
                              .arg(QString::fromLatin1(action), job.key())
                              .arg(int(job.error()))
                              .arg(job.errorString()));
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString serviceName) : serviceName_(std::move(serviceName)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
  // The coroutine frame owns the job, which keeps it alive across the wait below.
  auto job = std::make_unique<QKeychain::ReadPasswordJob>(serviceName_);
  job->setKey(key);
  co_await run(*job);
  // Tested before the general error check, so that a key never stored gives an empty result
  // instead of an exception.
  if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job->error() != QKeychain::NoError) throw failure("read", *job);
  co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value) {
  auto job = std::make_unique<QKeychain::WritePasswordJob>(serviceName_);
  job->setKey(key);
  job->setTextData(value);
  co_await run(*job);
  if (job->error() != QKeychain::NoError) throw failure("store", *job);
}

QCoro::Task<void> KeychainSecureStore::remove(QString key) {
  auto job = std::make_unique<QKeychain::DeletePasswordJob>(serviceName_);
  job->setKey(key);
  co_await run(*job);
  // Deleting an absent key counts as success, so a removal can be repeated.
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
    throw failure("delete", *job);
  }
}
