/*
 * Builds tasks, answers questions about their due day, drops claims, schedules them as events and
 * carries them to and from JSON. fromJson fills an Args from the map and the constructor moves it
 * into the fields, the tag lists through Taggable and the sync values through initSync. The
 * methods that change a task touch neither updatedAt nor the unsaved flag, so that is left to the
 * caller.
 */
#include "models/task.h"

#include "models/event.h"
#include "models/record_json.h"
#include "util/dates.h"

namespace lumenfold {

// The argument is taken by value and its texts and lists are moved out, so each member of `a` can
// be used for one field. A missing createdAt becomes the moment of construction.
Task::Task(Args a)
    : Taggable{std::move(a.pathIds), std::move(a.modeId), std::move(a.labelIds)},
      id(std::move(a.id)),
      name(std::move(a.name)),
      description(std::move(a.description)),
      assignedDate(a.assignedDate),
      dueDate(a.dueDate),
      dueMinutes(a.dueMinutes),
      estimatedMinutes(a.estimatedMinutes),
      eventIds(std::move(a.eventIds)),
      dependencyIds(std::move(a.dependencyIds)),
      tagIds(std::move(a.tagIds)),
      isCompleted(a.isCompleted),
      archived(a.archived),
      isDisposable(a.isDisposable),
      toBacklog(a.toBacklog),
      toNextDay(a.toNextDay),
      recurrence(std::move(a.recurrence)),
      seriesId(std::move(a.seriesId)),
      parentId(std::move(a.parentId)),
      createdAt(a.createdAt.value_or(Clock::now())),
      habitId(std::move(a.habitId)),
      cueAnchorEventId(std::move(a.cueAnchorEventId)),
      goalId(std::move(a.goalId)),
      chapterId(std::move(a.chapterId)),
      templateId(std::move(a.templateId)),
      batchId(std::move(a.batchId)),
      batchOrder(a.batchOrder),
      batchGapBefore(a.batchGapBefore),
      calendarId(std::move(a.calendarId)),
      location(std::move(a.location)),
      claimedBy(std::move(a.claimedBy)) {
  initSync(std::move(a.sync));
}

std::optional<DateTime> Task::dueMoment() const {
  if (!dueDate) return std::nullopt;
  // Built from the wall clock: midnight plus elapsed minutes would land an
  // hour off on daylight-saving days.
  const DateTimeFields f = dueDate->fields();
  // The whole minute of the day goes in as minutes with hour 0, and DateTime::local carries it
  // into hours: 870 becomes 14:30.
  return DateTime::local(f.year, f.month, f.day, 0, dueMinutes.value_or(kLastMinuteOfDay));
}

// Works in whole days: a task due today at 09:00 is not overdue at noon, but is from the next
// midnight on. `today` must be a midnight, or a task due today would already count as overdue.
bool Task::isOverdue(DateTime today) const {
  if (!dueDate || isCompleted) return false;
  return dateOnly(*dueDate).isBefore(today);
}

bool Task::isDueToday(DateTime today) const {
  if (!dueDate || isCompleted) return false;
  // Needs an exact match of two midnights, so a `today` with a time of day would match nothing.
  return dateOnly(*dueDate).isAtSameMomentAs(today);
}

bool Task::unclaimAll() {
  // A task without a share keeps its claims and reports no change.
  if (!shareId || claimedBy.isEmpty()) return false;
  claimedBy.clear();
  return true;
}

// A task counts as planned while it has an assigned day or at least one event, so clear those
// before calling this.
bool Task::unclaimIfUnplanned() {
  if (assignedDate || !eventIds.isEmpty()) return false;
  return unclaimAll();
}

// Links both sides: the event lists this task's id and the task lists the event's id. If the
// caller does not store the event, eventIds names one that does not exist. Calling it twice with
// one id lists that id twice. No owner or share is passed to the event here.
std::shared_ptr<Event> Task::createEvent(const QString& eventId, DateTime start) {
  auto event = std::make_shared<Event>(Event::Args{.id = eventId,
                                                   .name = name,
                                                   .start = start,
                                                   .durationMinutes = estimatedMinutes,
                                                   .taskIds = {id},
                                                   .location = location});
  eventIds.append(eventId);
  return event;
}

bool Task::ByBatchOrderThenId::operator()(const Task& a, const Task& b) const {
  // Tasks of equal order, such as those left at 0, fall back to their ids, so the sorted order
  // does not depend on the order they came in.
  if (a.batchOrder != b.batchOrder) return a.batchOrder < b.batchOrder;
  return a.id < b.id;
}

// Absent values take two forms: some keys are written as null, while others, such as dueMinutes
// and chapterId, are left out. Keep each key's form when changing this, as readers of the map may
// see the difference.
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
  // Order and gap go out only along with a batch id. A task without one loses them here and reads
  // them back as 0.
  if (batchId) {
    map["batchId"] = batchId->toStdString();
    map["batchOrder"] = batchOrder;
    map["batchGapBefore"] = batchGapBefore;
  }
  if (calendarId) map["calendarId"] = calendarId->toStdString();
  map["location"] = location.toStdString();
  if (!claimedBy.isEmpty()) map["claimedBy"] = json::fromTextList(claimedBy);
  // Written as held, without the change to UTC that updatedAt gets.
  map["createdAt"] = createdAt.toIso8601().toStdString();
  appendSyncFields(map);
  return map;
}

