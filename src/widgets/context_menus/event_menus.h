#pragma once

#include <QPoint>
#include <functional>
#include <memory>

class QWidget;

namespace lumenfold {

class AppState;
class Calendar;

// The calendar picker behind every "Add to calendar…" entry: the calendars
// of the store, then "New calendar…". `onPick` gets the chosen calendar; for
// a new one it runs inside the step that creates it, so both undo together.
// Returns at once; the menu runs on its own.
void showAddToCalendarMenu(QWidget* context, AppState& state, QPoint globalPosition,
                           std::function<void(std::shared_ptr<Calendar>)> onPick);

}  // namespace lumenfold
