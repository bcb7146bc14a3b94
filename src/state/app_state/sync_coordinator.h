#pragma once

#include <QHash>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "state/core.h"
#include "util/json.h"

namespace lumenfold {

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

  // The nine lists in store order.
  std::array<const std::vector<Json>*, Core::kStoreCount> inStoreOrder() const {
    return {&events, &tasks, &tags, &goals, &canvases, &calendars, &weather, &chapters, &templates};
  }
};

// Record id to the edit count it had when its push was prepared.
using PushedEditCounts = QHash<QString, int>;

// Applies what one sync exchange brought back: acknowledgements of pushed
// records and the documents pulled.
class SyncCoordinator {
 public:
  explicit SyncCoordinator(Core& core) : core_(core) {}

  // Each acknowledgement is a map {"id", "serverSeq", "kind"}; "serverSeq"
  // missing counts as 0, and a missing or unknown kind means a task.
  void applySyncResponse(const std::vector<Json>& acknowledgements,
                         const PushedEditCounts& pushedEditCounts, const RemoteDocuments& remote);

  std::vector<std::shared_ptr<Event>> dirtyEvents() const { return core_.events.dirtyToPush(); }
  std::vector<std::shared_ptr<Task>> dirtyTasks() const { return core_.tasks.dirtyToPush(); }
  std::vector<std::shared_ptr<Tag>> dirtyTags() const { return core_.tags.dirtyToPush(); }
  std::vector<std::shared_ptr<Goal>> dirtyGoals() const { return core_.goals.dirtyToPush(); }
  std::vector<std::shared_ptr<Canvas>> dirtyCanvases() const {
    return core_.canvases.dirtyToPush();
  }
  std::vector<std::shared_ptr<Calendar>> dirtyCalendars() const {
    return core_.calendars.dirtyToPush();
  }
  std::vector<std::shared_ptr<WeatherRecord>> dirtyWeather() const {
    return core_.weather.dirtyToPush();
  }
  std::vector<std::shared_ptr<Chapter>> dirtyChapters() const {
    return core_.chapters.dirtyToPush();
  }
  std::vector<std::shared_ptr<Template>> dirtyTemplates() const {
    return core_.templates.dirtyToPush();
  }

 private:
  void acknowledge(const Json& ack, const PushedEditCounts& pushedEditCounts);
  std::shared_ptr<SyncEntity> ackRecord(const Json& kind, const QString& id) const;

  Core& core_;
};

}  // namespace lumenfold
