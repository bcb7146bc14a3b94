#pragma once

#include <QColor>
#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "state/app_state/app_state.h"
#include "widgets/kit/context_menus.h"
#include "widgets/kit/glyph_icons.h"

namespace lumenfold {

class Event;
class Goal;
class Task;

// What one opening of a menu needs later, when an entry, a submenu or a
// dialog runs: the view may have gone by then.
struct MenuOpening {
  QPointer<QWidget> context;
  QPointer<AppState> state;
  QPoint position;
};

using MenuOpeningRef = std::shared_ptr<const MenuOpening>;

MenuOpeningRef openingAt(QWidget* context, AppState& state, QPoint position);

// The ink of the menus' icons.
QColor menuInk(const QWidget* context);

// A menu's rows in order. Dividers show only between shown entries, so an
// entry that is hidden (or not built yet) never leaves two dividers in a
// row or one at either end.
class MenuRows {
 public:
  explicit MenuRows(const QWidget* context) : ink_(menuInk(context)) {}

  // `key`: the window's shortcut that does the same, shown beside the row.
  void add(bool shown, QString label, Glyph glyph, std::function<void()> action,
           QKeySequence key = {});
  void add(QString label, Glyph glyph, std::function<void()> action, QKeySequence key = {}) {
    add(true, std::move(label), glyph, std::move(action), std::move(key));
  }
  void divider(bool shown = true) { dividerDue_ = dividerDue_ || shown; }

  void show(const MenuOpeningRef& menu);

 private:
  QColor ink_;
  ContextMenuSlots rows_;
  bool dividerDue_ = false;
};

// At the main menu's position, once it has closed; not when its view went.
void showSubmenu(const MenuOpeningRef& menu, ContextMenuSlots entries);

// The calendar picker at the menu's position; the picked calendar takes
// the events.
void addEventsToPickedCalendar(const MenuOpeningRef& menu,
                               const QList<std::shared_ptr<Event>>& events);

// "Add to calendar…" unless the event is shared, and "Remove from calendar"
// while it is in one.
void addEventCalendarRows(MenuRows& rows, const MenuOpeningRef& menu,
                          const std::shared_ptr<Event>& event);

// The event's live tasks in its order; ids without a live task are skipped.
std::vector<std::shared_ptr<Task>> liveEventTasks(const AppState& state, const Event& event);

// The live goal of the first of `tasks`, or none.
std::shared_ptr<Goal> firstTaskGoal(AppState& state,
                                    const std::vector<std::shared_ptr<Task>>& tasks);

// Whether an event of the same batch starts earlier: the batch's earliest
// event leads it, only the later ones can leave or rejoin.
bool followsInBatch(AppState& state, const Event& event);

}  // namespace lumenfold
