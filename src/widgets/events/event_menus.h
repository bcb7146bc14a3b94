#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

#include "state/commands/command.h"

class QWidget;

namespace lumenfold {

class AppState;
class Calendar;
class Chapter;
class Event;

// The calendar picker behind every "Add to calendar…" entry: the calendars
// of the store, then "New calendar…". The tasks, events or chapter of
// `targets` go into the chosen calendar; a new one is made in the same
// step, so both undo together. Returns at once; the menu runs on its own.
void showAddToCalendarMenu(QWidget* context, AppState& state, QPoint globalPosition,
                           const CommandInput& targets);

// The menu of one event on the grid or in the month view.
void showEventBlockMenu(QWidget* context, AppState& state, const std::shared_ptr<Event>& event,
                        QPoint globalPosition);
// The menu of several selected events, in selection order.
void showEventMultiMenu(QWidget* context, AppState& state,
                        const QList<std::shared_ptr<Event>>& events, QPoint globalPosition);
void showChapterBandMenu(QWidget* context, AppState& state,
                         const std::shared_ptr<Chapter>& chapter, QPoint globalPosition);

}  // namespace lumenfold
