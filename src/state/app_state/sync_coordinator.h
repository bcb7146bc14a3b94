#pragma once

#include <QHash>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "state/stores/calendar_store.h"
#include "state/stores/canvas_store.h"
#include "state/stores/chapter_store.h"
#include "state/stores/event_store.h"
#include "state/stores/goal_store.h"
#include "state/stores/tag_store.h"
#include "state/stores/task_store.h"
#include "state/stores/template_store.h"
#include "state/stores/weather_store.h"
#include "util/json.h"

namespace lumenfold {

class MutationTracker;

// Documents pulled from the cloud, one list per store.
struct RemoteDocuments {
  std::vector<Json> events;
  std::vector<Json> tasks;
  std::vector<Json> tags;
  std::vector<Json> goals;
  std::vector<Json> canvases;
  std::vector<Json> calendars;
  std::vector<Json> weather;
  std::vector<Json> chapters;
  std::vector<Json> templates;
};

// Record id to the edit count it had when its push was prepared.
using PushedEditCounts = QHash<QString, int>;

// Applies what one sync exchange brought back: acknowledgements of pushed
// records and the documents pulled.
class SyncCoordinator {
 public:
  SyncCoordinator(MutationTracker& tracker, EventStore& events, TaskStore& tasks, TagStore& tags,
                  GoalStore& goals, CanvasStore& canvases, CalendarStore& calendars,
                  WeatherStore& weather, ChapterStore& chapters, TemplateStore& templates);

  // Each acknowledgement is a map {"id", "serverSeq", "kind"}; "serverSeq"
  // missing counts as 0, and a missing or unknown kind means a task.
  void applySyncResponse(const std::vector<Json>& acknowledgements,
                         const PushedEditCounts& pushedEditCounts, const RemoteDocuments& remote);

  std::vector<std::shared_ptr<Event>> dirtyEvents() const { return events_.dirtyToPush(); }
  std::vector<std::shared_ptr<Task>> dirtyTasks() const { return tasks_.dirtyToPush(); }
  std::vector<std::shared_ptr<Tag>> dirtyTags() const { return tags_.dirtyToPush(); }
  std::vector<std::shared_ptr<Goal>> dirtyGoals() const { return goals_.dirtyToPush(); }
  std::vector<std::shared_ptr<Canvas>> dirtyCanvases() const { return canvases_.dirtyToPush(); }
  std::vector<std::shared_ptr<Calendar>> dirtyCalendars() const { return calendars_.dirtyToPush(); }
  std::vector<std::shared_ptr<WeatherRecord>> dirtyWeather() const {
    return weather_.dirtyToPush();
  }
  std::vector<std::shared_ptr<Chapter>> dirtyChapters() const { return chapters_.dirtyToPush(); }
  std::vector<std::shared_ptr<Template>> dirtyTemplates() const { return templates_.dirtyToPush(); }

 private:
  void acknowledge(const Json& ack, const PushedEditCounts& pushedEditCounts);
  std::shared_ptr<SyncEntity> ackRecord(const Json& kind, const QString& id) const;

  MutationTracker& tracker_;
  EventStore& events_;
  TaskStore& tasks_;
  TagStore& tags_;
  GoalStore& goals_;
  CanvasStore& canvases_;
  CalendarStore& calendars_;
  WeatherStore& weather_;
  ChapterStore& chapters_;
  TemplateStore& templates_;
};

}  // namespace lumenfold
