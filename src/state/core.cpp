/*
 * Wires the tracker, the stores and the undo service together and takes the links apart again. The
 * stores report to the tracker, whose callbacks lead out through callbacks_, while the undo
 * service is built from the tracker and the list of stores. Since it is built after them, the
 * constructor body has to hand it back to them, and the destructor withdraws it first.
 */
#include "state/core.h"

namespace lumenfold {

namespace {

template <std::size_t N>
std::vector<RecordStoreBase*> asVector(const std::array<RecordStoreBase*, N>& stores) {
  return {stores.begin(), stores.end()};
}

}  // namespace

Core::Core(CoreCallbacks callbacks)
    : callbacks_(std::move(callbacks)),
      tracker([this](const TouchList& records) { callbacks_.routeNotify(records); },
              [this] { callbacks_.requestSave(); }),
      events(tracker),
      tasks(tracker),
      tags(tracker),
      goals(tracker),
      canvases(tracker),
      calendars(tracker),
      weather(tracker),
      chapters(tracker),
      templates(tracker),
      stores_(storeArray()),
      undo([this](
               const std::optional<QString>& shareId) { return callbacks_.canEditShare(shareId); },
           tracker, asVector(stores_)),
      users(
          MutationTracker::newId, [this] { callbacks_.onUsersChanged(); },
          [this](const UserStore::UserList& list) { return callbacks_.persistUsers(list); }) {
  for (std::size_t i = 0; i < stores_.size(); ++i) {
    // A store at another place would file its records under another kind.
    Q_ASSERT(stores_[i]->kind() == kStoredKinds[i]);
    stores_[i]->setUndoService(&undo);
  }
  tracker.setUndoService(&undo);
  // A record whose kind has no store here counts as held; otherwise its own store decides.
  tracker.setHolderCheck([this](const SyncEntity& record) {
    const std::size_t at = storeIndex(record.recordKind());
    return at >= stores_.size() || stores_[at]->holds(record);
  });
}

// Places each store by its kind's index, the order store() relies on.
std::array<RecordStoreBase*, Core::kStoreCount> Core::storeArray() {
  std::array<RecordStoreBase*, kStoreCount> out{};
  forEachKind([&](auto kind) { out[storeIndex(kind)] = &storeOf<kind>(); });
  return out;
}

Core::~Core() {
  // The undo service goes first; nothing may report to it after that.
  tracker.setUndoService(nullptr);
  // The check captures `this` and reads stores_, which is destroyed before the tracker, so it must
  // not remain installed.
  tracker.setHolderCheck(nullptr);
  for (RecordStoreBase* store : stores_) store->setUndoService(nullptr);
}

}  // namespace lumenfold
