/*
 * Runs template edits as labelled undo steps over the template service, turns text into templates
 * or tasks through the codec, and reports how many tasks came from a template. Edits given a
 * template pointer resolve it with liveRecord first and do nothing when it is gone. Importing a
 * document is the longest path: it brings templates in, makes a task from them and removes them
 * again, all in one transaction. The count getters share one cached result that is computed on
 * first need.
 */
#include <QSet>

#include "models/task.h"
#include "models/template.h"
#include "state/app_state/app_state.h"
#include "state/services/record_drafts.h"
#include "state/services/template_service.h"
#include "util/dates.h"
#include "state/exchange/template_codec.h"

namespace lumenfold {

using TemplatePtr = std::shared_ptr<Template>;

// The template is the user's own; a source task they may not edit stays
// as it is, or the entry could not be undone.
TemplatePtr AppStateTemplates::addTemplate(const NewTemplateOptions& options) {
  return core_.undo.transact(QStringLiteral("Add template"), [&] {
    // The right is tested on the source task's share, not on the template. Without a source task
    // the first half settles it and fromTask is not dereferenced.
    if (!options.fromTask || canEditShare(options.fromTask->shareId)) {
      return templateService().addTemplate(options);
    }
    // The caller's options are const, so the source is cleared on a copy. The template is still
    // created, and the other options reach the service unchanged.
    NewTemplateOptions unlinked = options;
    unlinked.fromTask = nullptr;
    return templateService().addTemplate(unlinked);
  });
}

void AppStateTemplates::editTemplate(const TemplatePtr& heldTmpl, const TemplateDraft& draft) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  TemplateService& templates = templateService();
  // One transaction spans all the setters, so saving a draft is a single undo step; going through
  // the one-field methods below would call transact once for each. Every field is written whether
  // or not it differs, so the draft must arrive completely filled in, not just with the changed
  // values.
  core_.undo.transact(QStringLiteral("Edit template"), [&] {
    templates.renameTemplate(tmpl, draft.name);
    templates.setTemplateDescription(tmpl, draft.description);
    templates.setTemplateEstimate(tmpl, draft.estimatedMinutes);
    templates.setTemplateLocation(tmpl, draft.location);
    templates.setTemplateEndOfDay(tmpl, draft.isDisposable, draft.toBacklog, draft.toNextDay);
    templates.setTemplateGoal(tmpl, draft.goalId);
    templates.setTemplateSubtasks(tmpl, draft.subtasks);
    templates.setTemplateActive(tmpl, draft.active);
    templates.setTemplateShowStats(tmpl, draft.showStats);
    templates.setTemplateQuickAccess(tmpl, draft.quickAccess);
    templates.setTemplateQuickAccessStartsNow(tmpl, draft.quickAccessStartsNow);
    // Last, so the repeating tasks take the values just set.
    templates.applyToSeries(tmpl);
  });
}

void AppStateTemplates::renameTemplate(const TemplatePtr& heldTmpl, const QString& name) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  core_.undo.transact(QStringLiteral("Rename template"),
                      [&] { templateService().renameTemplate(tmpl, name); });
}

void AppStateTemplates::setTemplateDescription(const TemplatePtr& heldTmpl, const QString& text) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  core_.undo.transact(QStringLiteral("Edit template"),
                      [&] { templateService().setTemplateDescription(tmpl, text); });
}

void AppStateTemplates::setTemplateEstimate(const TemplatePtr& heldTmpl, int minutes) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  core_.undo.transact(QStringLiteral("Edit template"),
                      [&] { templateService().setTemplateEstimate(tmpl, minutes); });
}

void AppStateTemplates::setTemplateLocation(const TemplatePtr& heldTmpl, const QString& text) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  core_.undo.transact(QStringLiteral("Edit template"),
                      [&] { templateService().setTemplateLocation(tmpl, text); });
}

void AppStateTemplates::setTemplateEndOfDay(const TemplatePtr& heldTmpl, bool isDisposable,
                                            bool toBacklog, bool toNextDay) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  core_.undo.transact(QStringLiteral("Edit template"), [&] {
    templateService().setTemplateEndOfDay(tmpl, isDisposable, toBacklog, toNextDay);
  });
}

