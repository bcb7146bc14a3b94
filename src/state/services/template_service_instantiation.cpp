/*
 * Turns a template into tasks and edits the companion lists that make one template bring others
 * along. Instantiating builds the host's task first, then calls itself for each companion and
 * stamps the resulting tasks as one batch with a shared id, an order and gaps. The nested calls
 * share the set of ids under way, which is what ends a cycle. Adding a companion refuses nested
 * batches at editing time, while instantiating still copes with nesting found in the data.
 */
#include <algorithm>

#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/tag_inheritance_service.h"
#include "state/services/task/task_service.h"
#include "state/services/template_service.h"
#include "state/stores/template_store.h"

namespace lumenfold {

void TemplateService::addSubtasks(const TaskPtr& task, const Template& tmpl) {
  for (const auto& def : tmpl.subtasks) {
    if (!isBlank(def.name))
      taskService_.addSubtask(task, def.description, def.name, def.estimatedMinutes);
  }
}

TemplateService::TaskPtr TemplateService::instantiateOne(const TemplatePtr& tmpl,
                                                         std::optional<DateTime> day) {
  auto task = taskService_.addTask(day, tmpl->goalId, tmpl->name,
                                   {.description = tmpl->description,
                                    .estimatedMinutes = tmpl->estimatedMinutes,
                                    .isDisposable = tmpl->isDisposable,
                                    .location = tmpl->location,
                                    .templateId = tmpl->id,
                                    .toBacklog = tmpl->toBacklog,
                                    .toNextDay = tmpl->toNextDay});
  tagInheritance_.inheritTags(*tmpl, *task);
  addSubtasks(task, *tmpl);
  return task;
}

TemplateService::TaskPtr TemplateService::instantiate(const TemplatePtr& tmpl,
                                                      std::optional<DateTime> day) {
  auto task = instantiateOne(tmpl, day);
  // A companion already being expanded further up comes in bare, so a
  // cycle in merged data ends.
  if (instantiating_.contains(tmpl->id)) return task;
  const auto companions = resolvedCompanions(*tmpl);
  if (companions.empty()) return task;
  // With A listing B and B listing A, the calls make A, then B, then a second A that stops at the
  // check above: three tasks and no endless recursion.
  instantiating_.insert(tmpl->id);
  // Removes the id on every way out, exceptions included; an id left behind would make later calls
  // for this template skip its companions.
  struct Done {
    QSet<QString>& ids;
    QString id;
    ~Done() { ids.remove(id); }
  } done{instantiating_, tmpl->id};

  // Each task is paired with the gap before it. The gap of a leading companion lies after it, so
  // it is carried to the next member: leading X with 10 and trailing Y with 5 give X 0, host 10, Y
  // 5.
  std::vector<std::pair<TaskPtr, int>> chain;
  int gap = 0;
  for (const auto& [entry, companion] : companions) {
    if (!entry.before) continue;
    chain.emplace_back(instantiate(companion, day), gap);
    gap = entry.gapMinutes;
  }
  chain.emplace_back(task, gap);
  for (const auto& [entry, companion] : companions) {
    if (!entry.before) chain.emplace_back(instantiate(companion, day), entry.gapMinutes);
  }

  const QString batchId = MutationTracker::newId();
  int order = 0;
  for (const auto& [member, gapBefore] : chain) {
    // A member in another share than the host keeps its task but stays out of the batch. The order
    // only advances for stamped members, so it has no holes.
    if (member->shareId != task->shareId) continue;
    member->batchId = batchId;
    member->batchOrder = order++;
    member->batchGapBefore = gapBefore;
    tracker_.markDirty(*member);
  }
  return task;
}

std::vector<TemplateService::ResolvedCompanion> TemplateService::resolvedCompanions(
    const Template& tmpl) const {
  std::vector<ResolvedCompanion> out;
  for (const auto& entry : tmpl.companions) {
    // An entry whose template can't be found is dropped here and stays in the stored list.
    if (auto companion = templates_.byId(entry.templateId)) out.emplace_back(entry, companion);
  }
  // Leading companions move to the front, and the stable form keeps the list order within both
  // groups.
  std::stable_partition(out.begin(), out.end(),
                        [](const ResolvedCompanion& c) { return c.first.before; });
  return out;
}

// Returns the message of the first rule broken, or nullopt on success. All checks come before the
// first change, so a refusal leaves both templates as they were.
std::optional<QString> TemplateService::addCompanion(const TemplatePtr& host,
                                                     const TemplatePtr& companion, bool before,
                                                     int gapMinutes) {
  if (companion->id == host->id) return QStringLiteral("A template can't batch with itself.");
  if (!companion->companions.isEmpty()) {
    return QStringLiteral("That template is a batch itself — batches don't nest.");
  }
  const auto lists = [](const Template& t, const QString& id) {
    return std::any_of(t.companions.begin(), t.companions.end(),
                       [&](const TemplateCompanion& c) { return c.templateId == id; });
  };
  // The check above keeps batches out of the companion's side; this one keeps the host from being
  // a companion itself.
  for (const auto& t : templates_.live()) {
    if (lists(*t, host->id)) {
      return QStringLiteral("That template is inside another batch — batches don't nest.");
    }
  }
  if (lists(*host, companion->id)) {
    return QStringLiteral("\"%1\" is already in this batch.").arg(companion->name);
  }
  if (host->companions.size() >= kMaxCompanions) {
    return QStringLiteral("A batch schedules at most 3 things.");
  }
  host->companions.append(TemplateCompanion{.templateId = companion->id,
                                            .before = before,
                                            .gapMinutes = std::clamp(gapMinutes, 0, kMaxMinutes)});
  // A companion is switched to inactive, so both templates have changed and both are touched.
  // removeCompanion leaves this flag alone.
  companion->active = false;
  tracker_.touch({host, companion});
  return std::nullopt;
}

void TemplateService::removeCompanion(const TemplatePtr& host, const QString& companionId) {
  const auto removed = host->companions.removeIf(
      [&](const TemplateCompanion& c) { return c.templateId == companionId; });
  if (removed > 0) tracker_.touch({host});
}

}  // namespace lumenfold
