/*
 * Wires the shared core to the model and creates the services on first use. An accessor tests its
 * own pointer, builds the service from the core's stores and the services it depends on, and
 * returns the same object from then on. Those dependencies are fetched through the accessors as
 * well, so asking for one service can create several. The small share and calendar tests at the
 * end are handed to services as callbacks, and releaseServices takes everything down in reverse
 * order.
 */
#include "state/app_state/app_state_context.h"

#include "models/sync_entity.h"
#include "state/app_state/app_state.h"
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
#include "state/exchange/task_list_codec.h"
#include "state/exchange/template_codec.h"

namespace lumenfold {

// The callbacks are stored here and must not run while core_ is being built: app() is still pure
// virtual at that point, and the service pointers, declared after core_, do not exist yet.
// shareEdit_ is declared before core_ and is therefore ready earlier.
AppStateContext::AppStateContext()
    : core_(
          {.canEditShare =
               [this](const std::optional<QString>& shareId) { return canEditShare(shareId); },
           .currentUid = [this] { return core_.users.uid; },
           .routeNotify = [this](const TouchList& records) { app().routeNotify(records); },
           .requestSave = [this] { [[maybe_unused]] auto run = app().save(); },
           .onUsersChanged = [this] { app().notifyUsers(); },
           .persistUsers =
               [this](const UserStore::UserList& list) { return persistence().saveUsers(list); }}) {
}

// Defined here, where the services' full types are known, because destroying the unique_ptr
// members needs them.
AppStateContext::~AppStateContext() = default;

// Runs in the exact reverse of the order in which the members are declared, so a service goes
// before those it was given references to: rollover_ before taskService_, recurrence_ before the
// task and event services, and these before tagInheritance_. A new service needs its place in both
// lists. Calling an accessor afterwards would build that service again.
void AppStateContext::releaseServices() {
  rollover_.reset();
  sync_.reset();
  taskListCodec_.reset();
  templateCodec_.reset();
  projects_.reset();
  templateService_.reset();
  chapterService_.reset();
  calendarService_.reset();
  recurrence_.reset();
  taskService_.reset();
  eventService_.reset();
  tagInheritance_.reset();
  persistence_.reset();
}

PersistenceCoordinator& AppStateContext::persistence() {
  if (!persistence_) {
    persistence_ = std::make_unique<PersistenceCoordinator>(core_);
  }
  return *persistence_;
}

TagInheritanceService& AppStateContext::tagInheritance() {
  if (!tagInheritance_) {
    tagInheritance_ = std::make_unique<TagInheritanceService>(
        core_.tracker, core_.tags, core_.events, core_.tasks, core_.goals, core_.canvases,
        core_.chapters, core_.templates);
  }
  return *tagInheritance_;
}

std::function<QString()> AppStateContext::currentUidFn() {
  // Captures this and not the uid, so a service built earlier sees a later change of profile. The
  // function must not outlive the context.
  return [this] { return core_.users.uid; };
}

AppStateContext::IdCheck AppStateContext::canEditShareFn() {
  return [this](const std::optional<QString>& shareId) { return canEditShare(shareId); };
}

AppStateContext::IdCheck AppStateContext::calendarVisibleFn() {
  return [this](const std::optional<QString>& calendarId) { return calendarVisible(calendarId); };
}

EventService& AppStateContext::eventService() {
  if (!eventService_) {
    eventService_ = std::make_unique<EventService>(
        core_.tracker, core_.events, core_.tasks, tagInheritance(), currentUidFn(),
        canEditShareFn(), calendarVisibleFn(), [this](const std::optional<QString>& calendarId) {
          return isSubscriptionCalendar(calendarId);
        });
    // Set inside the creation branch, so the listener is attached once. It turns the service's two
    // id lists into a signal of the model.
    eventService_->setGhostOverrideListener(
        [this](const QStringList& ghostOn, const QStringList& ghostOff) {
          emit app().ghostOverridesChanged(ghostOn, ghostOff);
        });
  }
  return *eventService_;
}

TaskService& AppStateContext::taskService() {
  if (!taskService_) {
    taskService_ =
        std::make_unique<TaskService>(core_.tracker, core_.tasks, core_.events, core_.goals,
                                      tagInheritance(), currentUidFn(), canEditShareFn());
  }
  return *taskService_;
}

// Creating this also creates the tag, task and event services if they are not there yet. The chain
// must stay free of cycles: a pointer is set only after its constructor call returns, so two
// services that asked for each other here would recurse without end.
RecurrenceService& AppStateContext::recurrence() {
  if (!recurrence_) {
    recurrence_ = std::make_unique<RecurrenceService>(
        core_.tracker, core_.events, core_.tasks, tagInheritance(), taskService(), eventService());
  }
  return *recurrence_;
}

CalendarService& AppStateContext::calendarService() {
  if (!calendarService_) {
    calendarService_ = std::make_unique<CalendarService>(
        core_.tracker, core_.calendars, core_.events, core_.tasks, core_.chapters, core_.tags,
        taskService(), currentUidFn(), calendarVisibleFn());
  }
  return *calendarService_;
}

ChapterService& AppStateContext::chapterService() {
  if (!chapterService_) {
    chapterService_ =
        std::make_unique<ChapterService>(core_.tracker, core_.chapters, core_.tasks, currentUidFn(),
                                         canEditShareFn(), calendarVisibleFn());
  }
  return *chapterService_;
}

TemplateService& AppStateContext::templateService() {
  if (!templateService_) {
    templateService_ = std::make_unique<TemplateService>(
        core_.tracker, core_.templates, core_.tasks, core_.events, taskService(), recurrence(),
        tagInheritance(), currentUidFn());
  }
  return *templateService_;
}

ProjectService& AppStateContext::projects() {
  if (!projects_) {
    projects_ = std::make_unique<ProjectService>(
        core_.tracker, core_.goals, core_.canvases, core_.tasks, tagInheritance(), core_.tags,
        taskService(), currentUidFn(), canEditShareFn(), &app());
  }
  return *projects_;
}

TemplateCodec& AppStateContext::templateCodec() {
  if (!templateCodec_) {
    templateCodec_ =
        std::make_unique<TemplateCodec>(core_.templates, core_.tags, core_.tracker, currentUidFn());
  }
  return *templateCodec_;
}

TaskListCodec& AppStateContext::taskListCodec() {
  if (!taskListCodec_) {
    taskListCodec_ = std::make_unique<TaskListCodec>(core_.tasks, core_.calendars, core_.tags,
                                                     core_.tracker, currentUidFn());
  }
  return *taskListCodec_;
}

// The codec belongs to the project service, so asking for it creates that service, and it has no
// pointer to reset in releaseServices.
ProjectTreeCodec& AppStateContext::projectTreeCodec() { return projects().treeCodec(); }

SyncCoordinator& AppStateContext::syncCoordinator() {
  if (!sync_) {
    sync_ = std::make_unique<SyncCoordinator>(core_);
  }
  return *sync_;
}

// The hooks read their values when called, so a later setHoldRollover or setDayStartMinutes takes
// effect on a service that already exists. The hold test checks that a function is set before
// calling it, as calling an empty std::function throws; with none set, the rollover is not held.
RolloverService& AppStateContext::rollover() {
  if (!rollover_) {
    rollover_ = std::make_unique<RolloverService>(
        core_.tracker, core_.tasks, taskService(),
        RolloverService::Hooks{.onNewDay = [this] { app().pruneTombstones(); },
                               .isHeld = [this] { return holdRollover_ && holdRollover_(); },
                               .checkTimeZone = [this] { app().rebaseTimezoneIfChanged(); },
                               .dayStart = [this] { return dayStartMinutes_; }});
  }
  return *rollover_;
}

void AppStateContext::setShareEditResolver(ShareEditCheck::Resolver resolver) {
  shareEdit_.setResolver(std::move(resolver));
}

bool AppStateContext::canEditShare(const std::optional<QString>& shareId) const {
  return shareEdit_.canEditShare(shareId);
}

// Hides only what belongs to a known, disabled calendar. An absent id and an id the store does not
// know both count as visible, so items do not vanish because their calendar is missing.
bool AppStateContext::calendarVisible(const std::optional<QString>& calendarId) const {
  if (!calendarId) return true;
  const auto calendar = core_.calendars.byId(*calendarId);
  return !calendar || calendar->enabled;
}

// Here an unknown calendar answers false, so an item counts as subscribed only when its calendar
// is found and says so.
bool AppStateContext::isSubscriptionCalendar(const std::optional<QString>& calendarId) const {
  if (!calendarId) return false;
  const auto calendar = core_.calendars.byId(*calendarId);
  return calendar && calendar->isSubscription();
}

ModelObjectPtr AppStateContext::liveRecord(const ModelObjectPtr& record) const {
  const auto entity = std::dynamic_pointer_cast<SyncEntity>(record);
  // The inner call picks the template overload, an exact match for SyncEntity, so this does not
  // call itself. A record that is no longer held gives null, while an object of another kind, or a
  // null pointer, comes back as it was passed.
  return entity ? liveRecord(entity) : record;
}

}  // namespace lumenfold