void AppStateTemplates::setTemplateGoal(const TemplatePtr& heldTmpl,
                                        const std::optional<QString>& goalId) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  core_.undo.transact(QStringLiteral("Edit template"),
                      [&] { templateService().setTemplateGoal(tmpl, goalId); });
}

void AppStateTemplates::setTemplateSubtasks(const TemplatePtr& heldTmpl,
                                            const QList<TemplateSubtaskDef>& subtasks) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  core_.undo.transact(QStringLiteral("Edit template"),
                      [&] { templateService().setTemplateSubtasks(tmpl, subtasks); });
}

// The one-field methods here do not call applyToSeries themselves, so a caller that wants the
// series brought in line follows them with this. That is a transaction of its own, whereas
// editTemplate does both in one.
void AppStateTemplates::applyTemplateToSeries(const TemplatePtr& heldTmpl) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  core_.undo.transact(QStringLiteral("Edit template"),
                      [&] { templateService().applyToSeries(tmpl); });
}

void AppStateTemplates::setTemplateActive(const TemplatePtr& heldTmpl, bool active) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  core_.undo.transact(QStringLiteral("Toggle template"),
                      [&] { templateService().setTemplateActive(tmpl, active); });
}

void AppStateTemplates::setTemplateShowStats(const TemplatePtr& heldTmpl, bool showStats) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  core_.undo.transact(QStringLiteral("Toggle template stats"),
                      [&] { templateService().setTemplateShowStats(tmpl, showStats); });
}

void AppStateTemplates::setTemplateQuickAccess(const TemplatePtr& heldTmpl, bool quickAccess) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  core_.undo.transact(QStringLiteral("Toggle quick access"),
                      [&] { templateService().setTemplateQuickAccess(tmpl, quickAccess); });
}

void AppStateTemplates::setTemplateQuickAccessStartsNow(const TemplatePtr& heldTmpl,
                                                        bool startsNow) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  core_.undo.transact(QStringLiteral("Change quick access"),
                      [&] { templateService().setTemplateQuickAccessStartsNow(tmpl, startsNow); });
}

void AppStateTemplates::deleteTemplate(const QString& id) {
  core_.undo.transact(QStringLiteral("Delete template"),
                      [&] { templateService().deleteTemplate(id); });
}

std::optional<QString> AppStateTemplates::addTemplateCompanion(const TemplatePtr& heldTmpl,
                                                               const TemplatePtr& heldCompanion,
                                                               bool before, int gapMinutes) {
  const auto tmpl = liveRecord(heldTmpl);
  const auto companion = liveRecord(heldCompanion);
  // Nothing is attempted when either template is gone, and the result is then as empty as any
  // other empty answer from the service.
  if (!tmpl || !companion) return std::nullopt;
  return core_.undo.transact(QStringLiteral("Batch templates"), [&] {
    return templateService().addCompanion(tmpl, companion, before, gapMinutes);
  });
}

void AppStateTemplates::removeTemplateCompanion(const TemplatePtr& heldTmpl,
                                                const QString& companionId) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  core_.undo.transact(QStringLiteral("Unbatch template"),
                      [&] { templateService().removeCompanion(tmpl, companionId); });
}

std::shared_ptr<Task> AppStateTemplates::instantiateTemplate(const TemplatePtr& heldTmpl,
                                                             std::optional<DateTime> assignedDate) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return nullptr;
  return core_.undo.transact(QStringLiteral("Add from template"),
                             [&] { return templateService().instantiate(tmpl, assignedDate); });
}

void AppStateTemplates::logTemplate(const TemplatePtr& heldTmpl) {
  const auto tmpl = liveRecord(heldTmpl);
  if (!tmpl) return;
  // Only the undo label is chosen here: with the flag set it reads "Start template", otherwise
  // "Log template". The service call is the same for both.
  const QString label = tmpl->quickAccessStartsNow ? QStringLiteral("Start template")
                                                   : QStringLiteral("Log template");
  core_.undo.transact(label, [&] { templateService().logTemplate(tmpl); });
}

