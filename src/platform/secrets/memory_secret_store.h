#pragma once

#include <QHash>

#include "platform/secrets/secret_store.h"

namespace lumenfold {

// Secrets held in the process: the store the tests use. Switched off, it
// behaves like a desktop where no keyring service runs.
class MemorySecretStore : public SecretStore {
 public:
  QCoro::Task<std::optional<QString>> readSecret(const QString& key) override;
  QCoro::Task<> writeSecret(const QString& key, const QString& secret) override;
  QCoro::Task<> deleteSecret(const QString& key) override;

  void setAvailable(bool available) { available_ = available; }
  const QHash<QString, QString>& secrets() const { return secrets_; }

 private:
  void requireAvailable() const;

  QHash<QString, QString> secrets_;
  bool available_ = true;
};

}  // namespace lumenfold
