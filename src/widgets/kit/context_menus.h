#pragma once

#include <qcoro/qcorotask.h>

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "util/date_time.h"
#include "widgets/kit/tokens.h"

class QAction;
class QMenu;
class QWidget;

namespace lumenfold {

// One row of a card menu.
struct ContextMenuEntry {
  QString label;
  // Runs once the menu has closed.
  std::function<void()> action;
  // None when null.
  QIcon icon;
  bool enabled = true;
  // Shows a check mark in place of the icon.
  bool checked = false;
  // The key of the window's action that does the same, shown at the row's
  // end; it chooses the row while the menu is open.
  QKeySequence shortcut{};
};

// A menu's slots; an empty slot is a divider.
using ContextMenuSlots = std::vector<std::optional<ContextMenuEntry>>;

inline constexpr int kContextMenuRowHeight = 40;
inline constexpr int kDefaultMenuRowHeight = 48;
inline constexpr int kMenuDividerHeight = 16;
inline constexpr int kMenuIconSize = tokens::kIconMd;
inline constexpr int kMenuIconGap = 10;
inline constexpr std::chrono::milliseconds kMenuAnimation{120};
// A secondary press this recent (or more recent) is replayed when a menu
// is dismissed.
inline constexpr std::chrono::microseconds kSecondaryReplayWindow{300'000};

// How views open card menus: from `contextMenuEvent` (the default context
// menu policy), never from a raw right-button press. Qt sends that event on
// the platform's trigger (press on Linux, release on Windows) and for the
// menu key, and the replay below relies on it.
//
// Shows the entries at the pointer, inside the context's window, waits
// until the menu has closed and then runs the chosen entry's action. A
// submenu is an action that calls this again at the same position. When the
// menu is dismissed, a secondary click made on the window while it was open
// (at most 300 ms ago) is replayed to the view under it, so that one click
// both closes this menu and opens the next one.
QCoro::Task<> showCardContextMenu(QWidget* context, QPoint globalPos, ContextMenuSlots entries);

// Adds the rows of the slots to the menu, each `rowHeight` high, and
// answers them in slot order (dividers included).
QList<QAction*> contextMenuItems(QMenu* menu, const ContextMenuSlots& entries,
                                 int rowHeight = kDefaultMenuRowHeight);

// What the kit's menus below the root that publishes it share: whether one
// is on screen, and the secondary press made meanwhile, for the replay.
class ContextMenuState : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // True while a menu of the kit is on screen.
  bool menuOpen() const { return menuOpen_; }
  void setMenuOpen(bool open) { menuOpen_ = open; }
  // The last secondary press made while a menu was open; both set together.
  std::optional<QPoint> pendingSecondaryPosition() const { return pendingPosition_; }
  std::optional<DateTime> pendingSecondaryAt() const { return pendingAt_; }
  // Numbers the replayed clicks; only grows.
  int nextSyntheticPointer() const { return nextSyntheticPointer_; }
  void countReplay() { ++nextSyntheticPointer_; }

  // Keeps the press when a menu is open, else nothing.
  void recordSecondaryPress(QPoint globalPos);
  void forgetSecondaryPress();

 private:
  bool menuOpen_ = false;
  std::optional<QPoint> pendingPosition_;
  std::optional<DateTime> pendingAt_;
  // Far above the ids of real pointers.
  int nextSyntheticPointer_ = 1 << 20;
};

}  // namespace lumenfold
