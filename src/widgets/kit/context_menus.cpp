/*
 * Builds card menus from painted rows and runs one as a coroutine: fill the menu, pop it up, wait
 * until it hides, then run the chosen entry's action. Each row is a QWidgetAction whose widget
 * only paints, while QMenu keeps track of the active row and the choice. ContextMenuState is
 * shared with the code that reports secondary presses: it keeps one only while a menu is marked
 * open. When the menu closes without a choice, a press that is recent enough is posted to the
 * window again.
 */
#include "widgets/kit/context_menus.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPointingDevice>
#include <QRect>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidgetAction>
#include <QWindow>
#include <algorithm>
#include <coroutine>

#include "widgets/kit/animation.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {
namespace {

// One row, painted; the menu under it takes the pointer, so hover, keys and
// choosing stay Qt's own.
class MenuRow : public QWidget {
 public:
  MenuRow(QMenu* menu, QAction* action, const ContextMenuEntry& entry, bool iconColumn,
          int height)
      : QWidget(menu),
        menu_(menu),
        action_(action),
        label_(entry.label),
        icon_(entry.icon),
        checked_(entry.checked),
        iconColumn_(iconColumn),
        height_(height) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  QSize sizeHint() const override {
    const Theme& theme = ThemeScope::of(this);
    const QFontMetrics metrics(theme.font(theme.text.labelLarge));
    // The icon column is reserved in every row once one row needs it, so that the labels line up.
    // The shortcut and the gap before it count only when there is a shortcut.
    const int lead = iconColumn_ ? kMenuIconSize + kMenuIconGap : 0;
    const QString key = keyText();
    const int trail = key.isEmpty() ? 0 : tokens::kSpace2xl + metrics.horizontalAdvance(key);
    return {tokens::kSpaceLg + lead + metrics.horizontalAdvance(label_) + trail + tokens::kSpaceLg,
            height_};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = ThemeScope::of(this);
    const bool enabled = action_->isEnabled();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The menu's active action follows both the pointer and the arrow keys, so one test covers
    // hover and keyboard.
    if (enabled && menu_->activeAction() == action_) {
      QColor layer = theme.color(theme.colors.onSurface);
      layer.setAlphaF(kHoverLayer);
      p.fillRect(rect(), layer);
    }
    const QColor disabledInk = theme.palette().color(QPalette::Disabled, QPalette::Text);
    int x = tokens::kSpaceLg;
    if (iconColumn_) {
      const QRect box(x, (height() - kMenuIconSize) / 2, kMenuIconSize, kMenuIconSize);
      const QIcon icon =
          checked_ ? glyphIcon(Glyph::check, theme.color(theme.colors.onSurfaceVariant),
                               kMenuIconSize)
                   : icon_;
      if (!icon.isNull()) {
        p.save();
        // The fade is confined to the icon by save and restore; the disabled ink already carries
        // its own alpha, so the label would otherwise be dimmed twice.
        if (!enabled) p.setOpacity(disabledInk.alphaF());
        icon.paint(&p, box);
        p.restore();
      }
      // Moves on even when this row has no icon, to keep its label under the others.
      x += kMenuIconSize + kMenuIconGap;
    }
    p.setFont(theme.font(theme.text.labelLarge));
    p.setPen(enabled ? theme.color(theme.colors.onSurface) : disabledInk);
    p.drawText(QRect(x, 0, width() - x - tokens::kSpaceLg, height()),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label_);
    if (const QString key = keyText(); !key.isEmpty()) {
      p.setPen(enabled ? theme.color(theme.colors.onSurfaceVariant) : disabledInk);
      // Shares the label's rectangle but is aligned to the right; the gap reserved in sizeHint
      // keeps the two apart.
      p.drawText(QRect(x, 0, width() - x - tokens::kSpaceLg, height()),
                 Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, key);
    }
  }

 private:
  QString keyText() const { return action_->shortcut().toString(QKeySequence::NativeText); }

  QMenu* menu_;
  QAction* action_;
  QString label_;
  QIcon icon_;
  bool checked_;
  bool iconColumn_;
  int height_;
};

// Resumes on the next turn of the event loop after the menu hid (or went),
// by when the chosen row, if any, has reported itself.
class MenuClosed {
 public:
  explicit MenuClosed(QMenu* menu) : menu_(menu) {}
  ~MenuClosed() { disconnectAll(); }

