#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "support/test_support.h"
#include "util/day_minutes.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold::test {

// A grid at 80 px an hour under a root with theme and settings; "now" is
// Wednesday 4 March 2026, 09:40, in Berlin. Tiles are hit by their slot
// rectangles: a 12 px grip down the left edge with the 12 × 12 corner at its
// foot, 8 px edges at top and bottom, the body elsewhere.
class ScheduleGestureTest : public ::testing::Test {
 protected:
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 4, 9, 40)};
  AppState app;
  ModelRecords records{app};
  SettingsController settings{app};
  ThemeScope themes{plannerTheme(kOpaqueBlack, Brightness::Light, false)};
  QWidget root;
  ScheduleView* view = nullptr;
  QList<double> zoomsReported;

  static inline const DateTime kTue = DateTime::local(2026, 3, 3);
  static inline const DateTime kWed = DateTime::local(2026, 3, 4);

  void SetUp() override {
    SettingsScope::provide(&root, &settings);
    Scope<ThemeScope>::provide(&root, &themes);
  }

  std::shared_ptr<Event> event(const char* id, DateTime start, int minutes,
                               Event::Args args = {}) {
    auto e = records.event(QString::fromLatin1(id), start, std::move(args));
    e->durationMinutes = minutes;
    return e;
  }

  // Records first, then the view: the undo service takes them as its base.
  ScheduleView* show(QList<DateTime> days, bool touch = false) {
    app.undo().enable();
    ScheduleViewConfig c;
    c.days = std::move(days);
    c.touch = touch;
    c.onZoomChanged = [this](double z) { zoomsReported.append(z); };
    view = new ScheduleView(app, std::move(c), &root);
    root.resize(800, 700);
    view->resize(800, 700);
    root.show();
    view->grab();
    view->setTileHitForTesting([this](QPointF at) { return hitFromSlots(at); });
    return view;
  }

  QWidget* canvas() const { return view->content(); }
  QScrollBar* bar() const { return view->scrollArea()->verticalScrollBar(); }

  QRectF tileRect(int column, const Event& e) const {
    const ScheduleGeometry& g = view->geometry();
    const auto [left, width] = view->slotRect(column, e.id);
    const double top = g.minutesToY(g.winMinutes(e.start));
    const double height = std::max(g.minutesToY(e.durationMinutes), 18.0);
    return {left, top, width, std::min(height, g.contentHeight() - top)};
  }

  std::optional<ScheduleView::TileHit> hitFromSlots(QPointF at) const {
    const auto& columns = view->columnEvents();
    for (int j = 0; j < columns.size(); ++j) {
      for (auto it = columns[j].rbegin(); it != columns[j].rend(); ++it) {
        const QRectF r = tileRect(j, **it);
        if (!r.contains(at)) continue;
        using Part = ScheduleView::TilePart;
        Part part = Part::body;
        if (at.x() < r.left() + 12)
          part = at.y() >= r.bottom() - 12 ? Part::chainCorner : Part::grip;
        else if (at.y() >= r.bottom() - 8)
          part = Part::bottomEdge;
        else if (at.y() < r.top() + 8 && at.x() < r.right() - 24)
          part = Part::topEdge;
        return ScheduleView::TileHit{*it, j, ScheduleView::TileKind::tile, part};
      }
    }
    return std::nullopt;
  }

  // A point of the part in canvas coordinates.
  QPoint pointOn(const QString& id, ScheduleView::TilePart part, int column = 0) const {
    const auto e = app.eventById(id);
    const QRectF r = tileRect(column, *e);
    using Part = ScheduleView::TilePart;
    switch (part) {
      case Part::grip:
        return QPointF(r.left() + 6, r.top() + 4).toPoint();
      case Part::chainCorner:
        return QPointF(r.left() + 6, r.bottom() - 4).toPoint();
      case Part::bottomEdge:
        return QPointF(r.center().x(), r.bottom() - 3).toPoint();
      case Part::topEdge:
        return QPointF(r.left() + 20, r.top() + 3).toPoint();
      default:
        return QPointF(r.center().x(), r.top() + std::min(r.height() / 2, 9.0)).toPoint();
    }
  }

  // Scrolls so that the canvas y sits in the middle of the viewport.
  void reveal(double y) {
    bar()->setValue(static_cast<int>(y - view->scrollArea()->viewport()->height() / 2));
  }

  // Presses at `from`, moves through each offset from it and releases at the
  // last.
  void drag(QPoint from, const QList<int>& dys, Qt::KeyboardModifiers mods = {}) {
    QTest::mousePress(canvas(), Qt::LeftButton, mods, from);
    for (int dy : dys) QTest::mouseMove(canvas(), from + QPoint(0, dy));
    QTest::mouseRelease(canvas(), Qt::LeftButton, mods, from + QPoint(0, dys.isEmpty() ? 0 : dys.last()));
  }

  std::optional<QString> undoLabel() const { return app.undo().undoLabel(); }
  int undoCount() const { return static_cast<int>(app.undo().undoStack().size()); }
};

}  // namespace lumenfold::test
