#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "state/app_state/app_state_calendars.h"
#include "state/app_state/app_state_chapters.h"
#include "state/app_state/app_state_context.h"
#include "state/app_state/app_state_days.h"
#include "state/app_state/app_state_events.h"
#include "state/app_state/app_state_preferences.h"
#include "state/app_state/app_state_profiles.h"
#include "state/app_state/app_state_projects.h"
#include "state/app_state/app_state_sync.h"
#include "state/app_state/app_state_tags.h"
#include "state/app_state/app_state_tasks.h"
#include "state/app_state/app_state_templates.h"
#include "state/database/database_error.h"

namespace lumenfold {

// The one in-memory model of the planner, built from its operation groups
// over one shared context (core, services made on first use, buses). Every
// change reaches its own listeners (`changed`) and then the narrower change
// buses; every user operation on records runs as one labelled undo
// transaction through it.
class AppState : public QObject,
                 public AppStateDays,
                 public AppStateProjects,
                 public AppStateChapters,
                 public AppStateTasks,
                 public AppStateCalendars,
                 public AppStateTags,
                 public AppStateTemplates,
                 public AppStateEvents,
                 public AppStatePreferences,
                 public AppStateProfiles,
                 public AppStateSync {
  Q_OBJECT

 public:
  explicit AppState(QObject* parent = nullptr);
  ~AppState() override;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // While a profile switch reloads the stores.
  bool switchingUser() const { return switchingUser_; }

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

  // --- Model and project upkeep.
  void healGoalGraph();
  QCoro::Task<> reloadProjectHeal();

  // Stops timers; the destructor calls it too.
  void dispose();

  // --- Loading and saving (app_state_sync.cpp).
  // Loads what the file holds; a failure is answered once the rest of the
  // load has run on what could be read.
  QCoro::Task<std::optional<DatabaseError>> load();
  QCoro::Task<> save();
  QCoro::Task<> flush();
  QCoro::Task<> saveFull();
  void startSafetyNet();

  // --- Switching profiles (app_state_profiles.cpp): each reloads the stores.
  QCoro::Task<> deleteUser(const std::shared_ptr<AppUser>& user);
  QCoro::Task<> switchUser(const QString& id);
  QCoro::Task<> adoptFirebaseUser(const QString& uid);
  QCoro::Task<> linkLocalDataToAccount(const QString& uid);
  QCoro::Task<> clearLocalDataForSignOut();

 signals:
  // The model's own listeners; caches are already dropped when it fires.
  void changed();
  // The last open task of the goal was just completed by the user.
  void goalCompletionPrompt(const std::shared_ptr<Goal>& goal);
  // The user completed a task that still has events ahead.
  void taskDoneEarlyPrompt(const std::shared_ptr<Task>& task);
  // The profile's ghost overrides changed.
  void ghostOverridesChanged(const QStringList& ghostOn, const QStringList& ghostOff);

 protected:
  AppState& app() override { return *this; }
  const AppState& app() const override { return *this; }

 private:
  friend class AppStateTasks;

  // Whether anyone listens for the prompt, so its checks can be skipped.
  bool wantsGoalCompletionPrompt() const;
  bool wantsTaskDoneEarlyPrompt() const;

  // Makes `id` the current profile and loads its records. A failure after
  // the id changed puts the previous profile back before it is passed on.
  QCoro::Task<> becomeOwner(const QString& id);
  QCoro::Task<> restoreOwner(const QString& previous);

  bool switchingUser_ = false;
  bool disposed_ = false;
};

}  // namespace lumenfold