  // A menu that is already hidden or gone will not send the signals awaited below, so the
  // coroutine must go on without suspending.
  bool await_ready() const noexcept { return menu_.isNull() || !menu_->isVisible(); }
  void await_suspend(std::coroutine_handle<> waiting) {
    waiting_ = waiting;
    // The lambdas hold a bare pointer to this awaiter, which is why the destructor disconnects
    // them.
    hidden_ = QObject::connect(menu_.data(), &QMenu::aboutToHide, qApp, [this] { done(); });
    destroyed_ = QObject::connect(menu_.data(), &QObject::destroyed, qApp, [this] { done(); });
  }
  void await_resume() const noexcept {}

 private:
  void done() {
    // Hiding may be followed by destruction. Dropping both connections first makes sure the
    // coroutine is resumed once, since a second resume would be undefined behaviour.
    disconnectAll();
    QMetaObject::invokeMethod(
        qApp, [waiting = waiting_] { waiting.resume(); }, Qt::QueuedConnection);
  }
  void disconnectAll() {
    QObject::disconnect(hidden_);
    QObject::disconnect(destroyed_);
  }

  QPointer<QMenu> menu_;
  std::coroutine_handle<> waiting_;
  QMetaObject::Connection hidden_;
  QMetaObject::Connection destroyed_;
};

// Hands the window under the position a whole secondary click, as the
// platform would: the view there gets its context-menu event from it.
void replaySecondaryClick(ContextMenuState& state, QPoint globalPos) {
  QWidget* under = QApplication::widgetAt(globalPos);
  QWindow* window = under ? under->window()->windowHandle() : nullptr;
  // With no widget at the point, or no native window behind it, nothing is counted or posted.
  if (!window) return;
  state.countReplay();
  const QPointF local = window->mapFromGlobal(globalPos);
  const auto* mouse = QPointingDevice::primaryPointingDevice();
  // The event queue takes ownership of both events. The buttons argument is the state after the
  // event: right held for the press, none for the release.
  QCoreApplication::postEvent(
      window, new QMouseEvent(QEvent::MouseButtonPress, local, local, QPointF(globalPos),
                              Qt::RightButton, Qt::RightButton, Qt::NoModifier, mouse));
  QCoreApplication::postEvent(
      window, new QMouseEvent(QEvent::MouseButtonRelease, local, local, QPointF(globalPos),
                              Qt::RightButton, Qt::NoButton, Qt::NoModifier, mouse));
}

void replaySecondaryClickIfFresh(ContextMenuState& state) {
  const std::optional<QPoint> position = state.pendingSecondaryPosition();
  const std::optional<DateTime> at = state.pendingSecondaryAt();
  // Cleared before the checks, so a press that is too old cannot be picked up by a later menu.
  state.forgetSecondaryPress();
  if (!position || !at) return;
  // A press 200 ms ago is replayed and one 301 ms ago is dropped; exactly 300 ms still counts.
  if (Clock::now() - *at > kSecondaryReplayWindow) return;
  // After the closed menu's last frame, so the click lands on the window.
  QTimer::singleShot(0, &state, [state = &state, position = *position] {
    replaySecondaryClick(*state, position);
  });
}

void fadeIn(QMenu* menu) {
  const int duration = animation::scaledMs(kMenuAnimation);
  // With a scaled duration of zero the opacity is never touched and the menu appears at once.
  if (duration <= 0) return;
  auto* fade = new QVariantAnimation(menu);
  fade->setDuration(duration);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(fade, &QVariantAnimation::valueChanged, menu,
                   [menu](const QVariant& value) { menu->setWindowOpacity(value.toDouble()); });
  // Set before the caller pops the menu up, so that it does not flash at full opacity in its first
  // frame.
  menu->setWindowOpacity(0.0);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// A corner at the pointer, growing away from the window's edges where the
// menu would not fit, and kept inside the window.
QPoint contextMenuPosition(const QRect& window, const QSize& size, QPoint pointer) {
  int x = pointer.x();
  int y = pointer.y();
  // QRect::right() is the last pixel inside, hence the + 1. In a window from 0 to 799, a menu 200
  // wide at pointer 700 would end at 900, past 800, so it flips to start at 500.
  if (x + size.width() > window.right() + 1) x -= size.width();
  if (y + size.height() > window.bottom() + 1) y -= size.height();
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // forbids. A menu 900 wide in a window 800 wide gets the bounds 0 and 0 and so starts at the
  // left edge.
  x = std::clamp(x, window.left(), std::max(window.left(), window.right() + 1 - size.width()));
  y = std::clamp(y, window.top(), std::max(window.top(), window.bottom() + 1 - size.height()));
  return {x, y};
}

}  // namespace

QList<QAction*> contextMenuItems(QMenu* menu, const ContextMenuSlots& entries, int rowHeight) {
  const bool iconColumn = std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
    return entry && (entry->checked || !entry->icon.isNull());
  });
  // Dividers at either end stay, like any other.
  menu->setSeparatorsCollapsible(false);
  const Theme& theme = ThemeScope::of(menu);
  // The 1px line is centred by its margins: for a height of 16 the top margin is 15 / 2 = 7 and
  // the bottom one 8, and 7 + 1 + 8 gives 16 again.
  const int lineTop = (kMenuDividerHeight - 1) / 2;
  menu->setStyleSheet(QStringLiteral("QMenu::separator { height: 1px; background-color: %1;"
                                     " margin: %2px 0 %3px 0; }")
                          .arg(theme.color(theme.colors.outlineVariant).name(QColor::HexArgb))
                          .arg(lineTop)
                          .arg(kMenuDividerHeight - 1 - lineTop));
  QList<QAction*> rows;
  for (const std::optional<ContextMenuEntry>& entry : entries) {
    if (!entry) {
      // Dividers go into the answer too, so that a row's index equals its slot's index;
      // showCardContextMenu relies on this to find the entry.
      rows << menu->addSeparator();
      continue;
    }
    auto* row = new QWidgetAction(menu);
    row->setText(entry->label);
    row->setEnabled(entry->enabled);
    if (!entry->shortcut.isEmpty()) {
      row->setShortcut(entry->shortcut);
      // Chosen by its key, the row closes the menu as a click does.
      QObject::connect(row, &QAction::triggered, menu, &QMenu::close);
    }
    // The action takes ownership of the widget given to it here.
    row->setDefaultWidget(new MenuRow(menu, row, *entry, iconColumn, rowHeight));
    menu->addAction(row);
    rows << row;
  }
  return rows;
}

