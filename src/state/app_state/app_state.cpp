#include "state/app_state/app_state.h"

#include "models/app_user.h"
#include "state/persistence_coordinator.h"
#include "state/rollover_service.h"
#include "state/services/calendar_service.h"
#include "state/services/chapter_service.h"
#include "state/services/event_service.h"
#include "state/services/project/project_service.h"
#include "state/services/recurrence_service.h"
#include "state/services/tag_inheritance_service.h"
#include "state/services/task/task_service.h"
#include "state/services/template_service.h"
#include "util/task_list_codec.h"
#include "util/template_codec.h"

namespace lumenfold {

namespace {

// One flag per change bus, in firing order.
enum Bus { Items, Projects, Tags, Users, Calendars, Weather, BusCount };

std::optional<Bus> busFor(const ModelObject* object) {
  if (const auto* record = dynamic_cast<const SyncEntity*>(object)) {
    switch (record->recordKind()) {
      case RecordKind::Task:
      case RecordKind::Event:
      case RecordKind::Chapter:
      case RecordKind::Template:
        return Items;
      case RecordKind::Goal:
      case RecordKind::Canvas:
        return Projects;
      case RecordKind::Tag:
        return Tags;
      case RecordKind::Calendar:
        return Calendars;
      case RecordKind::Weather:
        return Weather;
      case RecordKind::Habit:
        return std::nullopt;
    }
    return std::nullopt;
  }
  if (dynamic_cast<const AppUser*>(object)) return Users;
  return std::nullopt;
}

}  // namespace

AppState::AppState(QObject* parent)
    : QObject(parent),
      timeZoneOffset(Clock::now().toLocal().utcOffset()),
      core_(
          {.canEditShare =
               [this](const std::optional<QString>& shareId) { return canEditShare(shareId); },
           .currentUid = [this] { return core_.users.uid; },
           .routeNotify = [this](const TouchList& records) { routeNotify(records); },
           .requestSave = [this] { [[maybe_unused]] auto run = save(); },
           .onUsersChanged = [this] { notifyUsers(); },
           .persistUsers =
               [this](const UserStore::UserList& list) { return persistence().saveUsers(list); }}) {
  core_.users.ensureDefault();
}

AppState::~AppState() {
  *alive_ = false;
  dispose();
}

void AppState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (rollover_) rollover_->dispose();
  if (persistence_) persistence_->dispose();
  core_.tracker.cancelPendingSave();
}

PersistenceCoordinator& AppState::persistence() {
  if (!persistence_) {
    persistence_ = std::make_unique<PersistenceCoordinator>(core_);
  }
  return *persistence_;
}

TagInheritanceService& AppState::tagInheritance() {
  if (!tagInheritance_) {
    tagInheritance_ = std::make_unique<TagInheritanceService>(
        core_.tracker, core_.tags, core_.events, core_.tasks, core_.goals, core_.canvases,
        core_.chapters, core_.templates);
  }
  return *tagInheritance_;
}

std::function<QString()> AppState::currentUidFn() {
  return [this] { return core_.users.uid; };
}

AppState::IdCheck AppState::canEditShareFn() {
  return [this](const std::optional<QString>& shareId) { return canEditShare(shareId); };
}

AppState::IdCheck AppState::calendarVisibleFn() {
  return [this](const std::optional<QString>& calendarId) { return calendarVisible(calendarId); };
}

EventService& AppState::eventService() {
  if (!eventService_) {
    eventService_ = std::make_unique<EventService>(
        core_.tracker, core_.events, core_.tasks, tagInheritance(), currentUidFn(),
        canEditShareFn(), calendarVisibleFn(), [this](const std::optional<QString>& calendarId) {
          return isSubscriptionCalendar(calendarId);
        });
  }
  return *eventService_;
}

TaskService& AppState::taskService() {
  if (!taskService_) {
    taskService_ =
        std::make_unique<TaskService>(core_.tracker, core_.tasks, core_.events, core_.goals,
                                      tagInheritance(), currentUidFn(), canEditShareFn());
  }
  return *taskService_;
}

RecurrenceService& AppState::recurrence() {
  if (!recurrence_) {
    recurrence_ = std::make_unique<RecurrenceService>(
        core_.tracker, core_.events, core_.tasks, tagInheritance(), taskService(), eventService());
  }
  return *recurrence_;
}

CalendarService& AppState::calendarService() {
  if (!calendarService_) {
    calendarService_ = std::make_unique<CalendarService>(
        core_.tracker, core_.calendars, core_.events, core_.tasks, core_.chapters, core_.tags,
        taskService(), currentUidFn(), calendarVisibleFn());
  }
  return *calendarService_;
}

ChapterService& AppState::chapterService() {
  if (!chapterService_) {
    chapterService_ =
        std::make_unique<ChapterService>(core_.tracker, core_.chapters, core_.tasks, currentUidFn(),
                                         canEditShareFn(), calendarVisibleFn());
  }
  return *chapterService_;
}

