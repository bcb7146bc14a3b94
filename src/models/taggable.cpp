#include "models/taggable.h"

#include <QMutex>
#include <QSet>

namespace lumenfold {

namespace {

// Tags are few, so the pool stays small for the life of the process.
struct TagIdPool {
  QMutex mutex;
  QSet<QString> ids;
};

TagIdPool& pool() {
  static TagIdPool instance;
  return instance;
}

void share(QStringList& ids) {
  for (QString& id : ids) id = sharedTagId(id);
}

}  // namespace

QString sharedTagId(const QString& id) {
  if (id.isEmpty()) return id;
  TagIdPool& p = pool();
  QMutexLocker lock(&p.mutex);
  const auto found = p.ids.constFind(id);
  if (found != p.ids.cend()) return *found;
  p.ids.insert(id);
  return id;
}

Taggable::Taggable(QStringList paths, std::optional<QString> mode, QStringList labels)
    : pathIds(std::move(paths)), modeId(std::move(mode)), labelIds(std::move(labels)) {
  share(pathIds);
  share(labelIds);
  if (modeId) modeId = sharedTagId(*modeId);
}

}  // namespace lumenfold
