#include "state/app_state/sync_coordinator.h"

#include "state/mutation_tracker.h"

namespace lumenfold {

SyncCoordinator::SyncCoordinator(MutationTracker& tracker, EventStore& events, TaskStore& tasks,
                                 TagStore& tags, GoalStore& goals, CanvasStore& canvases,
                                 CalendarStore& calendars, WeatherStore& weather,
                                 ChapterStore& chapters, TemplateStore& templates)
    : tracker_(tracker),
      events_(events),
      tasks_(tasks),
      tags_(tags),
      goals_(goals),
      canvases_(canvases),
      calendars_(calendars),
      weather_(weather),
      chapters_(chapters),
      templates_(templates) {}

std::shared_ptr<SyncEntity> SyncCoordinator::ackRecord(const Json& kind, const QString& id) const {
  const std::string name = kind.is_string() ? kind.get<std::string>() : std::string();
  const RecordStoreBase* store = &tasks_;
  if (name == "event") {
    store = &events_;
  } else if (name == "tag") {
    store = &tags_;
  } else if (name == "goal") {
    store = &goals_;
  } else if (name == "canvas") {
    store = &canvases_;
  } else if (name == "calendar") {
    store = &calendars_;
  } else if (name == "weather") {
    store = &weather_;
  } else if (name == "chapter") {
    store = &chapters_;
  } else if (name == "template") {
    store = &templates_;
  }
  return store->anyEntityById(id);
}

void SyncCoordinator::acknowledge(const Json& ack, const PushedEditCounts& pushedEditCounts) {
  const std::optional<QString> id = json::optText(ack, "id");
  if (!id) return;
  const qint64 serverSeq = json::optInteger(ack, "serverSeq").value_or(0);
  const Json* kind = json::find(ack, "kind");
  const std::shared_ptr<SyncEntity> record = ackRecord(kind ? *kind : Json(), *id);
  if (!record) return;
  // Edited after the push was prepared: it stays dirty and goes again.
  if (const auto pushed = pushedEditCounts.constFind(*id);
      pushed != pushedEditCounts.constEnd() && *pushed != record->editCount) {
    return;
  }
  record->dirty = false;
  record->serverSeq = serverSeq;
  // The new sync state has to reach the database.
  record->setUnsaved(true);
}

void SyncCoordinator::applySyncResponse(const std::vector<Json>& acknowledgements,
                                        const PushedEditCounts& pushedEditCounts,
                                        const RemoteDocuments& remote) {
  for (const Json& ack : acknowledgements) acknowledge(ack, pushedEditCounts);
  events_.mergeRemote(remote.events);
  tasks_.mergeRemote(remote.tasks);
  tags_.mergeRemote(remote.tags);
  goals_.mergeRemote(remote.goals);
  canvases_.mergeRemote(remote.canvases);
  calendars_.mergeRemote(remote.calendars);
  weather_.mergeRemote(remote.weather);
  chapters_.mergeRemote(remote.chapters);
  templates_.mergeRemote(remote.templates);
  tracker_.touch();
}

}  // namespace lumenfold
