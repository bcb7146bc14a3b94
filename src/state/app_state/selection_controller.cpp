/*
 * Changes the multi-selection and emits changed() once the new state is complete. Kind, ids and
 * anchor are kept in step: ids of two kinds are never mixed, and a selection that becomes empty
 * loses its kind and anchor too. A toggle sets the anchor that a later range starts from.
 */
#include "state/app_state/selection_controller.h"

#include <QSet>
#include <algorithm>

namespace lumenfold {

void SelectionController::toggle(SelectionKind kind, const QString& id) {
  if (kind_ != kind) {
    selected_.clear();
    kind_ = kind;
  }
  if (!selected_.remove(id)) selected_.insert(id);
  if (selected_.isEmpty()) {
    kind_.reset();
    anchor_.reset();
  } else {
    // Also when the id was just taken out: the next range starts there.
    anchor_ = id;
  }
  emit changed();
}

void SelectionController::rangeTo(SelectionKind kind, const QString& id,
                                  const QStringList& orderedIds) {
  // A range needs an anchor of the same kind that is still in the list; without one the call acts
  // as a plain toggle.
  const qsizetype from = anchor_ && kind_ == kind ? orderedIds.indexOf(*anchor_) : -1;
  const qsizetype to = orderedIds.indexOf(id);
  if (from < 0 || to < 0) {
    toggle(kind, id);
    return;
  }
  kind_ = kind;
  selected_.clear();
  // Runs either way with both ends included: anchor at 4 and id at 2 select 2, 3 and 4. The anchor
  // stays for the next range.
  for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i) {
    selected_.insert(orderedIds[i]);
  }
  emit changed();
}

void SelectionController::replace(SelectionKind kind, const QStringList& ids) {
  const QSet<QString> wanted(ids.begin(), ids.end());
  // Compares as sets, so repeated ids or another order alone tell the listeners nothing.
  if (kind_ == kind && wanted.size() == selected_.size() &&
      std::all_of(wanted.begin(), wanted.end(),
                  [this](const QString& id) { return selected_.contains(id); })) {
    return;
  }
  selected_.clear();
  for (const QString& id : ids) selected_.insert(id);
  if (selected_.isEmpty()) {
    kind_.reset();
    anchor_.reset();
  } else {
    kind_ = kind;
  }
  emit changed();
}

void SelectionController::prune(const std::function<bool(const QString&)>& exists) {
  bool anchorGone = false;
  OrderedIdSet kept;
  for (const QString& id : selected_.ids()) {
    if (exists(id)) {
      kept.insert(id);
    } else if (anchor_ == id) {
      anchorGone = true;
    }
  }
  // The kept ids are a subset, so equal sizes mean nothing was dropped.
  if (kept.size() == selected_.size()) return;
  selected_ = std::move(kept);
  if (selected_.isEmpty()) {
    kind_.reset();
    anchor_.reset();
  } else if (anchorGone) {
    anchor_.reset();
  }
  emit changed();
}

void SelectionController::clear() {
  if (selected_.isEmpty() && !kind_) return;
  selected_.clear();
  kind_.reset();
  anchor_.reset();
  emit changed();
}

}  // namespace lumenfold
