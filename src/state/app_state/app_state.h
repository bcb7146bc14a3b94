#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/recurrence.h"
#include "state/app_state/drag_preview.h"
#include "state/app_state/selection_controller.h"
#include "state/app_state/sync_coordinator.h"
#include "state/core.h"
#include "state/core_seams.h"
#include "state/database/database_error.h"
#include "state/services/event_service.h"
#include "state/services/task/task_service.h"

namespace lumenfold {

class PersistenceCoordinator;
class TagInheritanceService;
class RecurrenceService;
class CalendarService;
class ChapterService;
class TemplateService;
class TemplateCodec;
class RolloverService;
class TaskListCodec;
class ProjectService;
class ProjectTreeCodec;
class Recurrence;
struct NewTemplateOptions;
struct MergeCounts;
struct IcsExportOptions;
struct IcsEvent;

// Per-template counts of the template cards: completed, completed today,
// created.
struct TemplateCounts {
  QHash<QString, int> completed;
  QHash<QString, int> completedToday;
  QHash<QString, int> created;
};

// The one in-memory model of the planner. It owns the core (tracker, undo
// service, stores, profiles), the persistence coordinator and the domain services
// (made on first use); every change reaches its own listeners (`changed`)
// and then the narrower change buses; every user operation on records runs
// as one labelled undo transaction through it.
//
// Its operation groups are defined in app_state_<group>.cpp.
class AppState : public QObject, public SettingsAccess {
  Q_OBJECT

 public:
  static constexpr int kTombstoneMaxAgeDays = 90;

  explicit AppState(QObject* parent = nullptr);
  ~AppState() override;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // --- State the other parts of the program read and set.
  bool switchingUser = false;
  // Open sync holds per record id.
  QHash<QString, int> syncHolds;
  // The UTC offset last seen, so a change of zone can be noticed.
  std::chrono::seconds timeZoneOffset;
  SelectionController selection;
  DragPreviewValue dragPreview;
  // Minutes after midnight at which the logical day starts.
  int dayStartMinutes = 0;

  ChangeBus itemsBus;
  ChangeBus projectsBus;
  ChangeBus tagsBus;
  ChangeBus usersBus;
  ChangeBus calendarsBus;
  ChangeBus weatherBus;

  std::function<bool()> holdRollover;
  std::function<void(const std::shared_ptr<Goal>&)> goalCompletionPrompt;
  std::function<void(const std::shared_ptr<Task>&)> taskDoneEarlyPrompt;

  // --- What it owns.
  MutationTracker& tracker() { return core_.tracker; }
  UndoService& undo() { return core_.undo; }
  UserStore& users() { return core_.users; }
  EventStore& eventStore() { return core_.events; }
  TaskStore& taskStore() { return core_.tasks; }
  TagStore& tagStore() { return core_.tags; }
  GoalStore& goalStore() { return core_.goals; }
  CanvasStore& canvasStore() { return core_.canvases; }
  CalendarStore& calendarStore() { return core_.calendars; }
  WeatherStore& weatherStore() { return core_.weather; }
  ChapterStore& chapterStore() { return core_.chapters; }
  TemplateStore& templateStore() { return core_.templates; }
  // The nine stores in store order.
  const std::array<RecordStoreBase*, Core::kStoreCount>& allStores() const {
    return core_.stores();
  }
  Core& core() { return core_; }

  // Made on first use.
  PersistenceCoordinator& persistence();
  TagInheritanceService& tagInheritance();
  EventService& eventService();
  TaskService& taskService();
  RecurrenceService& recurrence();
  CalendarService& calendarService();
  ChapterService& chapterService();
  TemplateService& templateService();
  ProjectService& projects();
  TemplateCodec& templateCodec();
  TaskListCodec& taskListCodec();
  ProjectTreeCodec& projectTreeCodec();
  SyncCoordinator& syncCoordinator();
  RolloverService& rollover();
  bool hasPersistence() const { return persistence_ != nullptr; }

  // --- Change routing.
  // Drops the memo caches, then tells the model's own listeners.
  void notifyListeners();
  // The tracker's notify callback: listeners first, then each bus the
  // records' kinds concern, once; no records reach every bus.
  void routeNotify(const TouchList& records);
  // Every bus, then the listeners: after a load or a change of profile.
  void notifyAll();
  void fireAllBuckets();
  void notifyUsers();
  void invalidateDerivedCaches();

