#include "models/taggable.h"

#include <QMutex>
#include <QSet>
#include <array>

namespace lumenfold {

namespace {

// Whether something holds the value's data and keeps it from being freed:
// raw and literal texts point at memory that nothing here owns.
bool owned(const QString& text) { return text.data_ptr().isMutable(); }
bool owned(const QStringList&) { return true; }

// Tags are few, and so are the lists a planner puts them in, so a pool
// stays small for the life of the process.
template <typename T>
class Pool {
 public:
  static Pool& instance() {
    static Pool pool;
    return pool;
  }

  // The pooled copy equal to `value`, which is pooled if it is new.
  T find(const T& value) {
    QMutexLocker lock(&mutex_);
    const auto found = values_.constFind(value);
    if (found != values_.cend()) return *found;
    // A borrowed text would change with its owner's buffer under every
    // record that shares it.
    T kept = value;
    if (!owned(kept)) kept.detach();
    values_.insert(kept);
    return kept;
  }

 private:
  QMutex mutex_;
  QSet<T> values_;
};

// What this thread last took from the pool, by where the text or list it
// came with lies. A load hands over one copy of each text and list many
// times, so most records find theirs here without the lock; holding both
// copies keeps those places from being reused.
template <typename T>
class Recent {
 public:
  template <typename Find>
  void share(T& value, Find find) {
    if (!owned(value)) {
      value = find(value);
      return;
    }
    Slot& slot = slots_[(quintptr(value.constData()) >> 4) % slots_.size()];
    if (slot.from.constData() != value.constData() || slot.from.size() != value.size())
      slot = {value, find(value)};
    value = slot.pooled;
  }

 private:
  struct Slot {
    T from, pooled;
  };
  std::array<Slot, 64> slots_;
};

// Equal lists share one array, which a change to one record's list copies
// first; a long history then reads a handful of arrays, not one per record.
void share(QStringList& ids) {
  if (ids.isEmpty()) return;
  thread_local Recent<QStringList> recent;
  recent.share(ids, [](QStringList list) {
    for (QString& id : list) id = sharedTagId(id);
    return Pool<QStringList>::instance().find(list);
  });
}

}  // namespace

QString sharedTagId(const QString& id) {
  if (id.isEmpty()) return id;
  thread_local Recent<QString> recent;
  QString shared = id;
  recent.share(shared, [](const QString& text) { return Pool<QString>::instance().find(text); });
  return shared;
}

Taggable::Taggable(QStringList paths, std::optional<QString> mode, QStringList labels)
    : pathIds(std::move(paths)), modeId(std::move(mode)), labelIds(std::move(labels)) {
  share(pathIds);
  share(labelIds);
  if (modeId) modeId = sharedTagId(*modeId);
}

}  // namespace lumenfold
