#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "models/template.h"
#include "util/date_time.h"
#include "util/day_minutes.h"

namespace lumenfold {

class MutationTracker;
class TemplateStore;
class TaskStore;
class EventStore;
class TaskService;
class RecurrenceService;
class TagInheritanceService;
class Task;

// The values of a new template, with their defaults.
struct NewTemplateOptions {
  bool active = true;
  QString description{};
  int estimatedMinutes = 30;
  // The task the template is made from; it takes the template's id.
  std::shared_ptr<Task> fromTask{};
  std::optional<QString> goalId{};
  bool isDisposable = false;
  QStringList labelIds{};
  QString location{};
  std::optional<QString> modeId{};
  QString name{};
  QStringList pathIds{};
  bool quickAccess = false;
  bool quickAccessStartsNow = false;
  bool showStats = true;
  QList<TemplateSubtaskDef> subtasks{};
  bool toBacklog = false;
  bool toNextDay = false;
};

// The rules for task templates: editing them, making tasks from them with
// their companions, quick logging and pushing template edits into repeating
// tasks. No share check is made here; the caller opens the undo transaction.
class TemplateService {
 public:
  using TemplatePtr = std::shared_ptr<Template>;
  using TemplateList = std::vector<TemplatePtr>;
  using TaskPtr = std::shared_ptr<Task>;
  using ResolvedCompanion = std::pair<TemplateCompanion, TemplatePtr>;

  // Per template id: its completed tasks, those completed today, and every
  // task made from it that is not archived.
  struct InstanceCounts {
    QHash<QString, int> completed;
    QHash<QString, int> completedToday;
    QHash<QString, int> created;
  };

  static constexpr int kMaxCompanions = 2;
  static constexpr int kMaxMinutes = kMinutesPerDay;

  TemplateService(MutationTracker& tracker, TemplateStore& templates, TaskStore& tasks,
                  EventStore& events, TaskService& taskService,
                  RecurrenceService& recurrenceService, TagInheritanceService& tagInheritance,
                  std::function<QString()> currentUid);

  // Core.
  TemplatePtr addTemplate(const NewTemplateOptions& options);
  void deleteTemplate(const QString& id);
  void renameTemplate(const TemplatePtr& tmpl, const QString& name);
  void setTemplateDescription(const TemplatePtr& tmpl, const QString& text);
  void setTemplateEstimate(const TemplatePtr& tmpl, int minutes);
  void setTemplateLocation(const TemplatePtr& tmpl, const QString& text);
  void setTemplateGoal(const TemplatePtr& tmpl, const std::optional<QString>& goalId);
  void setTemplateEndOfDay(const TemplatePtr& tmpl, bool isDisposable, bool toBacklog,
                           bool toNextDay);
  void setTemplateSubtasks(const TemplatePtr& tmpl, const QList<TemplateSubtaskDef>& subtasks);
  void setTemplateActive(const TemplatePtr& tmpl, bool active);
  void setTemplateShowStats(const TemplatePtr& tmpl, bool showStats);
  void setTemplateQuickAccess(const TemplatePtr& tmpl, bool quickAccess);
  void setTemplateQuickAccessStartsNow(const TemplatePtr& tmpl, bool startsNow);
  TemplateList activeTemplates() const;
  TemplateList templatesSorted() const;
  TemplateList quickAccessTemplates() const;
  InstanceCounts instanceCounts() const;

  // Instantiation and companions.
  TaskPtr instantiate(const TemplatePtr& tmpl, std::optional<DateTime> day);
  std::vector<ResolvedCompanion> resolvedCompanions(const Template& tmpl) const;
  std::optional<QString> addCompanion(const TemplatePtr& host, const TemplatePtr& companion,
                                      bool before, int gapMinutes);
  void removeCompanion(const TemplatePtr& host, const QString& companionId);

  // Quick logging and series.
  void logTemplate(const TemplatePtr& tmpl);
  void applyToSeries(const TemplatePtr& tmpl);

 private:
  static bool isBlank(const QString& name) { return name.trimmed().isEmpty(); }
  static QList<TemplateSubtaskDef> namedSubtasks(const QList<TemplateSubtaskDef>& subtasks);
  // Touches the template when `changed`.
  void touchIf(bool changed, const TemplatePtr& tmpl);
  TaskPtr instantiateOne(const TemplatePtr& tmpl, std::optional<DateTime> day);
  void addSubtasks(const TaskPtr& task, const Template& tmpl);
  void syncMasterChildren(const TaskPtr& task, const Template& tmpl);

  MutationTracker& tracker_;
  TemplateStore& templates_;
  TaskStore& tasks_;
  EventStore& events_;
  TaskService& taskService_;
  RecurrenceService& recurrenceService_;
  TagInheritanceService& tagInheritance_;
  std::function<QString()> currentUid_;
  // Templates whose instantiation is under way, so companion cycles in
  // merged data end.
  QSet<QString> instantiating_;
};

}  // namespace lumenfold