  // --- Share edit permission.
  // `resolver` answers per share id; none (or no answer) means editable.
  void setShareEditResolver(ShareEditCheck::Resolver resolver);
  bool hasShareEditResolver() const { return shareEdit_.hasResolver(); }
  bool canEditShare(const std::optional<QString>& shareId) const;

  // --- Model and project upkeep.
  void healGoalGraph();
  QCoro::Task<> reloadProjectHeal();

  bool calendarVisible(const std::optional<QString>& calendarId) const;
  bool isSubscriptionCalendar(const std::optional<QString>& calendarId) const;
  void beginBatch() { core_.tracker.beginBatch(); }
  void endBatch() { core_.tracker.endBatch(); }

  // Stops timers; the destructor calls it too.
  void dispose();

  // --- Day queries and drag preview (app_state_days.cpp). None notifies.
  using TaskPtr = std::shared_ptr<Task>;
  using TaskList = std::vector<TaskPtr>;
  using EventPtr = std::shared_ptr<Event>;
  using EventList = QList<EventPtr>;
  // One asked-for day of tasksForDays: its day key and its tasks.
  struct DayTasks {
    QString dayKey;
    TaskList tasks;
  };

  // The stores' own live lists; callers must not change them.
  const RecordList<Task>& tasks() const { return core_.tasks.live(); }
  const RecordList<Event>& events() const { return core_.events.live(); }
  const RecordList<Goal>& goals() const { return core_.goals.live(); }
  const RecordList<Canvas>& canvases() const { return core_.canvases.live(); }
  const RecordList<Calendar>& calendars() const { return core_.calendars.live(); }
  TaskPtr taskById(const QString& id) const { return core_.tasks.byId(id); }
  EventPtr eventById(const QString& id) const { return core_.events.byId(id); }
  std::shared_ptr<Calendar> calendarById(const QString& id) const {
    return core_.calendars.byId(id);
  }
  bool eventIsSynced(const Event& event) const;

  // Listed tasks are top-level and pass goalVisible.
  TaskList tasksOn(DateTime day);
  // One entry per distinct day, in the order of first appearance.
  QList<DayTasks> tasksForDays(const QList<DateTime>& days);
  TaskList assignedTasks();
  TaskList backlog();
  TaskList sortTasks(const TaskList& tasks);
  bool goalVisible(const Task& task);
  TaskList subtasksOf(const Task& task);
  TaskList plainSubtasksOf(const Task& task);

  EventList eventsOn(DateTime day);
  QList<EventService::DayEvents> eventsForDays(const QList<DateTime>& days);
  EventList eventsBetween(DateTime from, DateTime to);
  // One list per given day, events filed by the logical day of their
  // (previewed) start; a day given twice fills only its later slot.
  QList<EventList> previewedEventsForDays(const QList<DateTime>& days, int dayStartMinutes);
  EventList previewedEventsOn(DateTime day, int dayStartMinutes);
  std::vector<std::shared_ptr<WeatherRecord>> weatherOn(DateTime day) const;
  std::shared_ptr<WeatherRecord> weatherForDay(DateTime day, double lat, double lon) const;

  // Memoised until the next change notification.
  bool taskIsScheduled(const Task& task);
  const QSet<QString>& dependedUpon();
  bool goalHasSubcanvas(const QString& goalId);
  bool isTemplateCanvas(const QString& canvasId);
  bool projectActiveForCanvas(const QString& canvasId);
  bool goalDelegationVisible(const std::shared_ptr<Goal>& goal);
  std::optional<qint64> projectColorForCanvas(const std::optional<QString>& canvasId);

