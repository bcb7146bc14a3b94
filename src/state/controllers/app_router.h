#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

class Event;
class Goal;
class Task;

// The top-level surfaces, in the order the shells list them.
enum class AppSurface { Active, Plan, Calendar, Tasks, Projects, Reflect };

inline constexpr std::array kAppSurfaces = {AppSurface::Active,   AppSurface::Plan,
                                            AppSurface::Calendar, AppSurface::Tasks,
                                            AppSurface::Projects, AppSurface::Reflect};

// A surface's name, which is also its path segment.
QString surfaceName(AppSurface surface);

// Which surface is shown (and on the projects surface which canvas), or a
// published template or share invitation to receive.
struct AppRoute {
  AppSurface surface = AppSurface::Active;
  std::optional<QString> canvasId;
  std::optional<QString> templateId;
  std::optional<QString> inviteToken;

  static AppRoute of(AppSurface surface) { return AppRoute{surface}; }
  static AppRoute projects(std::optional<QString> canvasId) {
    return AppRoute{AppSurface::Projects, std::move(canvasId)};
  }

  // Path-only URI: /t/<id>, /i/<token>, or the surface's name followed on
  // the projects surface by the canvas id.
  QUrl uri() const;
  // "AppRoute(<path>)".
  QString toString() const;

  bool operator==(const AppRoute&) const = default;
};

class AppRouteParser {
 public:
  // Any path parses: unknown or missing segments fall back to active.
  static AppRoute parse(const QUrl& uri);
};

// A handler that the shell on screen registers. It remembers its owner so
// that a shell going away clears only what is still its own.
template <typename Arg>
class HandlerSlot {
 public:
  using Handler = std::function<void(const Arg&)>;

  void set(const void* owner, Handler handler) {
    owner_ = handler ? owner : nullptr;
    handler_ = std::move(handler);
  }
  void clearIfOwnedBy(const void* owner) {
    if (owner_ == owner) set(nullptr, nullptr);
  }
  bool isSet() const { return static_cast<bool>(handler_); }
  const void* owner() const { return owner_; }
  // Does nothing when no handler is registered.
  void operator()(const Arg& arg) const {
    if (handler_) handler_(arg);
  }

 private:
  Handler handler_;
  const void* owner_ = nullptr;
};

// The navigation model: the route on screen, the canvas last routed to,
// read-and-clear pending values for screens not yet built, and the
// handlers through which code outside the views opens the event editor
// and the prompts.
class AppRouter : public QObject {
  Q_OBJECT

 public:
  using EventPtr = std::shared_ptr<Event>;
  using GoalPtr = std::shared_ptr<Goal>;
  using TaskPtr = std::shared_ptr<Task>;

  struct ShellHandlers {
    HandlerSlot<EventPtr>::Handler eventEditor;
    HandlerSlot<EventPtr>::Handler accountability;
    HandlerSlot<GoalPtr>::Handler goalCompletion;
    HandlerSlot<TaskPtr>::Handler taskDoneEarly;
  };

  explicit AppRouter(QObject* parent = nullptr);

  const AppRoute& current() const { return current_; }
  const std::optional<QString>& lastCanvasId() const { return lastCanvasId_; }

  // Called with each canvas id that routing moves to, when it differs
  // from the last one.
  std::function<void(const QString&)> onCanvasChanged;

  HandlerSlot<EventPtr> eventEditorHandler;
  HandlerSlot<EventPtr> accountabilityHandler;
  HandlerSlot<GoalPtr> goalCompletionHandler;
  HandlerSlot<TaskPtr> taskDoneEarlyHandler;

  // A shell sets all four handlers when it starts and releases them when
  // it goes; releasing leaves the slots a newer shell has taken.
  void registerShell(const void* shell, ShellHandlers handlers);
  void releaseShell(const void* shell);

  void go(const AppRoute& route);
  // No notification when the surface is already shown.
  void goTab(AppSurface surface);
  // Always notifies, and leaves the canvas pending for the projects page.
  void openCanvas(const QString& canvasId);
  // Follows the canvas the projects page shows; only on that surface.
  void reportProjectCanvas(const std::optional<QString>& canvasId);
  void openScheduleDay(DateTime day);
  void openShareInvite(const QString& token);
  void openPublishedTemplate(const QString& id);
  // Takes a remembered canvas at start; never reported as a change.
  void seedLastCanvas(const std::optional<QString>& canvasId);
  // Applies a route that came from outside.
  void restore(const AppRoute& route);

  std::optional<QString> takePendingCanvas();
  std::optional<DateTime> takePendingScheduleDay();
  std::optional<QString> takePendingPublishedTemplateId();
  std::optional<QString> takePendingShareInviteToken();

  void showEventEditor(const EventPtr& event) const { eventEditorHandler(event); }
  void showGoalCompletionPrompt(const GoalPtr& goal) const { goalCompletionHandler(goal); }
  void showTaskDoneEarlyPrompt(const TaskPtr& task) const { taskDoneEarlyHandler(task); }

 signals:
  void changed();

 private:
  void setRoute(const AppRoute& route, bool forceNotify = false);

  AppRoute current_;
  std::optional<QString> lastCanvasId_;
  std::optional<QString> pendingCanvas_;
  std::optional<DateTime> pendingScheduleDay_;
  std::optional<QString> pendingPublishedTemplateId_;
  std::optional<QString> pendingShareInviteToken_;
};

}  // namespace lumenfold
