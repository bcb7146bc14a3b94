#pragma once

#include <QString>

#include "util/error.h"

namespace lumenfold {

// A refusal or failure of the cloud side, named by a short code
// ("unavailable", "deadline-exceeded", "unauthenticated", "permission-denied",
// "invalid-argument", "not-found", "wrong-password", "email-already-in-use",
// "no-current-user", …) the callers decide on. The message may be empty.
class CloudError : public Error {
 public:
  explicit CloudError(QString code, const QString& message = {})
      : Error(message.isEmpty() ? code : message), code_(std::move(code)), text_(message) {}

  const QString& code() const { return code_; }
  // The message alone; empty when the error carries none.
  const QString& text() const { return text_; }

 private:
  QString code_;
  QString text_;
};

}  // namespace lumenfold
