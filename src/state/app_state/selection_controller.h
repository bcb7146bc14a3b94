#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "state/stores/record_store.h"

namespace lumenfold {

enum class SelectionKind { Task, Event, Goal };

// The multi-selection: ids of one kind of record at a time, plus the id a
// range selection starts from.
class SelectionController : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  const std::optional<SelectionKind>& kind() const { return kind_; }
  // In the order they were selected.
  const QStringList& ids() const { return selected_.ids(); }
  const std::optional<QString>& anchorId() const { return anchor_; }
  bool isNotEmpty() const { return !selected_.isEmpty(); }
  int count() const { return static_cast<int>(selected_.size()); }

  bool contains(SelectionKind kind, const QString& id) const {
    return kind_ == kind && selected_.contains(id);
  }
  bool containsTask(const QString& id) const { return contains(SelectionKind::Task, id); }
  bool containsEvent(const QString& id) const { return contains(SelectionKind::Event, id); }
  bool containsGoal(const QString& id) const { return contains(SelectionKind::Goal, id); }

  void toggle(SelectionKind kind, const QString& id);
  // Selects the run of `orderedIds` between the anchor and `id`.
  void rangeTo(SelectionKind kind, const QString& id, const QStringList& orderedIds);
  void replace(SelectionKind kind, const QStringList& ids);
  // Drops the ids for which `exists` answers false.
  void prune(const std::function<bool(const QString&)>& exists);
  void clear();

 signals:
  void changed();

 private:
  std::optional<SelectionKind> kind_;
  OrderedIdSet selected_;
  std::optional<QString> anchor_;
};

}  // namespace lumenfold