  // --- Projects, goals and canvases (app_state_projects.cpp).
  using GoalPtr = std::shared_ptr<Goal>;
  using CanvasPtr = std::shared_ptr<Canvas>;
  using TagPtr = std::shared_ptr<Tag>;
  GoalPtr createGoal(const QString& canvasId, double x, double y);
  void moveGoal(const GoalPtr& goal, double x, double y);
  GoalPtr insertGoalBetween(const GoalPtr& prerequisite, const GoalPtr& dependent, double x,
                            double y);
  void renameGoal(const GoalPtr& goal, const QString& name);
  void setGoalDescription(const GoalPtr& goal, const QString& text);
  void setGoalDueDate(const GoalPtr& goal, std::optional<DateTime> day);
  void setGoalStatus(const GoalPtr& goal, GoalStatus status);
  void toggleGoalAccomplished(const GoalPtr& goal);
  void toggleGoalAssignee(const GoalPtr& goal, const QString& userId);
  void toggleGoalLabel(const GoalPtr& goal, const QString& labelId);
  void setGoalMode(const GoalPtr& goal, const std::optional<QString>& modeId);
  void deleteGoal(const GoalPtr& goal);
  void unlinkGoal(const GoalPtr& goal);
  GoalPtr createGoalLink(const GoalPtr& goal, const QString& canvasId);
  void moveGoalToCanvas(const GoalPtr& goal, const QString& canvasId);
  bool addGoalDependency(const GoalPtr& prerequisite, const GoalPtr& dependent);
  void removeGoalDependency(const GoalPtr& goal, const QString& prerequisiteId);
  TaskPtr createTaskForGoal(const GoalPtr& goal);
  void setTaskGoal(const TaskPtr& task, const GoalPtr& goal);
  void clearTaskGoal(const TaskPtr& task);

  TagPtr makeGoalPath(const GoalPtr& goal, qint64 color);
  void setGoalPathColor(const GoalPtr& goal, qint64 color);
  void removeGoalPath(const GoalPtr& goal);
  QSet<qint64> usedPathColors(const TagPtr& except = nullptr);
  TagPtr goalPathTag(const Goal& goal);

  CanvasPtr createCanvas(const QString& name, bool isTemplate = false,
                         const std::optional<QString>& parentGoalId = std::nullopt);
  void renameCanvas(const CanvasPtr& canvas, const QString& name);
  void setCanvasColor(const CanvasPtr& canvas, std::optional<qint64> color);
  void setCanvasDelegated(const CanvasPtr& canvas, std::optional<bool> delegated);
  void deleteCanvas(const CanvasPtr& canvas);
  void deleteTemplateTree(const CanvasPtr& templateCanvas);
  CanvasPtr createProjectFromTemplate(const CanvasPtr& templateCanvas, const QString& name);
  CanvasPtr saveProjectAsTemplate(const CanvasPtr& canvas);
  // Throws FormatError for a document it cannot import.
  CanvasPtr instantiateProjectTree(const Json& document, bool asTemplate,
                                   const std::optional<QSet<QString>>& includeTagIds = {});
  // Throws FormatError with the message to show.
  Json parseProjectTree(const QString& text);
  QString exportProjectTree(const CanvasPtr& canvas);
  // Kept in the settings table, not in a record: no undo entry.
  void setProjectActive(const QString& projectId, bool active);
  bool isProjectActive(const QString& projectId);
  bool isProjectDelegated(const QString& canvasId);
  CanvasPtr rootProjectOf(const QString& canvasId);
  std::vector<CanvasPtr> templateRoots();
  CanvasPtr canvasById(const QString& id);
  std::vector<CanvasPtr> canvasesForGoal(const QString& goalId);
  TaskList tasksOnCanvas(const Canvas& canvas);

  GoalPtr goalById(const QString& id);
  GoalPtr resolveGoalLink(const GoalPtr& goal);
  TaskList tasksForGoal(const Goal& goal);
  QSet<QString> goalBranch(const QString& goalId);
  bool canAssignTaskToGoal(const TaskPtr& task, const GoalPtr& goal);
  // Memoised until the next change notification.
  bool goalAccomplished(const GoalPtr& goal);
  bool isGoalActive(const GoalPtr& goal);
  std::vector<GoalPtr> activeGoals();
  // The goals of the chapter holding the day, else the active goals.
  std::vector<GoalPtr> effectiveActiveGoals(DateTime day);

  // Sharing steps: no undo entry.
  void assignCanvasToShare(const CanvasPtr& canvas, const QString& shareId);
  void adoptGoalTasksIntoShares();
  void scrubGoalAssignments(const QString& shareId, const QString& userId);
  // Drops a share's canvases, goals, tasks, events and chapters from here.
  void purgeShareRecords(const QString& shareId);

