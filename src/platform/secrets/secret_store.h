#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "util/error.h"

namespace lumenfold {

// No keyring service answered, or it refused: what was asked is not done.
class SecretStoreUnavailable : public Error {
 public:
  using Error::Error;
};

// Secrets kept out of the database, one text per key, in the user's keyring.
// Every operation throws SecretStoreUnavailable when the keyring cannot do it;
// nothing falls back to a clear copy.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // None when nothing is kept under the key.
  virtual QCoro::Task<std::optional<QString>> readSecret(const QString& key) = 0;
  virtual QCoro::Task<> writeSecret(const QString& key, const QString& secret) = 0;
  // Deleting a key that holds nothing is no error.
  virtual QCoro::Task<> deleteSecret(const QString& key) = 0;
};

}  // namespace lumenfold
