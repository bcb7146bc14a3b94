#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>
#include <vector>

#include "app/planner_app.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/context_menus.h"

namespace lumenfold::test {

// The popup menus on screen.
inline std::vector<QMenu*> shownMenus() {
  std::vector<QMenu*> menus;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) menus.push_back(menu);
  }
  return menus;
}

// The one menu on screen, or null when there is none or more than one.
inline QMenu* shownMenu() {
  const std::vector<QMenu*> menus = shownMenus();
  return menus.size() == 1 ? menus.front() : nullptr;
}

// Lets a closed menu run its chosen action and open the next one.
inline void settleMenus() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Closes what a test left open: dialogs, then menus.
inline void closeDialogsAndMenus() {
  for (QDialog* dialog = shownDialog(); dialog; dialog = shownDialog()) dialog->reject();
  for (QMenu* menu : shownMenus()) menu->close();
  settleMenus();
}

// The rows as read, dividers as "—".
inline QStringList menuRowTexts(QMenu* menu) {
  QStringList texts;
  if (!menu) return texts;
  for (QAction* row : menu->actions())
    texts << (row->isSeparator() ? QStringLiteral("—") : row->text());
  return texts;
}

// Clicks the row reading `text`; answers the menu that opens next, if any.
inline QMenu* chooseRow(QMenu* menu, const QString& text) {
  if (!menu) {
    ADD_FAILURE() << "no menu for " << text.toStdString();
    return nullptr;
  }
  QAction* row = nullptr;
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (action->text() == text) row = action;
    texts << action->text();
  }
  if (!row) {
    ADD_FAILURE() << "no row " << text.toStdString() << " in " << texts.join(" | ").toStdString();
    return nullptr;
  }
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(row).center());
  settleMenus();
  return shownMenu();
}

// Whether the row draws a check mark: ink in the leading column, then the
// blank gap before the label. A menu without the column starts its labels
// where the mark would be, without that gap.
inline bool rowChecked(QMenu* menu, const QString& text) {
  for (QAction* row : menu->actions()) {
    if (row->text() != text) continue;
    const QImage image = static_cast<QWidgetAction*>(row)->defaultWidget()->grab().toImage();
    const QRgb background = image.pixel(image.width() - 1, 0);
    const auto inkBetween = [&](int from, int to) {
      for (int x = from; x < to; ++x) {
        for (int y = 0; y < image.height(); ++y) {
          if (image.pixel(x, y) != background) return true;
        }
      }
      return false;
    };
    const int column = 12 + kMenuIconSize;
    return inkBetween(0, column) && !inkBetween(column + 1, column + kMenuIconGap - 1);
  }
  ADD_FAILURE() << "no row " << text.toStdString();
  return false;
}

// Puts `card`, a stand-in for a page's card, alone on the root's screen.
inline void placeAlone(PlannerApp& root, QWidget* card) {
  auto* screen = new QWidget;
  (new QHBoxLayout(screen))->addWidget(card);
  root.setScreen(screen);
  root.show();
  settleMenus();
}

// Right-clicks `target` through the window, as a user does; the menu that
// opens.
inline QMenu* rightClickMenu(PlannerApp& root, QWidget* target, QPoint at = QPoint(40, 30)) {
  QTest::mouseClick(root.windowHandle(), Qt::RightButton, {}, target->mapTo(&root, at));
  waitUntil([] { return shownMenu() != nullptr; });
  return shownMenu();
}

// Closes what the test left open and the root, then lets deletions run.
inline void closeRoot(std::unique_ptr<PlannerApp>& root) {
  closeDialogsAndMenus();
  root.reset();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace lumenfold::test
