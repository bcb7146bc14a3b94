#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>

#include "app/planner_app.h"
#include "widgets/menu_test_support.h"

namespace lumenfold::test {

// Runs the event loop until the condition holds or a second has passed.
inline bool settleUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 1000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A right click through the window, as a user makes it; answers the menu.
inline QMenu* rightClickOn(PlannerApp& root, QWidget* target, QPoint at = QPoint(40, 20)) {
  QTest::mouseClick(root.windowHandle(), Qt::RightButton, {}, target->mapTo(&root, at));
  settleUntil([] { return shownMenu() != nullptr; });
  return shownMenu();
}

// The visible push buttons' texts, left to right.
inline QStringList pushButtonTexts(QWidget* root) {
  QList<QPushButton*> buttons;
  for (QPushButton* b : root->findChildren<QPushButton*>())
    if (b->isVisible()) buttons << b;
  std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
    return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
  });
  QStringList texts;
  for (QPushButton* b : buttons) texts << visibleText(b);
  return texts;
}

}  // namespace lumenfold::test