TemplatePtr AppStateTemplates::importTemplate(const QString& text) {
  return core_.undo.transact(QStringLiteral("Import template"),
                             [&] { return templateCodec().importText(text); });
}

std::shared_ptr<Task> AppStateTemplates::importTemplateDocument(const QString& text) {
  return core_.undo.transact(QStringLiteral("Add from template"), [&] {
    QSet<QString> existing;
    // The ids have to be collected before importText runs, because afterwards the store holds the
    // user's templates and the imported ones side by side with nothing here to tell them apart.
    core_.templates.forEach([&](const TemplatePtr& t) { existing.insert(t->id); });
    const TemplatePtr host = templateCodec().importText(text);
    // Held as a copy, so that whatever happens to the host from here on, its deletion included,
    // cannot alter the list the cleanup walks.
    const QList<TemplateCompanion> companions = host->companions;
    // The task must be made while the imported templates still exist. Local time is taken before
    // the date is cut from it: at 00:30 in a zone two hours ahead of UTC, the UTC date would still
    // be the day before.
    auto task = templateService().instantiate(host, dateOnly(Clock::now().toLocal()));
    // Only what this import added goes: ids read from a file must never
    // reach the user's own templates.
    QStringList created;
    for (const TemplateCompanion& companion : companions) created << companion.templateId;
    created << host->id;
    // Also picks up imported templates that the host does not list itself, such as a companion of
    // a companion. The user's own ids land in the list too and are filtered out below.
    core_.templates.forEach([&](const TemplatePtr& t) { created << t->id; });
    // An imported companion is listed by both passes, and without this it would be deleted twice.
    created.removeDuplicates();
    // Deleting in a separate loop keeps the store unchanged while forEach walks it. For example,
    // with A and B present before and host H with companion C imported, the list is C, H, A, B and
    // only C and H are deleted. Had the file named B as a companion, B would still stay.
    for (const QString& id : created) {
      if (!existing.contains(id)) templateService().deleteTemplate(id);
    }
    return task;
  });
}

QString AppStateTemplates::exportTemplate(const Template& tmpl) {
  return templateCodec().exportText(tmpl);
}

TemplatePtr AppStateTemplates::templateById(const QString& id) const {
  return core_.templates.byId(id);
}

std::vector<TemplatePtr> AppStateTemplates::activeTemplates() {
  return templateService().activeTemplates();
}

std::vector<TemplatePtr> AppStateTemplates::quickAccessTemplates() {
  return templateService().quickAccessTemplates();
}

std::vector<TemplatePtr> AppStateTemplates::templatesSorted() {
  return templateService().templatesSorted();
}

std::vector<std::pair<TemplateCompanion, TemplatePtr>>
AppStateTemplates::resolvedTemplateCompanions(const Template& tmpl) {
  return templateService().resolvedCompanions(tmpl);
}

// Counts for all templates are computed together and kept, so a list of templates costs one pass
// of instanceCounts instead of one per row. Later changes, and a new day for the completedToday
// figures, show only once templateCountsCache_ has been emptied. The returned reference points
// into that cache, so read from it at once and do not keep it across a reset.
const TemplateCounts& AppStateTemplates::templateCounts() {
  if (!templateCountsCache_) {
    auto counts = templateService().instanceCounts();
    templateCountsCache_ = TemplateCounts{.completed = std::move(counts.completed),
                                          .completedToday = std::move(counts.completedToday),
                                          .created = std::move(counts.created)};
  }
  return *templateCountsCache_;
}

// A template without an entry in the map reads as 0, so one that has never been used needs no
// special case. The two getters below do the same.
int AppStateTemplates::templateCreatedCount(const Template& tmpl) {
  return templateCounts().created.value(tmpl.id, 0);
}

int AppStateTemplates::templateCompletedCount(const Template& tmpl) {
  return templateCounts().completed.value(tmpl.id, 0);
}

int AppStateTemplates::templateCompletedTodayCount(const Template& tmpl) {
  return templateCounts().completedToday.value(tmpl.id, 0);
}

}  // namespace lumenfold
