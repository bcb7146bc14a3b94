#pragma once

#include <QString>

#include <optional>

#include "models/model_object.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

// A local profile: the person whose data the application shows. Never
// synced; read back from its own table, so it has no JSON reader.
class AppUser : public ModelObject {
 public:
  AppUser(QString id, QString name, QString avatarEmoji,
          std::optional<DateTime> createdAt = std::nullopt);

  Json toJson() const;

  QString id;
  QString name;
  QString avatarEmoji;
  DateTime createdAt;
};

}  // namespace lumenfold