  // --- Chapters (app_state_chapters.cpp).
  using ChapterPtr = std::shared_ptr<Chapter>;
  using ChapterList = std::vector<ChapterPtr>;
  ChapterPtr addChapter(const QString& name, DateTime startDate, DateTime endDate,
                        const QString& note = {}, const QStringList& labelIds = {},
                        const std::optional<QString>& modeId = std::nullopt);
  void renameChapter(const ChapterPtr& chapter, const QString& name);
  void setChapterNote(const ChapterPtr& chapter, const QString& note);
  void setChapterDates(const ChapterPtr& chapter, DateTime startDay, DateTime endDay);
  void setChapterRecurrence(const ChapterPtr& chapter, const Recurrence& rule);
  void deleteChapter(const QString& id);
  void deleteChapterSeries(const QString& seriesId);
  void setTaskChapter(const TaskPtr& task, const ChapterPtr& chapter);
  void clearTaskChapter(const TaskPtr& task);
  // Brings along the open goals it depends on, as implied goals.
  void addGoalToChapter(const ChapterPtr& chapter, const QString& goalId);
  // Takes away the implied goals no remaining explicit goal needs.
  void removeGoalFromChapter(const ChapterPtr& chapter, const QString& goalId);
  // A sharing step: no undo entry.
  void assignChapterToShare(const ChapterPtr& chapter, const QString& shareId);
  ChapterPtr chapterById(const QString& id) const { return core_.chapters.byId(id); }
  ChapterList chaptersChronological();
  ChapterList chaptersOn(DateTime day);
  ChapterList chaptersIntersecting(DateTime oneDay, DateTime otherDay);
  ChapterPtr chapterContaining(DateTime day);
  bool chapterInSeries(const Chapter& chapter);
  TaskList tasksForChapter(const Chapter& chapter);
  bool taskInActiveChapter(const Task& task);

  // --- Task operations (app_state_tasks.cpp).
  std::shared_ptr<Task> addSubtask(const std::shared_ptr<Task>& parent, const QString& name);
  void removeSubtask(const std::shared_ptr<Task>& subtask);
  void markTask(const std::shared_ptr<Task>& task);

  std::shared_ptr<Task> addTask(const QString& name, std::optional<DateTime> assignedDate = {},
                                const std::optional<QString>& goalId = {},
                                const NewTaskOptions& options = {});
  void deleteTask(const QString& id);
  void setTaskArchived(const QString& id, bool archived);
  // Both toggles may then ask for the goal-completion prompt and, after
  // it, the done-early prompt.
  void toggleTaskComplete(const QString& id);
  void toggleSubtask(const QString& id);
  void assignTaskToDate(const QString& id, std::optional<DateTime> day);
  void setTaskDueDate(const std::shared_ptr<Task>& task, DateTime day);
  std::shared_ptr<Task> duplicateTask(const std::shared_ptr<Task>& task, bool datedToday);
  std::shared_ptr<Task> promoteSubtask(const std::shared_ptr<Task>& parent,
                                       const std::shared_ptr<Task>& subtask,
                                       std::optional<DateTime> assignedDate = std::nullopt);
  void absorbAsSubtask(const std::shared_ptr<Task>& task, const std::shared_ptr<Task>& target);
  bool addDependency(const std::shared_ptr<Task>& prerequisite,
                     const std::shared_ptr<Task>& dependent);
  void removeDependency(const std::shared_ptr<Task>& dependent, const QString& prerequisiteId);
  // The refusal sentence when the batch rules refuse, else none.
  std::optional<QString> appendTaskToBatch(const std::shared_ptr<Task>& dragged, int gapMinutes,
                                           const std::shared_ptr<Task>& target);
  void removeTaskFromBatch(const std::shared_ptr<Task>& task);
  void dissolveTaskBatch(const QString& batchId);
  void setTaskBatchGap(const std::shared_ptr<Task>& task, int minutes);
  void addTaskToEvent(const std::shared_ptr<Event>& event, const std::shared_ptr<Task>& task);
  void removeTaskFromEvent(const std::shared_ptr<Event>& event, const std::shared_ptr<Task>& task);
  void toggleEventBatchBound(const QString& eventId);
  void claimSharedTask(const std::shared_ptr<Task>& task);
  // Steps of the sharing side: saved and synced, never undoable.
  void assignTaskToShare(const std::shared_ptr<Task>& task, const QString& shareId);
  void scrubTaskClaims(const QString& shareId, const QString& userId);

