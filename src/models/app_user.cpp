/*
 * Builds a local profile, stamped with the current time when no creation time is given, and writes
 * its fields to JSON, empty texts included.
 */
#include "models/app_user.h"

namespace lumenfold {

AppUser::AppUser(QString id_, QString name_, QString avatarEmoji_,
                 std::optional<DateTime> createdAt_)
    : id(std::move(id_)),
      name(std::move(name_)),
      avatarEmoji(std::move(avatarEmoji_)),
      createdAt(createdAt_.value_or(Clock::now())) {}

Json AppUser::toJson() const {
  Json map = Json::object();
  map["id"] = id.toStdString();
  map["name"] = name.toStdString();
  map["avatarEmoji"] = avatarEmoji.toStdString();
  map["createdAt"] = createdAt.toIso8601().toStdString();
  return map;
}

}  // namespace lumenfold