QCoro::Task<> showCardContextMenu(QWidget* context, QPoint globalPos, ContextMenuSlots entries) {
  QWidget* window = context->window();
  // Guarded because the menu is a child of the context and can be destroyed with it while the
  // coroutine is suspended.
  QPointer<QMenu> menu = new QMenu(context);
  // A click outside only closes the menu; a secondary one is replayed below,
  // once and late enough for the next menu to open.
  menu->setAttribute(Qt::WA_NoMouseReplay);
  const QList<QAction*> rows = contextMenuItems(menu, entries, kContextMenuRowHeight);
  QAction* chosen = nullptr;
  // The captured variable lives in the coroutine's frame, so it stays valid across the wait below.
  QObject::connect(menu, &QMenu::triggered, menu, [&chosen](QAction* action) { chosen = action; });

  // Outside a root (nothing publishes the state) nothing is replayed.
  const QPointer<ContextMenuState> state = Scope<ContextMenuState>::maybeOf(context);
  // Must come before the wait, as recordSecondaryPress ignores presses while no menu is marked
  // open.
  if (state) state->setMenuOpen(true);
  const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
  fadeIn(menu);
  menu->popup(contextMenuPosition(area, menu->sizeHint(), globalPos));
  MenuClosed closed(menu.data());
  co_await closed;
  if (state) state->setMenuOpen(false);

  std::function<void()> action;
  // The pointers are only compared, not followed, so this works even when the menu and its rows
  // are already gone.
  if (const qsizetype index = rows.indexOf(chosen); chosen && index >= 0) {
    action = entries[size_t(index)]->action;
  }
  if (menu) menu->deleteLater();
  if (!chosen) {
    if (state) replaySecondaryClickIfFresh(*state);
    co_return;
  }
  // A choice was made, so a press recorded meanwhile must not be replayed by the next menu that is
  // dismissed.
  if (state) state->forgetSecondaryPress();
  // Runs last, with the state already reset, so the action can open another menu through this same
  // function.
  if (action) action();
}

void ContextMenuState::recordSecondaryPress(QPoint globalPos) {
  if (!menuOpen_) return;
  // A later press replaces an earlier one, so only the last can be replayed.
  pendingPosition_ = globalPos;
  pendingAt_ = Clock::now();
}

void ContextMenuState::forgetSecondaryPress() {
  pendingPosition_.reset();
  pendingAt_.reset();
}

}  // namespace lumenfold