  std::vector<std::shared_ptr<Task>> archivedTasks();
  std::vector<std::shared_ptr<Task>> unmetDependencies(const Task& task);
  bool dependenciesComplete(const Task& task);
  std::vector<std::shared_ptr<Task>> dependenciesScheduledAfter(const Task& task, DateTime moment);
  std::vector<std::shared_ptr<Task>> dependenciesToPull(const Task& task, DateTime day);
  std::vector<std::shared_ptr<Task>> batchOf(const std::shared_ptr<Task>& task);
  std::optional<QString> batchAppendRefusal(const std::shared_ptr<Task>& dragged,
                                            const std::shared_ptr<Task>& target);
  static bool shareableTask(const Task& task);
  QList<std::shared_ptr<Event>> eventsForTask(const Task& task);
  QList<std::shared_ptr<Event>> futureEventsForTask(const Task& task);
  QList<std::shared_ptr<Event>> eventsInBatch(const QString& batchId);
  QString displayNotesFor(const Event& event);

  // --- Calendar operations (app_state_calendars.cpp). Managing a calendar
  // as a whole, importing, subscribing and merging leave no undo entry.
  std::shared_ptr<Calendar> createCalendar(const QString& name);
  // Answers (events changed, chapters changed).
  std::pair<int, int> setCalendarDefaultMode(const std::shared_ptr<Calendar>& calendar,
                                             const std::optional<QString>& modeId);
  void addTasksToCalendar(const std::vector<std::shared_ptr<Task>>& tasks,
                          const std::shared_ptr<Calendar>& calendar);
  void removeTasksFromCalendar(const std::vector<std::shared_ptr<Task>>& tasks);
  void addEventsToCalendar(const QList<std::shared_ptr<Event>>& events,
                           const std::shared_ptr<Calendar>& calendar);
  void removeEventsFromCalendar(const QList<std::shared_ptr<Event>>& events);
  void setChapterCalendar(const std::shared_ptr<Chapter>& chapter,
                          const std::shared_ptr<Calendar>& calendar);
  void clearChapterCalendar(const std::shared_ptr<Chapter>& chapter);
  // Throws FormatError for a file it refuses.
  std::shared_ptr<Calendar> importTaskList(const QString& text);
  void renameCalendar(const std::shared_ptr<Calendar>& calendar, const QString& name);
  void setCalendarEnabled(const std::shared_ptr<Calendar>& calendar, bool enabled);
  void deleteCalendar(const std::shared_ptr<Calendar>& calendar);
  void flattenCalendar(const std::shared_ptr<Calendar>& calendar);
  std::shared_ptr<Calendar> importCalendar(const QString& fileName, QByteArrayView icsText);
  std::shared_ptr<Calendar> subscribeCalendar(const QString& address, QByteArrayView icsText,
                                              bool ghostNewEvents, const QString& name);
  // Never stamps the fetch time: the refresh does that on its own.
  MergeCounts mergeFeed(const std::shared_ptr<Calendar>& calendar, const QList<IcsEvent>& entries);
  void markCalendarFetched(const std::shared_ptr<Calendar>& calendar);
  QString exportIcs(const IcsExportOptions& options);
  QString exportCalendarTaskList(const Calendar& calendar,
                                 const std::optional<QSet<QString>>& tagIds = {});
  QString exportAllTasksList(const std::optional<QSet<QString>>& tagIds = {});

  // --- Tag operations (app_state_tags.cpp). Putting tags on a record of a
  // share asks for edit rights, as the record's own operations do.
  std::shared_ptr<Tag> createTag(TagKind kind, const QString& name,
                                 std::optional<qint64> colorValue = std::nullopt);
  void setTagColor(const std::shared_ptr<Tag>& tag, qint64 colorValue);
  void renameTag(const std::shared_ptr<Tag>& tag, const QString& name);
  void deleteTag(const std::shared_ptr<Tag>& tag);
  void addLabel(const ModelObjectPtr& record, const QString& labelId);
  void removeLabel(const ModelObjectPtr& record, const QString& labelId);
  void setMode(const ModelObjectPtr& record, const QString& modeId);
  void clearMode(const ModelObjectPtr& record);
  std::vector<std::shared_ptr<Tag>> tagsOfKind(TagKind kind) const;
  std::shared_ptr<Tag> tagById(const std::optional<QString>& id) const;

