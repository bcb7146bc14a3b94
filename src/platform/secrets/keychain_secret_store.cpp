/*
 * Each operation builds a QtKeychain job for one key, starts it, suspends until it has finished
 * and then reads the outcome from the job itself. The job must therefore outlive its finished
 * signal, so it is owned here. An absent entry is an ordinary answer when reading or deleting;
 * other errors become SecretStoreUnavailable.
 */
#include "platform/secrets/keychain_secret_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <QMetaObject>
#include <memory>

namespace lumenfold {

namespace {

// The coroutine can resume from inside the job's own finished signal, where a plain delete would
// destroy the job while it is still emitting. Deletion is left to the event loop instead.
struct LaterDelete {
  void operator()(QObject* object) const { object->deleteLater(); }
};

template <typename J>
using JobPtr = std::unique_ptr<J, LaterDelete>;

template <typename J>
JobPtr<J> makeJob(const QString& service, const QString& key) {
  JobPtr<J> job(new J(service));
  // QtKeychain jobs delete themselves after finishing by default, which would give the job two
  // owners and leave error() and textData() reading a dead object.
  job->setAutoDelete(false);
  // A plain settings file is no place for a secret.
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

QCoro::Task<> run(QKeychain::Job& job) {
  // Started from the event loop, so that a job finishing at once still
  // finds the wait connected.
  QMetaObject::invokeMethod(
      &job, [&job] { job.start(); }, Qt::QueuedConnection);
  co_await qCoro(&job, &QKeychain::Job::finished);
}

[[noreturn]] void fail(const QKeychain::Job& job) {
  throw SecretStoreUnavailable(QStringLiteral("keyring: ") + job.errorString());
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::readSecret(const QString& keyArgument) {
  auto job = makeJob<QKeychain::ReadPasswordJob>(service_, keyArgument);
  co_await run(*job);
  if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job->error() != QKeychain::NoError) fail(*job);
  co_return job->textData();
}

QCoro::Task<> KeychainSecretStore::writeSecret(const QString& keyArgument, const QString& secret) {
  auto job = makeJob<QKeychain::WritePasswordJob>(service_, keyArgument);
  job->setTextData(secret);
  co_await run(*job);
  if (job->error() != QKeychain::NoError) fail(*job);
}

QCoro::Task<> KeychainSecretStore::deleteSecret(const QString& keyArgument) {
  auto job = makeJob<QKeychain::DeletePasswordJob>(service_, keyArgument);
  co_await run(*job);
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) fail(*job);
}

}  // namespace lumenfold
