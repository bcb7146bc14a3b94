/*
 * Writes top-level tasks and their subtasks as a task-list document, and builds a new calendar
 * with new tasks from one. The export methods differ only in how they choose the roots;
 * encodeRoots walks the subtasks, gathers the tags and writes the entries. Reading goes through
 * instantiate, which sanitizes and checks the entries, matches tags to local ones, then adds the
 * calendar and its tasks under new ids. No store is written before the checks are through, and one
 * tracker call reports calendar and tasks together.
 */
#include "state/exchange/task_list_codec.h"

#include <QHash>

#include "models/calendar.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/stores/calendar_store.h"
#include "state/stores/tag_store.h"
#include "state/stores/task_store.h"
#include "state/exchange/exchange_file.h"

namespace lumenfold {

namespace {

// Everything of a task that belongs to this planner's own bookkeeping:
// sync, days, events, links to other records, series and tags by path.
constexpr std::string_view kListOnlyKeys[] = {
    "goalId",     "assignedDate", "eventIds", "dependencyIds",    "tagIds",
    "seriesId",   "recurrence",   "habitId",  "cueAnchorEventId", "chapterId",
    "templateId", "claimedBy",    "pathIds",  "calendarId",       "archived"};

// Used in both directions. calendarId goes too, because instantiate sets it to the new calendar.
void sanitize(Json& entry) {
  exchange::stripKeys(entry, exchange::kCommonKeys);
  exchange::stripKeys(entry, kListOnlyKeys);
}

// A missing text and a blank one both come back empty, so the caller needs a single test for its
// default.
QString trimmedText(const Json& document, std::string_view key) {
  return exchange::textAt(document, key).value_or(QString()).trimmed();
}

}  // namespace

TaskListCodec::TaskListCodec(TaskStore& tasks, CalendarStore& calendars, TagStore& tags,
                             MutationTracker& tracker, std::function<QString()> currentUid)
    : tasks_(tasks),
      calendars_(calendars),
      tags_(tags),
      tracker_(tracker),
      currentUid_(std::move(currentUid)) {}

QString TaskListCodec::exportText(const Calendar& calendar, const TagFilter& tagFilter) const {
  return exchange::writeText(encode(calendar, tagFilter));
}

// Takes the unarchived top-level tasks of all calendars, and those without one, under a fixed
// document name.
QString TaskListCodec::exportAll(const TagFilter& tagFilter) const {
  std::vector<TaskPtr> roots;
  for (const auto& t : tasks_.live()) {
    if (!t->parentId && !t->archived) roots.push_back(t);
  }
  return exchange::writeText(encodeRoots(QStringLiteral("Tasks"), roots, tagFilter));
}

// Only top-level tasks are tested against the calendar; subtasks follow through their parent,
// whatever their own calendarId.
Json TaskListCodec::encode(const Calendar& calendar, const TagFilter& tagFilter) const {
  std::vector<TaskPtr> roots;
  for (const auto& t : tasks_.live()) {
    if (!t->parentId && !t->archived && t->calendarId == calendar.id) roots.push_back(t);
  }
  return encodeRoots(calendar.name, roots, tagFilter);
}

Json TaskListCodec::encodeRoots(const QString& name, const std::vector<TaskPtr>& roots,
                                const TagFilter& tagFilter) const {
  // Archived subtasks are left out of this index. Whatever lies below them drops out as well,
  // since the walk reaches a task only through its parent.
  QHash<QString, std::vector<TaskPtr>> children;
  for (const auto& t : tasks_.live()) {
    if (t->parentId && !t->archived) children[*t->parentId].push_back(t);
  }
  std::vector<TaskPtr> collected;
  QSet<QString> walked;
  const std::function<void(const TaskPtr&)> walk = [&](const TaskPtr& task) {
    // Merged data can make two tasks each other's parent.
    if (walked.contains(task->id)) return;
    walked.insert(task->id);
    collected.push_back(task);
    // Each task is followed at once by its subtasks: root A with children B and D, and C under B,
    // gives A, B, C, D.
    for (const auto& child : children.value(task->id)) walk(child);
  };
  for (const auto& root : roots) walk(root);

  // No filter allows every tag, while an empty set allows none.
  const auto allowed = [&](const QString& id) { return !tagFilter || tagFilter->contains(id); };
  QStringList order;
  QSet<QString> seen;
  for (const auto& t : collected) {
    for (const QString& id : t->labelIds) {
      if (allowed(id)) exchange::gatherId(order, seen, id);
    }
    if (t->modeId && allowed(*t->modeId)) exchange::gatherId(order, seen, *t->modeId);
  }
  Json tags = Json::array();
  // Holds the tags that really got an entry. Filtered, missing, deleted and path tags are not in
  // it, and the task entries below refer only to what is.
  QSet<QString> written;
  for (const QString& id : order) {
    const auto tag = tags_.anyById(id);
    if (!tag || tag->deleted || tag->kind == TagKind::Path) continue;
    tags.push_back(exchange::tagEntry(*tag, false));
    written.insert(id);
  }

  Json entries = Json::array();
  for (const auto& t : collected) {
    Json entry = t->toJson();
    sanitize(entry);
    // A mode without a tag entry is written as null, and labels are cut the same way: labels a and
    // b with b filtered out become just a.
    if (!t->modeId || !written.contains(*t->modeId)) entry["modeId"] = nullptr;
    QStringList labels;
    for (const QString& id : t->labelIds) {
      if (written.contains(id)) labels.append(id);
    }
    entry["labelIds"] = json::fromTextList(labels);
    entries.push_back(std::move(entry));
  }

  Json document = Json::object();
  document["format"] = std::string(exchange::kTaskListFormat);
  document["version"] = exchange::kVersion;
  document["name"] = name.toStdString();
  document["tasks"] = std::move(entries);
  document["tags"] = std::move(tags);
  return document;
}

std::shared_ptr<Calendar> TaskListCodec::importText(const QString& text) {
  return instantiate(exchange::readText(text, ExchangeKind::TaskList));
}

std::shared_ptr<Calendar> TaskListCodec::instantiate(const Json& document) {
  const QString owner = currentUid_();
  std::vector<Json> entries;
  // Each entry is a copy, so it can be stripped and moved on without touching the document.
  for (Json entry : exchange::entries(document, "tasks")) {
    sanitize(entry);
    // Entries without a text id are passed over; the rest must be readable.
    if (exchange::textAt(entry, "id")) entries.push_back(std::move(entry));
  }
  // Taken after the filtering above, so ids and entries share their indexes for the rest of the
  // method.
  const QStringList ids = exchange::entryIds(entries);
  exchange::checkReadable<Task>(entries);
  QHash<QString, QString> parents;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (const auto parentId = exchange::textAt(entries[i], "parentId")) {
      parents.insert(ids[i], *parentId);
    }
  }
  // Tasks under one another in a ring reach no list: nothing would show
  // them, nor let the user delete them.
  if (exchange::hasParentCycle(parents)) exchange::refuseEntry();