  // --- Template operations (app_state_templates.cpp).
  std::shared_ptr<Template> addTemplate(const NewTemplateOptions& options);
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

  // --- Event operations (app_state_events.cpp).
  std::shared_ptr<Event> addEvent(int durationMinutes, const QString& name, DateTime start,
                                  const QString& notes = QString());
  std::shared_ptr<Event> addEventMakingRoom(int durationMinutes, int minGapMinutes,
                                            const QString& name, DateTime start);
  void deleteEvent(const QString& id);
  void deleteEventPlacingTasks(const QString& id, std::optional<DateTime> day);
  void sendEventToBacklog(const QString& id);
  void deleteEventScoped(const std::shared_ptr<Event>& event, SeriesScope scope);
  void deleteTaskScoped(const std::shared_ptr<Task>& task, SeriesScope scope);
  void setEventStart(const QString& id, DateTime start);
  void setEventStarts(const QHash<QString, DateTime>& starts);
  void setEventDuration(const QString& id, int minutes);
  void startEventNow(const QString& id);
  void endEventNow(const QString& id);
  void snoozeEvent(const QString& id);
  void confirmAccountability(const QString& id);
  // Nothing at all for an event of a subscription calendar.
  void toggleHard(const QString& id);
  // Undoable for a personal event; a shared one flips the user's override.
  void toggleEventGhost(const QString& id);
  void setEventRecurrence(const std::shared_ptr<Event>& event, const Recurrence& rule);
  void setTaskRecurrence(const std::shared_ptr<Task>& task, const Recurrence& rule);
  void applyEventEdit(const std::shared_ptr<Event>& event, SeriesScope scope,
                      const Recurrence& rule, bool recurrenceChanged);
  void applyTaskEdit(const std::shared_ptr<Task>& task, SeriesScope scope, const Recurrence& rule,
                     bool recurrenceChanged);
  // Claims the task's batch, then places its open members; returns the
  // task's own event.
  std::shared_ptr<Event> scheduleTask(const std::shared_ptr<Task>& task, DateTime start);
  // Steps of the sharing side and the profile's overrides: not undoable.
  void assignEventToShare(const std::shared_ptr<Event>& event, const QString& shareId);
  void detachEventForSharing(const std::shared_ptr<Event>& event);
  void adoptGhostOverrides(const QStringList& ghostOn, const QStringList& ghostOff);
  void setOnGhostOverridesChanged(
      std::function<void(const QStringList& ghostOn, const QStringList& ghostOff)> callback);

  bool isGhosted(const Event& event);
  static bool shareableEvent(const Event& event);
  bool eventInSeries(const Event& event);
  bool taskInSeries(const Task& task);
  QList<std::shared_ptr<Event>> eventsInWindow(DateTime day, int dayStartMinutes);
  QList<std::shared_ptr<Event>> chainFrom(const std::shared_ptr<Event>& event, int dayStartMinutes);
  QList<std::shared_ptr<Event>> hardEventsOverlapping(DateTime moment);

  // --- Stored preferences (app_state_preferences.cpp). None is undoable;
  // only the merge-on-drop setter notifies.
  QCoro::Task<std::optional<QString>> getSetting(const QString& key) override;
  QCoro::Task<> setSetting(const QString& key, const QString& value) override;
  QCoro::Task<bool> getTapOpensMap();
  QCoro::Task<> setTapOpensMap(bool on);
  QCoro::Task<bool> getPersistentEnabled();
  QCoro::Task<bool> getReminderEnabled();
  QCoro::Task<> setReminderEnabled(bool on);
  QCoro::Task<bool> getTaskRemindersEnabled();
  QCoro::Task<> setTaskRemindersEnabled(bool on);
  QCoro::Task<int> getTaskReminderMinutes();
  QCoro::Task<> setTaskReminderMinutes(int minutes);
  QCoro::Task<bool> getAccountabilityEnabled();
  QCoro::Task<> setAccountabilityEnabled(bool on);
  QCoro::Task<std::optional<DateTime>> getAccountabilityEnabledAt();
  QCoro::Task<> setAccountabilityEnabledAt(DateTime at);
  QCoro::Task<QString> getDeviceId();
  bool mergeDurationOnDrop();
  QCoro::Task<> setMergeDurationOnDrop(bool on);

