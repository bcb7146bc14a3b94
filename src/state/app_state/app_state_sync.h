#pragma once

#include <QHash>

#include "state/app_state/app_state_context.h"
#include "state/app_state/sync_coordinator.h"

namespace lumenfold {

// The sync surface: dirty records, holds, acknowledgements and tombstones.
class AppStateSync : public virtual AppStateContext {
 public:
  static constexpr int kTombstoneMaxAgeDays = 90;

  std::vector<std::shared_ptr<Event>> dirtyEvents() { return syncCoordinator().dirtyEvents(); }
  std::vector<std::shared_ptr<Task>> dirtyTasks() { return syncCoordinator().dirtyTasks(); }
  std::vector<std::shared_ptr<Tag>> dirtyTags() { return syncCoordinator().dirtyTags(); }
  std::vector<std::shared_ptr<Goal>> dirtyGoals() { return syncCoordinator().dirtyGoals(); }
  std::vector<std::shared_ptr<Canvas>> dirtyCanvases() { return syncCoordinator().dirtyCanvases(); }
  std::vector<std::shared_ptr<Calendar>> dirtyCalendars() {
    return syncCoordinator().dirtyCalendars();
  }
  std::vector<std::shared_ptr<WeatherRecord>> dirtyWeather() {
    return syncCoordinator().dirtyWeather();
  }
  std::vector<std::shared_ptr<Chapter>> dirtyChapters() {
    return syncCoordinator().dirtyChapters();
  }
  std::vector<std::shared_ptr<Template>> dirtyTemplates() {
    return syncCoordinator().dirtyTemplates();
  }

  qint64 markEpoch() const { return core_.tracker.markEpoch(); }
  int holdSync(const QString& id);
  // The last release pokes the sync engine, after the current event's work.
  void releaseSync(const QString& id);
  bool isSyncHeld(const QString& id) const { return syncHolds_.contains(id); }
  void applySyncResponse(const std::vector<Json>& acknowledgements,
                         const PushedEditCounts& pushedEditCounts,
                         const RemoteDocuments& remote = {});
  int pruneTombstones();
  bool purgeUnsyncedTombstone(const QString& id);
  // Stamp and save without notifying or recording undo; nothing happens
  // when the record's share may not be edited.
  void markEventQuiet(Event& event);
  void markChapterQuiet(SyncEntity& record);
  int unsyncedCount() const;
  // Dirty records, live and deleted, that belong to a share.
  int unsyncedSharedCount() const;
  // Every share id a record of this device carries, in first-seen order.
  QStringList localShareIds() const;
  // Nothing is written to the file from now on: after a failed load the
  // stores hold less than it does.
  void holdWrites();

 private:
  void markQuiet(SyncEntity& record);

  // Open sync holds per record id.
  QHash<QString, int> syncHolds_;
};

}  // namespace lumenfold