std::shared_ptr<Task> Task::fromJson(const Json& json) {
  Args a;
  a.id = json::requiredId(json);
  a.name = json::text(json, "name");
  // A missing estimate reads as 30 minutes, although an Args built in code starts at 0.
  a.estimatedMinutes = json::intValue(json, "estimatedMinutes", 30);
  a.description = json::text(json, "description");
  a.assignedDate = json::optDate(json, "assignedDate");
  a.dueDate = json::optDate(json, "dueDate");
  a.dueMinutes = json::optTruncatedInt(json, "dueMinutes");
  a.eventIds = json::textList(json, "eventIds");
  a.dependencyIds = json::textList(json, "dependencyIds");
  a.tagIds = json::textList(json, "tagIds");
  a.pathIds = json::textList(json, "pathIds");
  a.modeId = json::optText(json, "modeId");
  a.labelIds = json::textList(json, "labelIds");
  a.isCompleted = json::boolean(json, "isCompleted");
  a.archived = json::boolean(json, "archived");
  a.isDisposable = json::boolean(json, "isDisposable");
  a.toBacklog = json::boolean(json, "toBacklog");
  a.toNextDay = json::boolean(json, "toNextDay");
  // Without the key the rule stays at its default, which does not repeat. A value that is not a
  // map makes Recurrence::fromJson throw, and then no task is built.
  if (const Json* rule = json::find(json, "recurrence")) a.recurrence = Recurrence::fromJson(*rule);
  a.seriesId = json::optText(json, "seriesId");
  a.parentId = json::optText(json, "parentId");
  a.habitId = json::optText(json, "habitId");
  a.cueAnchorEventId = json::optText(json, "cueAnchorEventId");
  a.goalId = json::optText(json, "goalId");
  a.chapterId = json::optText(json, "chapterId");
  a.templateId = json::optText(json, "templateId");
  a.batchId = json::optText(json, "batchId");
  a.batchOrder = json::truncatedInt(json, "batchOrder", 0);
  a.batchGapBefore = json::truncatedInt(json, "batchGapBefore", 0);
  a.calendarId = json::optText(json, "calendarId");
  a.location = json::text(json, "location");
  a.claimedBy = json::textList(json, "claimedBy");
  a.createdAt = json::optDate(json, "createdAt");
  return record_json::build<Task>(std::move(a), json);
}

}  // namespace lumenfold