TemplateService& AppState::templateService() {
  if (!templateService_) {
    templateService_ = std::make_unique<TemplateService>(
        core_.tracker, core_.templates, core_.tasks, core_.events, taskService(), recurrence(),
        tagInheritance(), currentUidFn());
  }
  return *templateService_;
}

ProjectService& AppState::projects() {
  if (!projects_) {
    projects_ = std::make_unique<ProjectService>(
        core_.tracker, core_.goals, core_.canvases, core_.tasks, tagInheritance(), core_.tags,
        taskService(), currentUidFn(), canEditShareFn(), this);
  }
  return *projects_;
}

TemplateCodec& AppState::templateCodec() {
  if (!templateCodec_) {
    templateCodec_ =
        std::make_unique<TemplateCodec>(core_.templates, core_.tags, core_.tracker, currentUidFn());
  }
  return *templateCodec_;
}

TaskListCodec& AppState::taskListCodec() {
  if (!taskListCodec_) {
    taskListCodec_ = std::make_unique<TaskListCodec>(core_.tasks, core_.calendars, core_.tags,
                                                     core_.tracker, currentUidFn());
  }
  return *taskListCodec_;
}

ProjectTreeCodec& AppState::projectTreeCodec() { return projects().treeCodec(); }

SyncCoordinator& AppState::syncCoordinator() {
  if (!sync_) {
    sync_ = std::make_unique<SyncCoordinator>(core_);
  }
  return *sync_;
}

RolloverService& AppState::rollover() {
  if (!rollover_) {
    rollover_ = std::make_unique<RolloverService>(
        core_.tracker, core_.tasks, taskService(),
        RolloverService::Hooks{.onNewDay = [this] { pruneTombstones(); },
                               .isHeld = [this] { return holdRollover && holdRollover(); },
                               .checkTimeZone = [this] { rebaseTimezoneIfChanged(); },
                               .dayStart = [this] { return dayStartMinutes; }});
  }
  return *rollover_;
}

void AppState::notifyListeners() {
  invalidateDerivedCaches();
  emit changed();
}

void AppState::routeNotify(const TouchList& records) {
  notifyListeners();
  if (records.empty()) {
    fireAllBuckets();
    return;
  }
  bool raised[BusCount] = {};
  for (const ModelObjectPtr& record : records) {
    if (const auto bus = busFor(record.get())) raised[*bus] = true;
  }
  ChangeBus* const buses[BusCount] = {&itemsBus, &projectsBus,  &tagsBus,
                                      &usersBus, &calendarsBus, &weatherBus};
  for (int i = 0; i < BusCount; ++i) {
    if (raised[i]) buses[i]->notify();
  }
}

void AppState::fireAllBuckets() {
  itemsBus.notify();
  projectsBus.notify();
  tagsBus.notify();
  usersBus.notify();
  calendarsBus.notify();
  weatherBus.notify();
}

void AppState::notifyAll() {
  fireAllBuckets();
  notifyListeners();
}

void AppState::notifyUsers() {
  usersBus.notify();
  notifyListeners();
}

void AppState::invalidateDerivedCaches() {
  dependedUponCache_.reset();
  goalActiveCache_.clear();
  goalAccomplishedCache_.clear();
  goalDelegationCache_.clear();
  templateCanvasCache_.clear();
  projectActiveCache_.clear();
  projectColorCache_.clear();
  delegatedRootIdsCache_.reset();
  subcanvasGoalIdsCache_.reset();
  scheduledTaskIdsCache_.reset();
  templateCountsCache_.reset();
  activeGoalsCache_.reset();
  effectiveActiveGoalsCache_.reset();
  pathTagByGoalCache_.reset();
}

void AppState::setShareEditResolver(ShareEditCheck::Resolver resolver) {
  shareEdit_.setResolver(std::move(resolver));
}

bool AppState::canEditShare(const std::optional<QString>& shareId) const {
  return shareEdit_.canEditShare(shareId);
}

bool AppState::calendarVisible(const std::optional<QString>& calendarId) const {
  if (!calendarId) return true;
  const auto calendar = core_.calendars.byId(*calendarId);
  return !calendar || calendar->enabled;
}

bool AppState::isSubscriptionCalendar(const std::optional<QString>& calendarId) const {
  if (!calendarId) return false;
  const auto calendar = core_.calendars.byId(*calendarId);
  return calendar && calendar->isSubscription();
}

void AppState::healGoalGraph() {
  projects().reconcileGoalLinks();
  // Without a resolver nothing is known of the shares yet.
  if (hasShareEditResolver()) projects().adoptGoalTasksIntoShares();
}

QCoro::Task<> AppState::reloadProjectHeal() {
  const auto alive = alive_;
  co_await projects().loadProjectStates();
  if (!*alive) co_return;
  projects().pruneOrphanPathTags();
  healGoalGraph();
}

}  // namespace lumenfold
