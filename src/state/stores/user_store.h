#pragma once

#include <QCoroTask>
#include <functional>
#include <memory>
#include <vector>

#include "models/app_user.h"

namespace lumenfold {

// The local profiles. Not a record store: profiles are never synced.
class UserStore {
 public:
  using UserList = std::vector<std::shared_ptr<AppUser>>;

  UserStore(std::function<QString()> newId, std::function<void()> onUsersChanged,
            std::function<QCoro::Task<>(const UserList&)> persistUsers);

  UserList users;
  QString uid = kDefaultProfileId;

  // Adds the "Me" profile when there is none; nothing is saved or notified.
  void ensureDefault();
  std::shared_ptr<AppUser> createUser(const QString& name);
  void renameUser(AppUser& user, const QString& name);
  // The profile whose id is uid, else the first one.
  std::shared_ptr<AppUser> currentUser() const;
  // Never fails: a failed write is printed and the profiles stay in memory.
  QCoro::Task<> persist();

  static const QStringList& avatarRota();

 private:
  std::function<QString()> newId_;
  std::function<void()> onUsersChanged_;
  std::function<QCoro::Task<>(const UserList&)> persistUsers_;
};

}  // namespace lumenfold