  // --- Local profiles (app_state_profiles.cpp).
  std::shared_ptr<AppUser> currentUser() const { return core_.users.currentUser(); }
  std::shared_ptr<AppUser> createUser(const QString& name) { return core_.users.createUser(name); }
  void renameUser(AppUser& user, const QString& name) { core_.users.renameUser(user, name); }
  QCoro::Task<> deleteUser(const std::shared_ptr<AppUser>& user);
  QCoro::Task<> switchUser(const QString& id);
  QCoro::Task<> adoptFirebaseUser(const QString& uid);
  QCoro::Task<> linkLocalDataToAccount(const QString& uid);
  QCoro::Task<> clearLocalDataForSignOut();
  void signOutLocalCleanup() { selection.clear(); }
  bool hasAnyRecords() const;
  TouchList allRecordsLiveAndDead() const;

  // --- Daily rollover (app_state_profiles.cpp).
  void startDailyRollover();
  void rolloverIncompleteAssignments();
  // Rebuilds the local readings of event starts when the UTC offset moved.
  bool rebaseTimezoneIfChanged();
  void rebaseTimezone();

  // --- Sync surface (app_state_sync.cpp).
  // Loads what the file holds; a failure is answered once the rest of the
  // load has run on what could be read.
  QCoro::Task<std::optional<DatabaseError>> load();
  QCoro::Task<> save();
  QCoro::Task<> flush();
  QCoro::Task<> saveFull();
  void startSafetyNet();

  std::vector<std::shared_ptr<Event>> dirtyEvents() { return syncCoordinator().dirtyEvents(); }
  std::vector<std::shared_ptr<Task>> dirtyTasks() { return syncCoordinator().dirtyTasks(); }
  std::vector<std::shared_ptr<Tag>> dirtyTags() { return syncCoordinator().dirtyTags(); }
  std::vector<std::shared_ptr<Goal>> dirtyGoals() { return syncCoordinator().dirtyGoals(); }
  std::vector<std::shared_ptr<Canvas>> dirtyCanvases() { return syncCoordinator().dirtyCanvases(); }
  std::vector<std::shared_ptr<Calendar>> dirtyCalendars() {
    return syncCoordinator().dirtyCalendars();
  }
  std::vector<std::shared_ptr<WeatherRecord>> dirtyWeather() {
    return syncCoordinator().dirtyWeather();
  }
  std::vector<std::shared_ptr<Chapter>> dirtyChapters() {
    return syncCoordinator().dirtyChapters();
  }
  std::vector<std::shared_ptr<Template>> dirtyTemplates() {
    return syncCoordinator().dirtyTemplates();
  }

  qint64 markEpoch() const { return core_.tracker.markEpoch(); }
  int holdSync(const QString& id);
  // The last release pokes the sync engine, after the current event's work.
  void releaseSync(const QString& id);
  bool isSyncHeld(const QString& id) const { return syncHolds.contains(id); }
  void applySyncResponse(const std::vector<Json>& acknowledgements,
                         const PushedEditCounts& pushedEditCounts,
                         const RemoteDocuments& remote = {});
  int pruneTombstones();
  bool purgeUnsyncedTombstone(const QString& id);
  // Stamp and save without notifying or recording undo; nothing happens
  // when the record's share may not be edited.
  void markEventQuiet(Event& event);
  void markChapterQuiet(SyncEntity& record);
  void touch(const TouchList& records) { core_.tracker.touch(records); }
  int unsyncedCount() const;

 signals:
  // The model's own listeners; caches are already dropped when it fires.
  void changed();

 private:
  using IdCheck = std::function<bool(const std::optional<QString>&)>;
  // What the services are handed: the current profile, asked at each call,
  // and the share and calendar tests.
  std::function<QString()> currentUidFn();
  IdCheck canEditShareFn();
  IdCheck calendarVisibleFn();