  exchange::IdMap tagMap;
  for (const Json& entry : exchange::entries(document, "tags")) {
    const auto def = exchange::modeOrLabel(entry);
    if (!def) continue;
    // Matches by kind and name among live tags. A tag unknown here gets no mapping, so tasks
    // cannot carry it over.
    if (const auto local = tags_.liveByName(def->kind, def->name)) {
      tagMap.insert(def->id, local->id);
    } else {
      // If an id appears twice, the later entry decides. Should the first match a local tag and
      // the second not, the id ends up without a mapping.
      tagMap.remove(def->id);
    }
  }

  const QString listName = trimmedText(document, "name");
  // The calendar is created only now, after entries and tags have been read, so a refused document
  // leaves no empty list behind.
  auto calendar = std::make_shared<Calendar>(
      Calendar::Args{.id = MutationTracker::newId(),
                     .name = listName.isEmpty() ? QStringLiteral("Imported list") : listName,
                     .sync = {.ownerId = owner}});
  calendars_.add(calendar);
  TouchList added{calendar};

  const exchange::IdMap taskMap = exchange::freshIds(ids);
  // Tasks that share a batch must still share one afterwards. A repeated batch id overwrites the
  // earlier new id, and because the map is finished before any task is built, all of them get the
  // last one: two tasks in b first yield n1, then n2, and both receive n2.
  exchange::IdMap batchMap;
  for (const Json& entry : entries) {
    if (const auto batchId = exchange::textAt(entry, "batchId")) {
      batchMap.insert(*batchId, MutationTracker::newId());
    }
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Json entry = entries[i];
    entry["id"] = taskMap.value(ids[i]).toStdString();
    const auto parentId = exchange::textAt(entry, "parentId");
    // Remembered before parentId is rewritten or erased, because the choice below goes by what the
    // file said.
    const bool hasParent = parentId.has_value();
    if (parentId && taskMap.contains(*parentId)) {
      entry["parentId"] = taskMap.value(*parentId).toStdString();
    } else {
      entry.erase("parentId");
    }
    entry["modeId"] = exchange::mapIdOrNull(entry, "modeId", tagMap);
    entry["labelIds"] = exchange::mapIdList(entry, "labelIds", tagMap);
    // Only an entry written as top-level belongs to the list and to a batch.
    if (hasParent) {
      entry.erase("batchId");
    } else {
      entry["calendarId"] = calendar->id.toStdString();
      entry["batchId"] = exchange::mapIdOrNull(entry, "batchId", batchMap);
    }
    // The file's creation time is not carried over to the new task.
    entry.erase("createdAt");
    auto task = Task::fromJson(entry);
    task->ownerId = owner;
    tasks_.add(task);
    added.push_back(task);
  }
  // Called once all tasks are stored, with the calendar first in the list.
  tracker_.touch(added);
  return calendar;
}

}  // namespace lumenfold
