#pragma once

#include <QApplication>
#include <QMenu>
#include <vector>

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

}  // namespace lumenfold::test
