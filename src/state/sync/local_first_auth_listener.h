#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace lumenfold {

class AppState;
class AuthService;

// Links the local data to an account once its address is verified, once
// per account until a sign-out; asks the server once per unverified account
// whether its address has been verified meanwhile. Both run a turn after
// the auth event, and not at all once the listener is gone.
class LocalFirstAuthListener : public QObject {
  Q_OBJECT

 public:
  LocalFirstAuthListener(AppState& app, AuthService& auth, QObject* parent = nullptr);

  const std::optional<QString>& linkedUid() const { return linked_; }

 private:
  void onAuthChanged();

  AppState& app_;
  AuthService& auth_;
  std::optional<QString> linked_;
  std::optional<QString> refreshed_;
};

}  // namespace lumenfold
