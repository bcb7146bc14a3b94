#pragma once

#include "platform/secrets/secret_store.h"

namespace lumenfold {

// Secrets in the desktop's keyring (the Secret Service or KWallet on Linux,
// the Credential Manager on Windows, the Keychain on macOS) through
// QtKeychain, under one service name. Never stores anything in the clear.
class KeychainSecretStore : public SecretStore {
 public:
  explicit KeychainSecretStore(QString service = QStringLiteral("Lumenfold"));

  QCoro::Task<std::optional<QString>> readSecret(const QString& key) override;
  QCoro::Task<> writeSecret(const QString& key, const QString& secret) override;
  QCoro::Task<> deleteSecret(const QString& key) override;

 private:
  QString service_;
};

}  // namespace lumenfold