  void markQuiet(SyncEntity& record);
  // The store's own record for the id of `record`, tombstones included; none
  // when no store holds that id any more. Operations act on the answer, so
  // an edit never lands on a copy that a reload or an undo left behind.
  template <typename T>
  std::shared_ptr<T> liveRecord(const std::shared_ptr<T>& record) const {
    if (!record) return nullptr;
    const std::size_t at = storeIndex(record->recordKind());
    if (at >= Core::kStoreCount) return nullptr;
    return std::static_pointer_cast<T>(core_.stores()[at]->anyEntityById(record->recordId()));
  }
  // Objects that are no records pass as they are.
  ModelObjectPtr liveRecord(const ModelObjectPtr& record) const;
  // The given records still held, as the stores' own objects.
  template <typename List>
  List liveRecords(const List& records) const {
    List out;
    for (const auto& record : records) {
      if (auto live = liveRecord(record)) out.push_back(std::move(live));
    }
    return out;
  }
  // Makes `id` the current profile and loads its records. A failure after
  // the id changed puts the previous profile back before it is passed on.
  QCoro::Task<> becomeOwner(const QString& id);
  QCoro::Task<> restoreOwner(const QString& previous);
  const TemplateCounts& templateCounts();
  // Whether tags may be put on the record: a record of a share needs edit
  // rights, since the change reaches every member.
  bool canTagRecord(const ModelObjectPtr& record) const;
  // Top-level tasks passing goalVisible and `dated`, sorted.
  TaskList listedTasks(const std::function<bool(const Task&)>& dated);

  // The cached answer for `key`, else `compute`'s, kept until the next change.
  template <typename V, typename F>
  static V memoised(QHash<QString, V>& cache, const QString& key, F&& compute) {
    if (const auto it = cache.constFind(key); it != cache.cend()) return *it;
    V answer = compute();
    cache.insert(key, answer);
    return answer;
  }

  // Task and event operation helpers.
  void toggleWithPrompts(const QString& label, const QString& id);
  std::shared_ptr<Goal> goalToCheckOnToggle(const QString& taskId);
  bool goalWithoutOpenTask(const std::shared_ptr<Goal>& goal);
  void maybeDoneEarlyPrompt(const QString& taskId);
  static bool incompleteGoalTask(const Task& task);
  // Whether the goal counts as accomplished, and its tasks.
  std::pair<bool, std::vector<std::shared_ptr<Task>>> goalProgress(const Goal& goal);

  ShareEditCheck shareEdit_;
  Core core_;

  std::unique_ptr<PersistenceCoordinator> persistence_;
  std::unique_ptr<TagInheritanceService> tagInheritance_;
  std::unique_ptr<EventService> eventService_;
  std::unique_ptr<TaskService> taskService_;
  std::unique_ptr<RecurrenceService> recurrence_;
  std::unique_ptr<CalendarService> calendarService_;
  std::unique_ptr<ChapterService> chapterService_;
  std::unique_ptr<TemplateService> templateService_;
  std::unique_ptr<ProjectService> projects_;
  std::unique_ptr<TemplateCodec> templateCodec_;
  std::unique_ptr<TaskListCodec> taskListCodec_;
  std::unique_ptr<SyncCoordinator> sync_;
  std::unique_ptr<RolloverService> rollover_;

  // Memo caches: maps are emptied in place, the others set back to none.
  std::optional<QSet<QString>> dependedUponCache_;
  QHash<QString, bool> goalActiveCache_;
  QHash<QString, bool> goalAccomplishedCache_;
  QHash<QString, bool> goalDelegationCache_;
  QHash<QString, bool> templateCanvasCache_;
  QHash<QString, bool> projectActiveCache_;
  QHash<QString, std::optional<qint64>> projectColorCache_;
  std::optional<QSet<QString>> delegatedRootIdsCache_;
  std::optional<QSet<QString>> subcanvasGoalIdsCache_;
  std::optional<QSet<QString>> scheduledTaskIdsCache_;
  std::optional<TemplateCounts> templateCountsCache_;
  std::optional<std::vector<std::shared_ptr<Goal>>> activeGoalsCache_;
  std::optional<QHash<QString, std::vector<std::shared_ptr<Goal>>>> effectiveActiveGoalsCache_;
  std::optional<QHash<QString, std::shared_ptr<Tag>>> pathTagByGoalCache_;

  bool disposed_ = false;
  // Cleared on destruction; a coroutine that resumes after that stops.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
