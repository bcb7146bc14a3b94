/*
 * Keeps the local profiles in memory and passes changes to the callbacks given at construction.
 * Creating or renaming a profile changes memory first, then starts a save, then notifies; an unset
 * callback is skipped.
 */
#include "state/stores/user_store.h"

#include <QDebug>
#include <exception>

namespace lumenfold {

UserStore::UserStore(std::function<QString()> newId, std::function<void()> onUsersChanged,
                     std::function<QCoro::Task<>(const UserList&)> persistUsers)
    : newId_(std::move(newId)),
      onUsersChanged_(std::move(onUsersChanged)),
      persistUsers_(std::move(persistUsers)) {}

const QStringList& UserStore::avatarRota() {
  static const QStringList rota = {
      QStringLiteral("\U0001F98A"), QStringLiteral("\U0001F43C"), QStringLiteral("\U0001F989"),
      QStringLiteral("\U0001F419"), QStringLiteral("\U0001F984"), QStringLiteral("\U0001F41D"),
      QStringLiteral("\U0001F98B"), QStringLiteral("\U0001F422"), QStringLiteral("\U0001F99C"),
      QStringLiteral("\U0001F433"),
  };
  return rota;
}

void UserStore::ensureDefault() {
  if (!users.empty()) return;
  users.push_back(std::make_shared<AppUser>(kDefaultProfileId, QStringLiteral("Me"),
                                            QStringLiteral("\U0001F642")));
}

std::shared_ptr<AppUser> UserStore::createUser(const QString& name) {
  QString finalName = name.trimmed();
  if (finalName.isEmpty()) finalName = QStringLiteral("User %1").arg(users.size() + 1);
  // The size is read before the new profile joins: one profile gives index 1, twelve give 12 % 10
  // = 2. The divisor must match the length of the rota.
  const QString& emoji = avatarRota()[static_cast<qsizetype>(users.size() % 10)];
  auto user = std::make_shared<AppUser>(newId_(), finalName, emoji);
  users.push_back(user);
  // The task is not awaited, so the notification below may run before the write has finished.
  persist();
  if (onUsersChanged_) onUsersChanged_();
  return user;
}

void UserStore::renameUser(AppUser& user, const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty() || trimmed == user.name) return;
  user.name = trimmed;
  persist();
  if (onUsersChanged_) onUsersChanged_();
}

std::shared_ptr<AppUser> UserStore::currentUser() const {
  for (const auto& u : users) {
    if (u->id == uid) return u;
  }
  // Null when the list is empty; ensureDefault gives it a profile to fall back on.
  return users.empty() ? nullptr : users.front();
}

QCoro::Task<> UserStore::persist() {
  if (!persistUsers_) co_return;
  // createUser and renameUser drop the task, so an exception left inside it would go unseen; it is
  // logged here instead.
  try {
    co_await persistUsers_(users);
  } catch (const std::exception& e) {
    qWarning().noquote() << "Failed to persist users: " + QString::fromUtf8(e.what());
  }
}

}  // namespace lumenfold
