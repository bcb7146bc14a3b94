#pragma once

#include <QString>
#include <stdexcept>

namespace lumenfold::server {

// What a request is refused with: a code the client maps as it is
// ("permission-denied", "invalid-argument", "unauthenticated", ...) and a
// message for people.
class ServerError : public std::runtime_error {
 public:
  ServerError(QString code, const QString& message)
      : std::runtime_error(message.toStdString()), code_(std::move(code)), message_(message) {}
  const QString& code() const { return code_; }
  const QString& message() const { return message_; }
  // The HTTP status that goes with the code.
  int httpStatus() const;

 private:
  QString code_;
  QString message_;
};

}  // namespace lumenfold::server
