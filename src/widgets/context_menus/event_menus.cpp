/*
 * Builds the menu that picks a calendar from the store or creates one first. Existing calendars go
 * straight to `onPick`; the last entry starts a coroutine that asks for a name, then creates and
 * picks in one undo step.
 */
#include "widgets/context_menus/event_menus.h"

#include <QPointer>

#include "state/app_state/app_state.h"
#include "widgets/context_menus.h"
#include "widgets/dialogs/dialog_kit.h"
#include "widgets/glyph_icons.h"
#include "widgets/theme.h"

namespace lumenfold {
namespace {

// State and callback are taken by value, so they live in the coroutine while the dialog is open.
QCoro::Task<> createCalendarThenPick(QWidget* context, QPointer<AppState> state,
                                     std::function<void(std::shared_ptr<Calendar>)> onPick) {
  PromptTextOptions options;
  options.confirmLabel = QStringLiteral("Create");
  const std::optional<QString> name =
      co_await promptTextDialog(context, QStringLiteral("New calendar"), options);
  // No name means the prompt gave no answer; the state may have been destroyed during the wait.
  if (!name || !state) co_return;
  state->undo().transact(QStringLiteral("Add to calendar"), [&] {
    // The service names an empty one "New calendar".
    const std::shared_ptr<Calendar> calendar = state->createCalendar(*name);
    if (calendar && onPick) onPick(calendar);
  });
}

}  // namespace

void showAddToCalendarMenu(QWidget* context, AppState& state, QPoint globalPosition,
                           std::function<void(std::shared_ptr<Calendar>)> onPick) {
  const Theme& theme = ThemeScope::of(context);
  const QColor ink = theme.color(theme.colors.onSurfaceVariant);
  ContextMenuSlots entries;
  for (const std::shared_ptr<Calendar>& calendar : state.calendarStore().live()) {
    entries.push_back(ContextMenuEntry{calendar->name, [calendar, onPick] { onPick(calendar); },
                                       glyphIcon(Glyph::calendarMonthOutlined, ink)});
  }
  // The empty slot parts the calendars from the last entry, so an empty store needs none.
  if (!entries.empty()) entries.push_back(std::nullopt);
  QPointer<QWidget> guardedContext(context);
  QPointer<AppState> guardedState(&state);
  entries.push_back(ContextMenuEntry{
      QStringLiteral("New calendar…"),
      [guardedContext, guardedState, onPick] {
        // The widget may be gone by the time the entry is chosen.
        if (!guardedContext) return;
        createCalendarThenPick(guardedContext, guardedState, onPick);
      },
      glyphIcon(Glyph::plus, ink)});
  showCardContextMenu(context, globalPosition, std::move(entries));
}

}  // namespace lumenfold
