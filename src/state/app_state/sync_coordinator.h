#pragma once

#include <QHash>
#include <QString>
#include <tuple>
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

  // The list of kind K.
  template <RecordKind K>
  const std::vector<Json>& of() const {
    return memberOfKind<K>(*this, members());
  }

 private:
  static constexpr auto members() {
    return std::tuple(&RemoteDocuments::events, &RemoteDocuments::tasks, &RemoteDocuments::tags,
                      &RemoteDocuments::goals, &RemoteDocuments::canvases,
                      &RemoteDocuments::calendars, &RemoteDocuments::weather,
                      &RemoteDocuments::chapters, &RemoteDocuments::templates);
  }
};

// Record id to the edit count it had when its push was prepared.
using PushedEditCounts = QHash<QString, int>;

// Applies what one sync exchange brought back: acknowledgements of pushed
// records and the documents pulled.
class SyncCoordinator {
  template <RecordKind K>
  auto dirty() const {
    return core_.storeOf<K>().dirtyToPush();
  }

 public:
  explicit SyncCoordinator(Core& core) : core_(core) {}

  // Each acknowledgement is a map {"id", "serverSeq", "kind"}; "serverSeq"
  // missing counts as 0, and a missing or unknown kind means a task.
  void applySyncResponse(const std::vector<Json>& acknowledgements,
                         const PushedEditCounts& pushedEditCounts, const RemoteDocuments& remote);

  std::vector<std::shared_ptr<Event>> dirtyEvents() const { return dirty<RecordKind::Event>(); }
  std::vector<std::shared_ptr<Task>> dirtyTasks() const { return dirty<RecordKind::Task>(); }
  std::vector<std::shared_ptr<Tag>> dirtyTags() const { return dirty<RecordKind::Tag>(); }
  std::vector<std::shared_ptr<Goal>> dirtyGoals() const { return dirty<RecordKind::Goal>(); }
  std::vector<std::shared_ptr<Canvas>> dirtyCanvases() const {
    return dirty<RecordKind::Canvas>();
  }
  std::vector<std::shared_ptr<Calendar>> dirtyCalendars() const {
    return dirty<RecordKind::Calendar>();
  }
  std::vector<std::shared_ptr<WeatherRecord>> dirtyWeather() const {
    return dirty<RecordKind::Weather>();
  }
  std::vector<std::shared_ptr<Chapter>> dirtyChapters() const {
    return dirty<RecordKind::Chapter>();
  }
  std::vector<std::shared_ptr<Template>> dirtyTemplates() const {
    return dirty<RecordKind::Template>();
  }

 private:
  void acknowledge(const Json& ack, const PushedEditCounts& pushedEditCounts);
  std::shared_ptr<SyncEntity> ackRecord(const Json& kind, const QString& id) const;

  Core& core_;
};

}  // namespace lumenfold
