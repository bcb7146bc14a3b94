/*
 * Converts routes to URL paths and back, and carries out navigation. Every route change goes
 * through setRoute, which tracks the last canvas, stores the route and emits changed(). Values
 * meant for a screen are stored as pending before that signal, so a slot can take them at once,
 * and taking one empties it.
 */
#include "state/controllers/app_router.h"

#include <QStringList>
#include <utility>

namespace lumenfold {
namespace {

// A slash inside an id becomes %2F, so it can't be mistaken for a separator. The encoded bytes are
// plain ASCII, which makes Latin-1 enough.
QString escapedSegment(const QString& segment) {
  return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

template <typename T>
std::optional<T> take(std::optional<T>& value) {
  // Moving out of an optional would leave it holding a value; the exchange empties it, so a second
  // take gets nothing.
  return std::exchange(value, std::nullopt);
}

}  // namespace

QString surfaceName(AppSurface surface) {
  switch (surface) {
    case AppSurface::Active:
      return QStringLiteral("active");
    case AppSurface::Plan:
      return QStringLiteral("plan");
    case AppSurface::Calendar:
      return QStringLiteral("calendar");
    case AppSurface::Tasks:
      return QStringLiteral("tasks");
    case AppSurface::Projects:
      return QStringLiteral("projects");
    case AppSurface::Reflect:
      return QStringLiteral("reflect");
  }
  // Reached only for a value outside the enumerators.
  return QStringLiteral("active");
}

QUrl AppRoute::uri() const {
  QStringList segments;
  // A template wins over an invitation, and either one hides the surface and canvas.
  if (templateId) {
    segments = {QStringLiteral("t"), *templateId};
  } else if (inviteToken) {
    segments = {QStringLiteral("i"), *inviteToken};
  } else {
    segments = {surfaceName(surface)};
    if (surface == AppSurface::Projects && canvasId) segments << *canvasId;
  }
  QString path;
  // Canvas "a/b" on the projects surface gives /projects/a%2Fb.
  for (const QString& segment : segments) path += QLatin1Char('/') + escapedSegment(segment);
  QUrl url;
  // The path is already encoded. The default DecodedMode would encode its percent signs a second
  // time.
  url.setPath(path, QUrl::StrictMode);
  return url;
}

QString AppRoute::toString() const {
  return QStringLiteral("AppRoute(%1)").arg(uri().path(QUrl::FullyEncoded));
}

AppRoute AppRouteParser::parse(const QUrl& uri) {
  // Split before decoding so that an escaped slash stays inside its segment.
  QStringList segments;
  for (const QString& raw : uri.path(QUrl::FullyEncoded).split(QLatin1Char('/'))) {
    // Empty pieces from leading, doubled or trailing slashes are dropped, so /projects//x/ reads
    // as "projects" and "x".
    if (!raw.isEmpty()) segments << QUrl::fromPercentEncoding(raw.toUtf8());
  }
  if (segments.isEmpty()) return AppRoute::of(AppSurface::Active);
  const QString& first = segments.front();
  // A bare /t has no id, so it matches nothing below and ends up as active.
  if (first == QLatin1String("t") && segments.size() >= 2) {
    AppRoute route;
    route.templateId = segments[1];
    return route;
  }
  if (first == QLatin1String("i") && segments.size() >= 2) {
    AppRoute route;
    route.inviteToken = segments[1];
    return route;
  }
  for (AppSurface surface : kAppSurfaces) {
    if (first != surfaceName(surface)) continue;
    if (surface == AppSurface::Projects && segments.size() >= 2) {
      return AppRoute::projects(segments[1]);
    }
    return AppRoute::of(surface);
  }
  // The plan surface's former name.
  if (first == QLatin1String("schedule")) return AppRoute::of(AppSurface::Plan);
  return AppRoute::of(AppSurface::Active);
}

AppRouter::AppRouter(QObject* parent) : QObject(parent) {}

// The latest shell takes over every slot. A handler left empty clears its slot, even one that
// another shell had filled.
void AppRouter::registerShell(const void* shell, ShellHandlers handlers) {
  eventEditorHandler.set(shell, std::move(handlers.eventEditor));
  accountabilityHandler.set(shell, std::move(handlers.accountability));
  goalCompletionHandler.set(shell, std::move(handlers.goalCompletion));
  taskDoneEarlyHandler.set(shell, std::move(handlers.taskDoneEarly));
}

void AppRouter::releaseShell(const void* shell) {
  eventEditorHandler.clearIfOwnedBy(shell);
  accountabilityHandler.clearIfOwnedBy(shell);
  goalCompletionHandler.clearIfOwnedBy(shell);
  taskDoneEarlyHandler.clearIfOwnedBy(shell);
}

void AppRouter::setRoute(const AppRoute& route, bool forceNotify) {
  // A projects route without a canvas leaves the remembered one in place, so goTab can still
  // return to it.
  if (route.surface == AppSurface::Projects && route.canvasId) {
    // The callback runs before either member is updated, so lastCanvasId() and current() still
    // give the old values inside it.
    if (route.canvasId != lastCanvasId_ && onCanvasChanged) onCanvasChanged(*route.canvasId);
    lastCanvasId_ = route.canvasId;
  }
  if (route != current_) {
    // Stored before the signal so that slots read the new route.
    current_ = route;
    emit changed();
  } else if (forceNotify) {
    emit changed();
  }
}

void AppRouter::go(const AppRoute& route) { setRoute(route); }

void AppRouter::goTab(AppSurface surface) {
  setRoute(surface == AppSurface::Projects ? AppRoute::projects(lastCanvasId_)
                                           : AppRoute::of(surface));
}

void AppRouter::openCanvas(const QString& canvasId) {
  pendingCanvas_ = canvasId;
  setRoute(AppRoute::projects(canvasId), true);
}

void AppRouter::reportProjectCanvas(const std::optional<QString>& canvasId) {
  // A late report from a page no longer shown must not pull the user back to projects.
  if (current_.surface != AppSurface::Projects) return;
  setRoute(AppRoute::projects(canvasId));
}

void AppRouter::openScheduleDay(DateTime day) {
  pendingScheduleDay_ = day;
  setRoute(AppRoute::of(AppSurface::Plan), true);
}

void AppRouter::openShareInvite(const QString& token) {
  pendingShareInviteToken_ = token;
  // The route stays the same, so the signal has to be forced for listeners to look for the token.
  setRoute(current_, true);
}

void AppRouter::openPublishedTemplate(const QString& id) {
  pendingPublishedTemplateId_ = id;
  setRoute(current_, true);
}

void AppRouter::seedLastCanvas(const std::optional<QString>& canvasId) {
  // A canvas already routed to wins over the remembered one.
  if (canvasId && !canvasId->isEmpty() && !lastCanvasId_) lastCanvasId_ = canvasId;
}

void AppRouter::restore(const AppRoute& route) {
  if (route.surface == AppSurface::Projects && route.canvasId) pendingCanvas_ = route.canvasId;
  if (route.templateId) {
    pendingPublishedTemplateId_ = route.templateId;
    // The template is kept only as a pending value; the route itself becomes active.
    setRoute(AppRoute::of(AppSurface::Active), true);
  } else if (route.inviteToken) {
    pendingShareInviteToken_ = route.inviteToken;
    setRoute(AppRoute::of(AppSurface::Active), true);
  } else {
    setRoute(route, true);
  }
}

std::optional<QString> AppRouter::takePendingCanvas() { return take(pendingCanvas_); }
std::optional<DateTime> AppRouter::takePendingScheduleDay() { return take(pendingScheduleDay_); }
std::optional<QString> AppRouter::takePendingPublishedTemplateId() {
  return take(pendingPublishedTemplateId_);
}
std::optional<QString> AppRouter::takePendingShareInviteToken() {
  return take(pendingShareInviteToken_);
}

}  // namespace lumenfold
