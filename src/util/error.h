#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace lumenfold {

// The base of our own errors: a message that can be shown to the user as it
// is.
class Error : public std::runtime_error {
 public:
  explicit Error(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// The message of any error, in the form the user is shown.
inline QString errorMessage(const std::exception& e) {
  if (const auto* ours = dynamic_cast<const Error*>(&e)) return ours->message();
  return QString::fromUtf8(e.what());
}

}  // namespace lumenfold
