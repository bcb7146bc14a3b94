#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "state/app_state/drag_preview.h"
#include "state/app_state/selection_controller.h"
#include "state/core.h"
#include "state/base/core_seams.h"

namespace lumenfold {

class AppState;
class PersistenceCoordinator;
class TagInheritanceService;
class EventService;
class TaskService;
class RecurrenceService;
class CalendarService;
class ChapterService;
class TemplateService;
class ProjectService;
class TemplateCodec;
class TaskListCodec;
class ProjectTreeCodec;
class SyncCoordinator;
class RolloverService;

// What every operation group of the model shares: the core (tracker, undo
// service, stores, profiles), the services made on first use, the share and
// calendar tests and the change buses. Each group derives from it
// virtually, so the model holds one; the core reaches the model only once
// it is complete.
//
// The services are only declared here: a group's .cpp includes the ones it
// calls, so a service's header reaches no file that does not use it.
class AppStateContext {
 public:
  using TaskPtr = std::shared_ptr<Task>;
  using TaskList = std::vector<TaskPtr>;
  using EventPtr = std::shared_ptr<Event>;
  using EventList = QList<EventPtr>;
  using GoalPtr = std::shared_ptr<Goal>;
  using CanvasPtr = std::shared_ptr<Canvas>;
  using TagPtr = std::shared_ptr<Tag>;
  using ChapterPtr = std::shared_ptr<Chapter>;
  using ChapterList = std::vector<ChapterPtr>;

  AppStateContext(const AppStateContext&) = delete;
  AppStateContext& operator=(const AppStateContext&) = delete;

  SelectionController& selection() { return selection_; }
  const SelectionController& selection() const { return selection_; }

  // Views listen to the buses; only the model fires them.
  const ChangeBus& itemsBus() const { return itemsBus_; }
  const ChangeBus& projectsBus() const { return projectsBus_; }
  const ChangeBus& tagsBus() const { return tagsBus_; }
  const ChangeBus& usersBus() const { return usersBus_; }
  const ChangeBus& calendarsBus() const { return calendarsBus_; }
  const ChangeBus& weatherBus() const { return weatherBus_; }

  // The event drag shown on the time views before it is committed.
  DragPreviewValue& dragPreview() { return dragPreview_; }
  const DragPreviewValue& dragPreview() const { return dragPreview_; }

  // Minutes after midnight at which the logical day starts.
  int dayStartMinutes() const { return dayStartMinutes_; }
  void setDayStartMinutes(int minutes) { dayStartMinutes_ = minutes; }

  // --- What it owns. Views read the stores through the const accessors;
  // the mutable ones are for the model's own operations and services.
  MutationTracker& tracker() { return core_.tracker; }
  UndoService& undo() { return core_.undo; }
  const UndoService& undo() const { return core_.undo; }
  UserStore& users() { return core_.users; }
  const UserStore& users() const { return core_.users; }
  EventStore& eventStore() { return core_.events; }
  const EventStore& eventStore() const { return core_.events; }
  TaskStore& taskStore() { return core_.tasks; }
  const TaskStore& taskStore() const { return core_.tasks; }
  TagStore& tagStore() { return core_.tags; }
  const TagStore& tagStore() const { return core_.tags; }
  GoalStore& goalStore() { return core_.goals; }
  const GoalStore& goalStore() const { return core_.goals; }
  CanvasStore& canvasStore() { return core_.canvases; }
  const CanvasStore& canvasStore() const { return core_.canvases; }
  CalendarStore& calendarStore() { return core_.calendars; }
  const CalendarStore& calendarStore() const { return core_.calendars; }
  WeatherStore& weatherStore() { return core_.weather; }
  const WeatherStore& weatherStore() const { return core_.weather; }
  ChapterStore& chapterStore() { return core_.chapters; }
  const ChapterStore& chapterStore() const { return core_.chapters; }
  TemplateStore& templateStore() { return core_.templates; }
  const TemplateStore& templateStore() const { return core_.templates; }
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

  // --- Share edit permission.
  // `resolver` answers per share id; none (or no answer) means editable.
  void setShareEditResolver(ShareEditCheck::Resolver resolver);
  bool hasShareEditResolver() const { return shareEdit_.hasResolver(); }
  bool canEditShare(const std::optional<QString>& shareId) const;

  bool calendarVisible(const std::optional<QString>& calendarId) const;
  bool isSubscriptionCalendar(const std::optional<QString>& calendarId) const;
  void beginBatch() { core_.tracker.beginBatch(); }
  void endBatch() { core_.tracker.endBatch(); }
  void touch(const TouchList& records) { core_.tracker.touch(records); }

  // Answered while the daily rollover must wait (an editor is open).
  void setHoldRollover(std::function<bool()> held) { holdRollover_ = std::move(held); }

 protected:
  AppStateContext();
  virtual ~AppStateContext();

  // The whole model, for an operation of one group that calls another's.
  virtual AppState& app() = 0;
  virtual const AppState& app() const = 0;

  using IdCheck = std::function<bool(const std::optional<QString>&)>;
  // What the services are handed: the current profile, asked at each call,
  // and the share and calendar tests.
  std::function<QString()> currentUidFn();
  IdCheck canEditShareFn();
  IdCheck calendarVisibleFn();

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

  // The cached answer for `key`, else `compute`'s, kept until the next change.
  template <typename V, typename F>
  static V memoised(QHash<QString, V>& cache, const QString& key, F&& compute) {
    if (const auto it = cache.constFind(key); it != cache.cend()) return *it;
    V answer = compute();
    cache.insert(key, answer);
    return answer;
  }

  // Drops the services before the model's QObject side goes, as members
  // declared after it would be.
  void releaseServices();

  SelectionController selection_;
  ChangeBus itemsBus_;
  ChangeBus projectsBus_;
  ChangeBus tagsBus_;
  ChangeBus usersBus_;
  ChangeBus calendarsBus_;
  ChangeBus weatherBus_;

  ShareEditCheck shareEdit_;
  Core core_;
  DragPreviewValue dragPreview_;
  int dayStartMinutes_ = 0;
  std::function<bool()> holdRollover_;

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

  // Cleared on destruction; a coroutine that resumes after that stops.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
