#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lumenfold {

// The tag fields shared by tasks, events, goals, templates, chapters and the
// legacy habit. The lists belong to the record and are changed in place;
// `labelIds` may hold one label more than once, and the count matters.
struct Taggable {
  Taggable() = default;
  // Records made here share one copy of each tag id, so code that walks a
  // long history can tell two ids apart by where their text lies, and one
  // copy of each list of them.
  Taggable(QStringList pathIds, std::optional<QString> modeId, QStringList labelIds);

  QStringList pathIds;
  std::optional<QString> modeId;
  QStringList labelIds;
};

// The one shared copy of a tag id with this text.
QString sharedTagId(const QString& id);

}  // namespace lumenfold
