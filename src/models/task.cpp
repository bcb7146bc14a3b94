#include "models/task.h"

#include "models/event.h"
#include "models/record_json.h"
#include "util/dates.h"

namespace lumenfold {

Task::Task(QString id_, QString name_, int estimatedMinutes_, TaskInit init)
    : id(std::move(id_)),
      name(std::move(name_)),
      description(std::move(init.description)),
      assignedDate(init.assignedDate),
      dueDate(init.dueDate),
      dueMinutes(init.dueMinutes),
      estimatedMinutes(estimatedMinutes_),
      eventIds(std::move(init.eventIds)),
      dependencyIds(std::move(init.dependencyIds)),
      tagIds(std::move(init.tagIds)),
      isCompleted(init.isCompleted),
      archived(init.archived),
      isDisposable(init.isDisposable),
      toBacklog(init.toBacklog),
      toNextDay(init.toNextDay),
      recurrence(std::move(init.recurrence)),
      seriesId(std::move(init.seriesId)),
      parentId(std::move(init.parentId)),
      createdAt(init.createdAt.value_or(Clock::now())),
      habitId(std::move(init.habitId)),
      cueAnchorEventId(std::move(init.cueAnchorEventId)),
      goalId(std::move(init.goalId)),
      chapterId(std::move(init.chapterId)),
      templateId(std::move(init.templateId)),
      batchId(std::move(init.batchId)),
      batchOrder(init.batchOrder),
      batchGapBefore(init.batchGapBefore),
      calendarId(std::move(init.calendarId)),
      location(std::move(init.location)),
      claimedBy(std::move(init.claimedBy)) {
  pathIds = std::move(init.pathIds);
  modeId = std::move(init.modeId);
  labelIds = std::move(init.labelIds);
  initSync(init.ownerId, init.updatedAt, init.deleted, init.dirty, init.serverSeq);
}

std::optional<DateTime> Task::dueMoment() const {
  if (!dueDate) return std::nullopt;
  // Built from the wall clock: midnight plus elapsed minutes would land an
  // hour off on daylight-saving days.
  const DateTimeFields f = dueDate->fields();
  return DateTime::local(f.year, f.month, f.day, 0, dueMinutes.value_or(kEndOfDayMinutes));
}

bool Task::isOverdue(DateTime today) const {
  if (!dueDate || isCompleted) return false;
  return dateOnly(*dueDate).isBefore(today);
}

bool Task::isDueToday(DateTime today) const {
  if (!dueDate || isCompleted) return false;
  return dateOnly(*dueDate).isAtSameMomentAs(today);
}

bool Task::unclaimAll() {
  if (!shareId || claimedBy.isEmpty()) return false;
  claimedBy.clear();
  return true;
}

bool Task::unclaimIfUnplanned() {
  if (assignedDate || !eventIds.isEmpty()) return false;
  return unclaimAll();
}

std::shared_ptr<Event> Task::createEvent(const QString& eventId, DateTime start) {
  auto event = std::make_shared<Event>(eventId, name, start, estimatedMinutes,
                                       EventInit{.taskIds = {id}, .location = location});
  eventIds.append(eventId);
  return event;
}

bool Task::ByBatchOrderThenId::operator()(const Task& a, const Task& b) const {
  if (a.batchOrder != b.batchOrder) return a.batchOrder < b.batchOrder;
  return a.id < b.id;
}

Json Task::toJson() const {
  Json map = Json::object();
  map["id"] = id.toStdString();
  map["name"] = name.toStdString();
  map["description"] = description.toStdString();
  map["assignedDate"] = json::fromOptDate(assignedDate);
  map["dueDate"] = json::fromOptDate(dueDate);
  if (dueMinutes) map["dueMinutes"] = *dueMinutes;
  map["estimatedMinutes"] = estimatedMinutes;
  map["eventIds"] = json::fromTextList(eventIds);
  map["dependencyIds"] = json::fromTextList(dependencyIds);
  map["tagIds"] = json::fromTextList(tagIds);
  map["pathIds"] = json::fromTextList(pathIds);
  map["modeId"] = json::fromOptText(modeId);
  map["labelIds"] = json::fromTextList(labelIds);
  map["isCompleted"] = isCompleted;
  if (archived) map["archived"] = true;
  map["isDisposable"] = isDisposable;
  map["toBacklog"] = toBacklog;
  map["toNextDay"] = toNextDay;
  map["recurrence"] = recurrence.toJson();
  map["seriesId"] = json::fromOptText(seriesId);
  map["parentId"] = json::fromOptText(parentId);
  map["habitId"] = json::fromOptText(habitId);
  map["cueAnchorEventId"] = json::fromOptText(cueAnchorEventId);
  map["goalId"] = json::fromOptText(goalId);
  if (chapterId) map["chapterId"] = chapterId->toStdString();
  if (templateId) map["templateId"] = templateId->toStdString();
  if (batchId) {
    map["batchId"] = batchId->toStdString();
    map["batchOrder"] = batchOrder;
    map["batchGapBefore"] = batchGapBefore;
  }
  if (calendarId) map["calendarId"] = calendarId->toStdString();
  map["location"] = location.toStdString();
  if (!claimedBy.isEmpty()) map["claimedBy"] = json::fromTextList(claimedBy);
  map["createdAt"] = createdAt.toIso8601().toStdString();
  appendSyncFields(map);
  return map;
}

std::shared_ptr<Task> Task::fromJson(const Json& json) {
  QString id = json::requiredId(json);
  QString name = json::text(json, "name");
  const auto estimate = json::intValue(json, "estimatedMinutes", 30);

  TaskInit init;
  init.description = json::text(json, "description");
  init.assignedDate = json::optDate(json, "assignedDate");
  init.dueDate = json::optDate(json, "dueDate");
  init.dueMinutes = json::optTruncatedInt(json, "dueMinutes");
  init.eventIds = json::textList(json, "eventIds");
  init.dependencyIds = json::textList(json, "dependencyIds");
  init.tagIds = json::textList(json, "tagIds");
  init.pathIds = json::textList(json, "pathIds");
  init.modeId = json::optText(json, "modeId");
  init.labelIds = json::textList(json, "labelIds");
  init.isCompleted = json::boolean(json, "isCompleted");
  init.archived = json::boolean(json, "archived");
  init.isDisposable = json::boolean(json, "isDisposable");
  init.toBacklog = json::boolean(json, "toBacklog");
  init.toNextDay = json::boolean(json, "toNextDay");
  if (const Json* rule = json::find(json, "recurrence"))
    init.recurrence = Recurrence::fromJson(*rule);
  init.seriesId = json::optText(json, "seriesId");
  init.parentId = json::optText(json, "parentId");
  init.habitId = json::optText(json, "habitId");
  init.cueAnchorEventId = json::optText(json, "cueAnchorEventId");
  init.goalId = json::optText(json, "goalId");
  init.chapterId = json::optText(json, "chapterId");
  init.templateId = json::optText(json, "templateId");
  init.batchId = json::optText(json, "batchId");
  init.batchOrder = json::truncatedInt(json, "batchOrder", 0);
  init.batchGapBefore = json::truncatedInt(json, "batchGapBefore", 0);
  init.calendarId = json::optText(json, "calendarId");
  init.location = json::text(json, "location");
  init.claimedBy = json::textList(json, "claimedBy");
  init.createdAt = json::optDate(json, "createdAt");
  record_json::readSyncInit(json, init);
  auto shareId = SyncEntity::shareIdFrom(json);

  auto task = std::make_shared<Task>(std::move(id), std::move(name), estimate, std::move(init));
  task->shareId = std::move(shareId);
  return task;
}

}  // namespace lumenfold
