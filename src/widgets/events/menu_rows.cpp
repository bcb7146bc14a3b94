/*
 * Collects the rows of a context menu and supplies the helpers that event menus share. One opening
 * of a menu is captured in a shared, immutable record. Row actions copy that reference and test
 * its guarded pointers when they finally run, as the widget or the state may be gone by then.
 * MenuRows gathers the shown rows and gives them up when it is shown.
 */
#include "widgets/events/menu_rows.h"

#include <algorithm>

#include "models/calendar.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/task.h"
#include "widgets/events/event_menus.h"
#include "widgets/kit/theme.h"

namespace lumenfold {

MenuOpeningRef openingAt(QWidget* context, AppState& state, QPoint position) {
  return std::make_shared<const MenuOpening>(MenuOpening{context, &state, position});
}

QColor menuInk(const QWidget* context) {
  const Theme& theme = ThemeScope::of(context);
  return theme.color(theme.colors.onSurfaceVariant);
}

void MenuRows::add(bool shown, QString label, Glyph glyph, std::function<void()> action,
                   QKeySequence key) {
  if (!shown) return;
  // A due divider becomes an empty slot only when a shown row follows an earlier one. Row A,
  // divider, hidden row B, divider, row C gives A, one divider, C.
  if (dividerDue_ && !rows_.empty()) rows_.push_back(std::nullopt);
  dividerDue_ = false;
  rows_.push_back(ContextMenuEntry{std::move(label), std::move(action), glyphIcon(glyph, ink_),
                                   true, false, std::move(key)});
}

void MenuRows::show(const MenuOpeningRef& menu) {
  // The rows are moved out here, so a MenuRows serves one showing.
  if (menu->context) showCardContextMenu(menu->context, menu->position, std::move(rows_));
}

void showSubmenu(const MenuOpeningRef& menu, ContextMenuSlots entries) {
  if (menu->context) showCardContextMenu(menu->context, menu->position, std::move(entries));
}

void addEventsToPickedCalendar(const MenuOpeningRef& menu,
                               const QList<std::shared_ptr<Event>>& events) {
  if (!menu->context || !menu->state) return;
  showAddToCalendarMenu(menu->context, *menu->state, menu->position, {.events = events});
}

void addEventCalendarRows(MenuRows& rows, const MenuOpeningRef& menu,
                          const std::shared_ptr<Event>& event) {
  rows.add(!event->shareId, QStringLiteral("Add to calendar…"), Glyph::calendarMonthOutlined,
           [menu, event] { addEventsToPickedCalendar(menu, {event}); });
  rows.add(event->calendarId.has_value(), QStringLiteral("Remove from calendar"),
           Glyph::eventBusyOutlined, [menu, event] {
             if (menu->state) menu->state->removeEventsFromCalendar({event});
           });
}

std::vector<std::shared_ptr<Task>> liveEventTasks(const AppState& state, const Event& event) {
  std::vector<std::shared_ptr<Task>> tasks;
  for (const QString& id : event.taskIds) {
    if (std::shared_ptr<Task> task = state.taskById(id)) tasks.push_back(std::move(task));
  }
  return tasks;
}

std::shared_ptr<Goal> firstTaskGoal(AppState& state,
                                    const std::vector<std::shared_ptr<Task>>& tasks) {
  // Only the first task counts: if it has no goal the result is null, even when a later task has
  // one.
  if (tasks.empty() || !tasks.front()->goalId) return nullptr;
  return state.goalById(*tasks.front()->goalId);
}

bool followsInBatch(AppState& state, const Event& event) {
  if (!event.batchId) return false;
  const QList<std::shared_ptr<Event>> batch = state.eventsInBatch(*event.batchId);
  // The comparison is strict, so the event never counts against itself, and events that tie for
  // the earliest start all answer false.
  return std::any_of(batch.begin(), batch.end(),
                     [&](const auto& other) { return other->start < event.start; });
}

}  // namespace lumenfold
