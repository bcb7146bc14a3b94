/*
 * Keeps the secrets in a hash and checks the availability switch before each operation. Switched
 * off, it throws and leaves the contents untouched, so they are there again once it is switched
 * on.
 */
#include "platform/secrets/memory_secret_store.h"

namespace lumenfold {

void MemorySecretStore::requireAvailable() const {
  if (!available_) throw SecretStoreUnavailable(QStringLiteral("no keyring service is running"));
}

QCoro::Task<std::optional<QString>> MemorySecretStore::readSecret(const QString& key) {
  requireAvailable();
  const auto it = secrets_.constFind(key);
  co_return it == secrets_.constEnd() ? std::nullopt : std::optional(*it);
}

QCoro::Task<> MemorySecretStore::writeSecret(const QString& key, const QString& secret) {
  requireAvailable();
  secrets_.insert(key, secret);
  co_return;
}

QCoro::Task<> MemorySecretStore::deleteSecret(const QString& key) {
  requireAvailable();
  secrets_.remove(key);
  co_return;
}

}  // namespace lumenfold
