/*
 * Checks navigation state from URL text to the stored canvas id. AppRouteParser turns a path into
 * an AppRoute, while AppRouter keeps the current route, emits changed, and holds one-time values
 * that its take methods empty on reading. The last opened canvas survives tab switches inside the
 * router, and persistLastCanvas with seedLastCanvas carry it from one router to another through a
 * SettingsAccess. Shells lend the router their handlers and are told apart by an owner pointer.
 */
#include "state/controllers/app_router.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <map>

#include "state/database_test_support.h"
#include "models/event.h"
#include "state/base/core_seams.h"
#include "state/controllers/last_canvas_setting.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

AppRoute parsed(const char* path) { return AppRouteParser::parse(QUrl(QString::fromUtf8(path))); }

AppRoute withTemplate(const char* id) {
  AppRoute r;
  r.templateId = QString::fromUtf8(id);
  return r;
}

AppRoute withInvite(const char* token) {
  AppRoute r;
  r.inviteToken = QString::fromUtf8(token);
  return r;
}

// Settings kept in a plain map, so a test can plant or inspect a value without a database. Neither
// coroutine awaits anything, and QCoro tasks start eagerly, so the work is done before the call
// returns.
class MemorySettings : public SettingsAccess {
 public:
  std::map<QString, QString> values;
  QCoro::Task<std::optional<QString>> getSetting(const QString& key) override {
    const auto it = values.find(key);
    co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  QCoro::Task<> setSetting(const QString& key, const QString& value) override {
    values[key] = value;
    co_return;
  }
};

}  // namespace

// Rules pinned by the table: empty segments are skipped, so /t//x equals /t/x; surplus segments
// are ignored, so /projects/abc/def opens abc; matching is case sensitive, so /Plan falls back to
// Active like an unknown path, as do a bare /t or /i. Splitting comes before percent-decoding,
// which is why a%2Fb%20c stays one id.
TEST(AppRouteParser, ParsesEveryPathForm) {
  const struct {
    const char* path;
    AppRoute route;
  } cases[] = {
      {"", AppRoute::of(AppSurface::Active)},
      {"/", AppRoute::of(AppSurface::Active)},
      {"/plan", AppRoute::of(AppSurface::Plan)},
      {"/plan/extra", AppRoute::of(AppSurface::Plan)},
      {"/reflect//", AppRoute::of(AppSurface::Reflect)},
      {"/projects", AppRoute::projects(std::nullopt)},
      {"/projects/abc/def", AppRoute::projects(QStringLiteral("abc"))},
      {"/calendar/abc", AppRoute::of(AppSurface::Calendar)},
      {"/schedule", AppRoute::of(AppSurface::Plan)},
      {"/Plan", AppRoute::of(AppSurface::Active)},
      {"/nowhere/plan", AppRoute::of(AppSurface::Active)},
      {"/t", AppRoute::of(AppSurface::Active)},
      {"/t/x", withTemplate("x")},
      {"/t//x", withTemplate("x")},
      {"/i", AppRoute::of(AppSurface::Active)},
      {"/i/token", withInvite("token")},
      {"/projects/a%2Fb%20c", AppRoute::projects(QStringLiteral("a/b c"))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(c.path), c.route)
        << c.path << " gave " << parsed(c.path).toString().toStdString();
  }
}

TEST(AppRoute, UriAndTextForms) {
  EXPECT_EQ(AppRoute::of(AppSurface::Active).uri().path(), QStringLiteral("/active"));
  EXPECT_EQ(AppRoute::projects(std::nullopt).uri().path(), QStringLiteral("/projects"));
  EXPECT_EQ(AppRoute::projects(QStringLiteral("abc")).toString(),
            QStringLiteral("AppRoute(/projects/abc)"));
  // A canvas id only shows on the projects surface.
  AppRoute plan = AppRoute::of(AppSurface::Plan);
  plan.canvasId = QStringLiteral("abc");
  EXPECT_EQ(plan.toString(), QStringLiteral("AppRoute(/plan)"));
  EXPECT_EQ(withTemplate("x").toString(), QStringLiteral("AppRoute(/t/x)"));
  EXPECT_EQ(withInvite("tok").toString(), QStringLiteral("AppRoute(/i/tok)"));

  // The slash, question mark and hash in this id would split or cut short the path if left raw.
  // The encoded form is compared because a decoded path could not tell %2F from a real separator.
  const AppRoute odd = AppRoute::projects(QStringLiteral("a/b c?#"));
  EXPECT_EQ(odd.uri().path(QUrl::FullyEncoded), QStringLiteral("/projects/a%2Fb%20c%3F%23"));
  EXPECT_EQ(AppRouteParser::parse(odd.uri()), odd);
}

