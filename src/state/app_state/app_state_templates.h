#pragma once

#include <QHash>
#include <QList>
#include <utility>

#include "state/app_state/app_state_context.h"

namespace lumenfold {

struct NewTemplateOptions;
struct TemplateDraft;

// Per-template counts of the template cards: completed, completed today,
// created.
struct TemplateCounts {
  QHash<QString, int> completed;
  QHash<QString, int> completedToday;
  QHash<QString, int> created;
};

// Template operations and queries.
class AppStateTemplates : public virtual AppStateContext {
 public:
  std::shared_ptr<Template> addTemplate(const NewTemplateOptions& options);
  // An editor's save, one "Edit template" step; the repeating tasks made
  // from the template take the new values.
  void editTemplate(const std::shared_ptr<Template>& tmpl, const TemplateDraft& draft);
  void renameTemplate(const std::shared_ptr<Template>& tmpl, const QString& name);
  void setTemplateDescription(const std::shared_ptr<Template>& tmpl, const QString& text);
  void setTemplateEstimate(const std::shared_ptr<Template>& tmpl, int minutes);
  void setTemplateLocation(const std::shared_ptr<Template>& tmpl, const QString& text);
  void setTemplateEndOfDay(const std::shared_ptr<Template>& tmpl, bool isDisposable, bool toBacklog,
                           bool toNextDay);
  void setTemplateGoal(const std::shared_ptr<Template>& tmpl, const std::optional<QString>& goalId);
  void setTemplateSubtasks(const std::shared_ptr<Template>& tmpl,
                           const QList<TemplateSubtaskDef>& subtasks);
  void applyTemplateToSeries(const std::shared_ptr<Template>& tmpl);
  void setTemplateActive(const std::shared_ptr<Template>& tmpl, bool active);
  void setTemplateShowStats(const std::shared_ptr<Template>& tmpl, bool showStats);
  void setTemplateQuickAccess(const std::shared_ptr<Template>& tmpl, bool quickAccess);
  void setTemplateQuickAccessStartsNow(const std::shared_ptr<Template>& tmpl, bool startsNow);
  void deleteTemplate(const QString& id);
  // Answers the refusal sentence, or none when the companion was added.
  std::optional<QString> addTemplateCompanion(const std::shared_ptr<Template>& tmpl,
                                              const std::shared_ptr<Template>& companion,
                                              bool before, int gapMinutes);
  void removeTemplateCompanion(const std::shared_ptr<Template>& tmpl, const QString& companionId);
  std::shared_ptr<Task> instantiateTemplate(const std::shared_ptr<Template>& tmpl,
                                            std::optional<DateTime> assignedDate = std::nullopt);
  void logTemplate(const std::shared_ptr<Template>& tmpl);
  // Both throw FormatError for a file they refuse.
  std::shared_ptr<Template> importTemplate(const QString& text);
  // Makes today's task from a template file without keeping its templates.
  std::shared_ptr<Task> importTemplateDocument(const QString& text);
  QString exportTemplate(const Template& tmpl);
  std::shared_ptr<Template> templateById(const QString& id) const;
  std::vector<std::shared_ptr<Template>> activeTemplates();
  std::vector<std::shared_ptr<Template>> quickAccessTemplates();
  std::vector<std::shared_ptr<Template>> templatesSorted();
  std::vector<std::pair<TemplateCompanion, std::shared_ptr<Template>>> resolvedTemplateCompanions(
      const Template& tmpl);
  // Memoised until the next change.
  int templateCreatedCount(const Template& tmpl);
  int templateCompletedCount(const Template& tmpl);
  int templateCompletedTodayCount(const Template& tmpl);

 protected:
  void dropTemplateCaches() { templateCountsCache_.reset(); }

 private:
  const TemplateCounts& templateCounts();

  std::optional<TemplateCounts> templateCountsCache_;
};

}  // namespace lumenfold
