#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lumenfold {

// The tag fields shared by tasks, events, goals, templates, chapters and the
// legacy habit. The lists belong to the record and are changed in place;
// `labelIds` may hold one label more than once, and the count matters.
struct Taggable {
  QStringList pathIds;
  std::optional<QString> modeId;
  QStringList labelIds;
};

}  // namespace lumenfold