// Running count of changed: goTab(Active) adds none because Active is already current, Projects
// makes 1, openCanvas 2, the first Plan 3, the repeated Plan none, and the return to Projects 4.
TEST(AppRouter, GoTabNotifiesOnlyOnChangeAndRemembersTheCanvas) {
  AppRouter router;
  QSignalSpy changed(&router, &AppRouter::changed);
  EXPECT_EQ(router.current(), AppRoute::of(AppSurface::Active));
  router.goTab(AppSurface::Active);
  EXPECT_EQ(changed.count(), 0);

  router.goTab(AppSurface::Projects);
  EXPECT_EQ(router.current(), AppRoute::projects(std::nullopt));
  EXPECT_EQ(changed.count(), 1);

  router.openCanvas(QStringLiteral("c1"));
  router.goTab(AppSurface::Plan);
  router.goTab(AppSurface::Plan);
  EXPECT_EQ(changed.count(), 3);
  router.goTab(AppSurface::Projects);
  EXPECT_EQ(router.current(), AppRoute::projects(QStringLiteral("c1")));
  EXPECT_EQ(changed.count(), 4);
}

// The two notifications follow different rules: changed fires on each openCanvas call, even for
// the canvas already shown, while onCanvasChanged fires only when the remembered id becomes a
// different one. Opening c1 twice therefore gives two changed signals but a single c1 in reported.
TEST(AppRouter, OpenCanvasAlwaysNotifiesAndPendsAgain) {
  AppRouter router;
  QStringList reported;
  router.onCanvasChanged = [&](const QString& id) { reported << id; };
  QSignalSpy changed(&router, &AppRouter::changed);

  router.openCanvas(QStringLiteral("c1"));
  EXPECT_EQ(router.takePendingCanvas(), QStringLiteral("c1"));
  EXPECT_EQ(router.takePendingCanvas(), std::nullopt);
  router.openCanvas(QStringLiteral("c1"));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(router.takePendingCanvas(), QStringLiteral("c1"));
  EXPECT_EQ(reported, QStringList{QStringLiteral("c1")});

  // A report says what the projects surface already shows, so it updates the route and the
  // remembered id but leaves nothing pending to open.
  router.reportProjectCanvas(QStringLiteral("c2"));
  EXPECT_EQ(router.current(), AppRoute::projects(QStringLiteral("c2")));
  EXPECT_EQ(router.lastCanvasId(), QStringLiteral("c2"));
  EXPECT_EQ(router.takePendingCanvas(), std::nullopt);
  EXPECT_EQ(changed.count(), 3);
  router.reportProjectCanvas(QStringLiteral("c2"));
  EXPECT_EQ(changed.count(), 3);
  // Leaving the canvas keeps it remembered.
  router.reportProjectCanvas(std::nullopt);
  EXPECT_EQ(router.lastCanvasId(), QStringLiteral("c2"));

  router.goTab(AppSurface::Tasks);
  // Off the projects surface a report is dropped: the route stays on Tasks, c2 stays remembered
  // and c3 never reaches onCanvasChanged.
  router.reportProjectCanvas(QStringLiteral("c3"));
  EXPECT_EQ(router.current(), AppRoute::of(AppSurface::Tasks));
  EXPECT_EQ(router.lastCanvasId(), QStringLiteral("c2"));
  EXPECT_EQ(reported, (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
}

TEST(AppRouter, PendingValuesAreReadAndClear) {
  AppRouter router;
  QSignalSpy changed(&router, &AppRouter::changed);
  router.goTab(AppSurface::Plan);

  router.openShareInvite(QStringLiteral("tok"));
  EXPECT_EQ(router.current(), AppRoute::of(AppSurface::Plan));
  EXPECT_EQ(changed.count(), 2);
  router.openPublishedTemplate(QStringLiteral("tpl"));
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(router.takePendingShareInviteToken(), QStringLiteral("tok"));
  EXPECT_EQ(router.takePendingShareInviteToken(), std::nullopt);
  EXPECT_EQ(router.takePendingPublishedTemplateId(), QStringLiteral("tpl"));
  EXPECT_EQ(router.takePendingPublishedTemplateId(), std::nullopt);

  router.goTab(AppSurface::Reflect);
  const DateTime day = DateTime::local(2026, 3, 29);
  // The count stood at 3; the switch to Reflect makes 4 and these two calls 5 and 6, so asking for
  // the same day twice notifies twice yet leaves one pending value.
  router.openScheduleDay(day);
  router.openScheduleDay(day);
  EXPECT_EQ(router.current(), AppRoute::of(AppSurface::Plan));
  EXPECT_EQ(changed.count(), 6);
  EXPECT_EQ(router.takePendingScheduleDay(), day);
  EXPECT_EQ(router.takePendingScheduleDay(), std::nullopt);
}

// An invite or template link is not kept as the current route: its id moves to a pending slot and
// the route becomes Active, so the uri no longer carries the token. A projects link keeps its
// canvas in the route and also makes it pending and remembered.
TEST(AppRouter, RestoreTurnsLinksIntoPendingValues) {
  AppRouter router;
  router.goTab(AppSurface::Plan);
  QSignalSpy changed(&router, &AppRouter::changed);

  router.restore(parsed("/i/token"));
  EXPECT_EQ(router.current(), AppRoute::of(AppSurface::Active));
  EXPECT_EQ(router.current().uri().path(), QStringLiteral("/active"));
  EXPECT_EQ(router.takePendingShareInviteToken(), QStringLiteral("token"));

  router.restore(parsed("/t/x"));
  EXPECT_EQ(router.current(), AppRoute::of(AppSurface::Active));
  EXPECT_EQ(router.takePendingPublishedTemplateId(), QStringLiteral("x"));
  EXPECT_EQ(changed.count(), 2);  // the second restore changed nothing but still notified

  router.restore(parsed("/projects/abc"));
  EXPECT_EQ(router.current(), AppRoute::projects(QStringLiteral("abc")));
  EXPECT_EQ(router.takePendingCanvas(), QStringLiteral("abc"));
  EXPECT_EQ(router.lastCanvasId(), QStringLiteral("abc"));
}

// Handlers belong to the shell that registered them, and releaseShell clears them only while that
// shell still owns them. Without the owner check, the late release of desktop would wipe the
// handlers mobile has just installed.
TEST(AppRouter, AReplacedShellLeavesTheNewerShellsHandlers) {
  AppRouter router;
  // No shell yet: nothing happens.
  router.showEventEditor(nullptr);
  router.showGoalCompletionPrompt(nullptr);
  router.showTaskDoneEarlyPrompt(nullptr);

  QStringList calls;
  const auto handlersOf = [&calls](const QString& name) {
    return AppRouter::ShellHandlers{
        [&calls, name](const AppRouter::EventPtr&) { calls << name + QStringLiteral(":editor"); },
        [&calls, name](const AppRouter::EventPtr&) { calls << name + QStringLiteral(":confirm"); },
        [&calls, name](const AppRouter::GoalPtr&) { calls << name + QStringLiteral(":goal"); },
        [&calls, name](const AppRouter::TaskPtr&) { calls << name + QStringLiteral(":early"); }};
  };
  // Only the addresses of these two ints matter; they serve as distinct owner keys.
  int desktop = 0;
  int mobile = 0;
  router.registerShell(&desktop, handlersOf(QStringLiteral("desktop")));
  // The new shell starts before the old one goes.
  router.registerShell(&mobile, handlersOf(QStringLiteral("mobile")));
  router.releaseShell(&desktop);

  router.showEventEditor(nullptr);
  router.accountabilityHandler(nullptr);
  router.showGoalCompletionPrompt(nullptr);
  router.showTaskDoneEarlyPrompt(nullptr);
  EXPECT_EQ(calls, (QStringList{"mobile:editor", "mobile:confirm", "mobile:goal", "mobile:early"}));
  EXPECT_EQ(router.eventEditorHandler.owner(), &mobile);

  router.releaseShell(&mobile);
  EXPECT_FALSE(router.eventEditorHandler.isSet());
  EXPECT_FALSE(router.taskDoneEarlyHandler.isSet());
  router.showEventEditor(nullptr);
  EXPECT_EQ(calls.size(), 4);
}

TEST(LastCanvasSetting, CanvasChangesAreStoredAndSeededAfterARestart) {
  MemorySettings settings;
  {
    AppRouter router;
    persistLastCanvas(router, settings);
    router.openCanvas(QStringLiteral("c1"));
    router.goTab(AppSurface::Active);
    // Runs the event loop so that a store begun by openCanvas can finish before the map is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(settings.values[kLastCanvasIdKey], QStringLiteral("c1"));
  }
  AppRouter restarted;
  persistLastCanvas(restarted, settings);
  settings.values[kLastCanvasIdKey] = QStringLiteral("c1");
  complete(seedLastCanvas(restarted, settings));
  EXPECT_EQ(restarted.lastCanvasId(), QStringLiteral("c1"));
  restarted.goTab(AppSurface::Projects);
  EXPECT_EQ(restarted.current(), AppRoute::projects(QStringLiteral("c1")));

  // An empty stored value, or a canvas already remembered, is not taken.
  AppRouter fresh;
  settings.values[kLastCanvasIdKey] = QString();
  complete(seedLastCanvas(fresh, settings));
  EXPECT_EQ(fresh.lastCanvasId(), std::nullopt);
  fresh.openCanvas(QStringLiteral("c2"));
  // A seed is only a fallback: c2 was opened first, so a late c9 must not replace it.
  fresh.seedLastCanvas(QStringLiteral("c9"));
  EXPECT_EQ(fresh.lastCanvasId(), QStringLiteral("c2"));
}
