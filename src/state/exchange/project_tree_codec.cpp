/*
 * Turns a canvas and everything below it into one JSON document, and builds a new tree from such a
 * document. On the way out, collect settles which records belong to the tree, and encode strips
 * the keys tied to one planner and adds the tags in use. On the way in, instantiate strips and
 * checks the entries, refuses parent rings, hands out new ids, resolves tags and only then builds
 * canvases, goals and tasks through the id maps. That order matters: the maps must be complete
 * before a reference is rewritten, and the entry checks come before the first store write.
 */
#include "state/exchange/project_tree_codec.h"

#include <QHash>
#include <chrono>

#include "models/canvas.h"
#include "models/goal.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/stores/canvas_store.h"
#include "state/stores/goal_store.h"
#include "state/stores/tag_store.h"
#include "state/stores/task_store.h"
#include "state/exchange/exchange_file.h"

namespace lumenfold {

using exchange::IdMap;
using exchange::mapIdList;
using exchange::mapIdOrNull;
using exchange::textAt;

namespace {

// isTemplate never comes from a document: instantiate sets it again after stripping, and only when
// its caller asks for a template.
constexpr std::string_view kCanvasOnlyKeys[] = {"delegatedOverride", "isTemplate"};
constexpr std::string_view kGoalOnlyKeys[] = {"assigneeUids", "habitId", "dueDate"};
// What a task carries that belongs to one person's planning, not to the
// project: days, completion, events, series, batches and claims.
constexpr std::string_view kTaskOnlyKeys[] = {
    "assignedDate", "dueDate",    "dueMinutes",     "isCompleted",      "eventIds",  "tagIds",
    "seriesId",     "recurrence", "habitId",        "cueAnchorEventId", "chapterId", "templateId",
    "batchId",      "batchOrder", "batchGapBefore", "calendarId",       "claimedBy"};

// Runs both when writing and when reading, so a document that still holds these keys is brought to
// the same shape as one written here. The goal and task variants work the same way.
void sanitizeCanvas(Json& entry) {
  exchange::stripKeys(entry, exchange::kCommonKeys);
  exchange::stripKeys(entry, kCanvasOnlyKeys);
}

void sanitizeGoal(Json& entry) {
  exchange::stripKeys(entry, exchange::kCommonKeys);
  exchange::stripKeys(entry, kGoalOnlyKeys);
  // A copied goal starts unaccomplished, whatever the source goal or the document says.
  entry["accomplished"] = false;
}

// dependencyIds, parentId and goalId are not in the task list above, because encode and
// instantiate handle these references themselves.
void sanitizeTask(Json& entry) {
  exchange::stripKeys(entry, exchange::kCommonKeys);
  exchange::stripKeys(entry, kTaskOnlyKeys);
}

// Replaces a text reference by its mapping, or drops the key.
void mapOrErase(Json& entry, std::string_view key, const exchange::IdMap& map) {
  const std::optional<QString> id = exchange::textAt(entry, key);
  if (id && map.contains(*id)) {
    entry[std::string(key)] = map.value(*id).toStdString();
  } else {
    entry.erase(std::string(key));
  }
}

// Takes the vector by value, so the result of exchange::entries is changed in place and handed
// back.
template <typename Sanitize>
std::vector<Json> sanitized(std::vector<Json> entries, Sanitize sanitize) {
  for (Json& entry : entries) sanitize(entry);
  return entries;
}

}  // namespace

ProjectTreeCodec::ProjectTreeCodec(CanvasStore& canvases, GoalStore& goals, TaskStore& tasks,
                                   TagStore& tags, MutationTracker& tracker,
                                   std::function<QString()> currentUid,
                                   UsedPathColors usedPathColors)
    : canvases_(canvases),
      goals_(goals),
      tasks_(tasks),
      tags_(tags),
      tracker_(tracker),
      currentUid_(std::move(currentUid)),
      usedPathColors_(std::move(usedPathColors)) {}

// Indexes goals by canvas and canvases by parent goal, walks down from the root by turns, then
// picks the tasks that hang from the goals found.
ProjectTreeCodec::Tree ProjectTreeCodec::collect(const CanvasPtr& root) const {
  QHash<QString, std::vector<GoalPtr>> goalsByCanvas;
  for (const auto& g : goals_.live()) goalsByCanvas[g->canvasId].push_back(g);
  QHash<QString, std::vector<CanvasPtr>> canvasesByGoal;
  for (const auto& c : canvases_.live()) {
    if (c->parentGoalId) canvasesByGoal[*c->parentGoalId].push_back(c);
  }

  Tree tree;
  QSet<QString> visited;
  const std::function<void(const CanvasPtr&)> walk = [&](const CanvasPtr& canvas) {
    // A canvas reached a second time ends that branch. The id is marked before going down,
    // otherwise canvases in a ring would recurse without end.
    if (visited.contains(canvas->id)) return;
    visited.insert(canvas->id);
    tree.canvases.push_back(canvas);
    for (const auto& goal : goalsByCanvas.value(canvas->id)) {
      tree.goals.push_back(goal);
      // The walk goes depth first. If canvas A has goals g1 and g2, and canvas B with goal g3 lies
      // below g1, the canvases come out as A, B and the goals as g1, g3, g2.
      for (const auto& below : canvasesByGoal.value(goal->id)) walk(below);
    }
  };
  walk(root);

  QSet<QString> goalIds;
  for (const auto& g : tree.goals) goalIds.insert(g->id);
  QSet<QString> taskIds;
  for (const auto& t : tasks_.live()) {
    // Only top-level tasks are chosen by goal. A subtask is chosen by its parent alone, so its own
    // goalId plays no part here.
    if (!t->parentId && t->goalId && goalIds.contains(*t->goalId)) {
      tree.tasks.push_back(t);
      taskIds.insert(t->id);
    }
  }
  // A subtask may stand before its parent in the store: pass again until
  // nothing is added.
  for (bool added = true; added;) {
    // With C under B, B under A and the store order C, B, A, the seed is A, the first pass adds B,
    // the second adds C and the third adds nothing and stops. The test against taskIds keeps a
    // task from being added twice and lets the loop end.
    added = false;
    for (const auto& t : tasks_.live()) {
      if (t->parentId && taskIds.contains(*t->parentId) && !taskIds.contains(t->id)) {
        tree.tasks.push_back(t);
        taskIds.insert(t->id);
        added = true;
      }
    }
  }
  return tree;
}

// A link to a goal inside the tree stays as it is, for instantiate to remap. A link that leaves
// the tree is replaced by the target's name, status and description.
Json ProjectTreeCodec::goalEntry(const Goal& goal, const QSet<QString>& goalIds) const {
  Json entry = goal.toJson();
  if (goal.linkTargetId && !goalIds.contains(*goal.linkTargetId)) {
    // The file cannot carry the link: it carries what the link shows.
    if (const GoalPtr target = goals_.byId(*goal.linkTargetId)) {
      entry["name"] = target->name.toStdString();
      entry["status"] = enumName(kGoalStatusNames, target->status);
      // An empty target description must remove the key, or the linking goal's own text would show
      // in its place.
      if (target->description.isEmpty()) {
        entry.erase("description");
      } else {
        entry["description"] = target->description.toStdString();
      }
    }
    // Erased even when the target is not found; the goal then keeps its own name, status and
    // description.
    entry.erase("linkTargetId");
  }
  sanitizeGoal(entry);
  return entry;
}

Json ProjectTreeCodec::encode(const CanvasPtr& root) const {
  const Tree tree = collect(root);
  QSet<QString> goalIds;
  for (const auto& g : tree.goals) goalIds.insert(g->id);
  QSet<QString> taskIds;
  for (const auto& t : tree.tasks) taskIds.insert(t->id);

  QStringList tagOrder;
  QSet<QString> seen;
  // Goals are gathered before tasks, and within a record paths come first, then labels, then the
  // mode. This sets the order of the tags in the document.
  const auto gather = [&](const Taggable& record) {
    for (const QString& id : record.pathIds) exchange::gatherId(tagOrder, seen, id);
    for (const QString& id : record.labelIds) exchange::gatherId(tagOrder, seen, id);
    if (record.modeId) exchange::gatherId(tagOrder, seen, *record.modeId);
  };
  for (const auto& g : tree.goals) gather(*g);
  for (const auto& t : tree.tasks) gather(*t);

  Json canvases = Json::array();
  for (const auto& c : tree.canvases) {
    Json entry = c->toJson();
    sanitizeCanvas(entry);
    canvases.push_back(std::move(entry));
  }
  Json goals = Json::array();
  for (const auto& g : tree.goals) goals.push_back(goalEntry(*g, goalIds));
  Json tasks = Json::array();
  for (const auto& t : tree.tasks) {
    Json entry = t->toJson();
    sanitizeTask(entry);
    // A dependency on a task outside the tree is dropped. With dependencies a and x, and only a in
    // the tree, the entry lists just a.
    QStringList deps;
    for (const QString& id : t->dependencyIds) {
      if (taskIds.contains(id)) deps.append(id);
    }
    entry["dependencyIds"] = json::fromTextList(deps);
    tasks.push_back(std::move(entry));
  }
  Json tags = Json::array();
  for (const QString& id : tagOrder) {
    // Ids of missing or deleted tags may still stand in the records. They get no tag entry here,
    // so reading the document finds no mapping for them.
    const auto tag = tags_.anyById(id);
    if (tag && !tag->deleted) tags.push_back(exchange::tagEntry(*tag, true));
  }

  Json document = Json::object();
  document["format"] = std::string(exchange::kProjectFormat);
  document["version"] = exchange::kVersion;
  document["name"] = root->name.toStdString();
  document["canvases"] = std::move(canvases);
  document["goals"] = std::move(goals);
  document["tasks"] = std::move(tasks);
  document["tags"] = std::move(tags);
  return document;
}

ProjectTreeCodec::CanvasPtr ProjectTreeCodec::instantiate(
    const Json& document, bool asTemplate, const std::optional<QSet<QString>>& includeTagIds) {
  if (!document.is_object()) exchange::refuseEntry();
  // Stripping comes before the readability check, so the check sees the entries without the keys
  // that are dropped anyway.
  const std::vector<Json> canvasEntries =
      sanitized(exchange::entries(document, "canvases"), sanitizeCanvas);
  const std::vector<Json> goalEntries =
      sanitized(exchange::entries(document, "goals"), sanitizeGoal);
  const std::vector<Json> taskEntries =
      sanitized(exchange::entries(document, "tasks"), sanitizeTask);
  const std::vector<Json> tagEntries = exchange::entries(document, "tags");
  if (canvasEntries.empty()) throw FormatError(QStringLiteral("The document contains no project."));

  // Each id list runs parallel to its entry vector, and the loops below pair them by index.
  // Filtering or sorting one without the other would give records the wrong ids.
  const QStringList canvasIds = exchange::entryIds(canvasEntries);
  const QStringList goalIds = exchange::entryIds(goalEntries);
  const QStringList taskIds = exchange::entryIds(taskEntries);
  exchange::checkReadable<Canvas>(canvasEntries);
  exchange::checkReadable<Goal>(goalEntries);
  exchange::checkReadable<Task>(taskEntries);

  // The root is the first canvas that names no parent goal. If all of them name one, the index
  // stays 0 and the first canvas serves as root.
  std::size_t rootIndex = 0;
  for (std::size_t i = 0; i < canvasEntries.size(); ++i) {
    if (!json::find(canvasEntries[i], "parentGoalId")) {
      rootIndex = i;
      break;
    }
  }
  // A canvas below its own goals, however deep, and tasks under one another
  // in a ring hang from nothing the user could open, see or delete.
  const QSet<QString> canvasIdSet(canvasIds.cbegin(), canvasIds.cend());
  // A goal whose canvas is not in the document counts as lying on the root. The goal loop further
  // down applies the same fallback, so the ring check judges the tree that will really be built.
  QHash<QString, QString> canvasOfGoal;
  for (std::size_t i = 0; i < goalEntries.size(); ++i) {
    const auto canvasId = textAt(goalEntries[i], "canvasId");
    canvasOfGoal.insert(
        goalIds[i], canvasId && canvasIdSet.contains(*canvasId) ? *canvasId : canvasIds[rootIndex]);
  }
  // Links each canvas to the canvas its parent goal lies on. If B hangs from goal g on A, B maps
  // to A; if A also hangs from a goal on B, A maps to B and the ring is refused.
  QHash<QString, QString> canvasParents;
  for (std::size_t i = 0; i < canvasEntries.size(); ++i) {
    const auto goalId = textAt(canvasEntries[i], "parentGoalId");
    if (goalId && canvasOfGoal.contains(*goalId)) {
      canvasParents.insert(canvasIds[i], canvasOfGoal.value(*goalId));
    }
  }
  // A parent id from outside the document may be stored as a value but never as a key, so no ring
  // can pass through it.
  QHash<QString, QString> taskParents;
  for (std::size_t i = 0; i < taskEntries.size(); ++i) {
    if (const auto parentId = textAt(taskEntries[i], "parentId")) {
      taskParents.insert(taskIds[i], *parentId);
    }
  }
  if (exchange::hasParentCycle(canvasParents) || exchange::hasParentCycle(taskParents))
    exchange::refuseEntry();

  const IdMap canvasMap = exchange::freshIds(canvasIds);
  const IdMap goalMap = exchange::freshIds(goalIds);
  // Keyed by the document's goal ids, since path tags below take their name from their origin
  // goal.
  QHash<QString, QString> goalNames;
  for (std::size_t i = 0; i < goalEntries.size(); ++i) {
    goalNames.insert(goalIds[i], textAt(goalEntries[i], "name").value_or(QString()));
  }
  // A task comes along when its goal or its parent does; one whose parent
  // stays behind stays behind too, or it would point at nothing.
  QSet<QString> kept;
  // Seeds the set with tasks whose goal is in the document; the loop after it adds subtasks level
  // by level until a pass adds none.
  for (std::size_t i = 0; i < taskEntries.size(); ++i) {
    const auto goalId = textAt(taskEntries[i], "goalId");
    if (goalId && goalMap.contains(*goalId)) kept.insert(taskIds[i]);
  }
  for (bool added = true; added;) {
    added = false;
    for (std::size_t i = 0; i < taskEntries.size(); ++i) {
      const auto parentId = textAt(taskEntries[i], "parentId");
      if (!kept.contains(taskIds[i]) && parentId && kept.contains(*parentId)) {
        kept.insert(taskIds[i]);
        added = true;
      }
    }
  }
  // Holds kept tasks only, so a parent or dependency that stays behind has no mapping.
  IdMap taskMap;
  for (const QString& id : taskIds) {
    if (kept.contains(id)) taskMap.insert(id, MutationTracker::newId());
  }

  const QString owner = currentUid_();
  // A template tree starts with no colours taken, so its paths can keep their own. Otherwise the
  // colours in use are asked for with no tag exempted.
  QSet<qint64> usedColors = asTemplate ? QSet<qint64>() : usedPathColors_(nullptr);
  IdMap tagMap;
  for (const Json& entry : tagEntries) {
    const std::optional<QString> id = textAt(entry, "id");
    if (!id) continue;
    const TagKind kind = exchange::tagKindOf(entry);
    const QString name = exchange::trimmedName(entry);
    std::shared_ptr<Tag> tag;
    if (kind == TagKind::Path) {
      const auto origin = textAt(entry, "originGoalId");
      // A path exists only for its origin goal; without that goal in the document it is skipped.
      if (!origin || !goalMap.contains(*origin)) continue;
      const std::optional<qint64> own = exchange::colorOf(entry);
      qint64 color = 0;
      // The path keeps its own colour if that is free, else it takes the first free palette
      // colour. With its own and the first two palette colours taken, it gets the third.
      bool free = own && !usedColors.contains(*own);
      if (free) {
        color = *own;
      } else {
        for (qint64 c : exchange::kPathPalette) {
          if (!usedColors.contains(c)) {
            color = c;
            free = true;
            break;
          }
        }
      }
      // With no colour left the path is not created, and its id stays out of tagMap.
      if (!free) continue;
      tag = tags_.create(TagKind::Path, goalNames.value(*origin).trimmed(), owner, color,
                         goalMap.value(*origin));
      // Later paths of the same document must see this colour as taken, in a template tree too.
      usedColors.insert(color);
    } else {
      // The filter holds the document's tag ids, not local ones, and applies to modes and labels
      // only. No filter lets all of them through; an empty set lets none.
      if ((includeTagIds && !includeTagIds->contains(*id)) || name.isEmpty()) continue;
      tag = exchange::matchOrCreateTag(tags_, kind, name, owner, exchange::colorOf(entry));
    }
    tagMap.insert(*id, tag->id);
  }

  const DateTime now = Clock::now();
  qint64 created = 0;
  TouchList added;
  // Each record gets a creation time one millisecond after the one before, so sorting by it
  // restores the build order. Two canvases and a goal get now, now + 1 ms and now + 2 ms. This
  // runs after fromJson, so it overrides owner and time from the document.
  const auto place = [&](const auto& record) {
    record->ownerId = owner;
    record->createdAt = now + std::chrono::milliseconds(created++);
    added.push_back(record);
  };

  const QString rootId = canvasMap.value(canvasIds[rootIndex]);
  CanvasPtr root;
  for (std::size_t i = 0; i < canvasEntries.size(); ++i) {
    Json entry = canvasEntries[i];
    entry["id"] = canvasMap.value(canvasIds[i]).toStdString();
    mapOrErase(entry, "parentGoalId", goalMap);
    if (asTemplate) entry["isTemplate"] = true;
    auto canvas = Canvas::fromJson(entry);
    place(canvas);
    canvases_.add(canvas);
    if (i == rootIndex) root = canvas;
  }
  for (std::size_t i = 0; i < goalEntries.size(); ++i) {
    Json entry = goalEntries[i];
    entry["id"] = goalMap.value(goalIds[i]).toStdString();
    const auto canvasId = textAt(entry, "canvasId");
    // rootId takes in goals without a known canvas; otherwise they would hang from nothing.
    entry["canvasId"] =
        (canvasId && canvasMap.contains(*canvasId) ? canvasMap.value(*canvasId) : rootId)
            .toStdString();
    mapOrErase(entry, "linkTargetId", goalMap);
    entry["dependencyIds"] = mapIdList(entry, "dependencyIds", goalMap);
    exchange::mapTagFields(entry, tagMap);
    auto goal = Goal::fromJson(entry);
    place(goal);
    goals_.add(goal);
  }
  for (std::size_t i = 0; i < taskEntries.size(); ++i) {
    if (!kept.contains(taskIds[i])) continue;
    Json entry = taskEntries[i];
    entry["id"] = taskMap.value(taskIds[i]).toStdString();
    entry["goalId"] = mapIdOrNull(entry, "goalId", goalMap);
    // A task kept for its own goal may name a parent outside the map. It then loses the key and
    // becomes a top-level task.
    mapOrErase(entry, "parentId", taskMap);
    entry["dependencyIds"] = mapIdList(entry, "dependencyIds", taskMap);
    exchange::mapTagFields(entry, tagMap);
    auto task = Task::fromJson(entry);
    place(task);
    tasks_.add(task);
  }
  // One call after all the records are in their stores, covering canvases, goals and tasks
  // together.
  tracker_.touch(added);
  return root;
}

// Only reads the tag entries and creates nothing; entries that yield no definition are passed
// over.
std::vector<ProjectTreeCodec::TagDef> ProjectTreeCodec::docModeLabelDefs(const Json& document) {
  std::vector<TagDef> defs;
  for (const Json& entry : exchange::entries(document, "tags")) {
    if (auto def = exchange::modeOrLabel(entry)) defs.push_back(std::move(*def));
  }
  return defs;
}

}  // namespace lumenfold
