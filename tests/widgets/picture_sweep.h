#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSize>
#include <QString>
#include <functional>

#include "app/planner_app.h"
#include "state/controllers/settings_controller.h"

namespace lumenfold::test {

// Shoots a view in the wide and the narrow window, light and dark; `shoot`
// gets the suffix of the pictures' names ("_1280_light", ...).
inline void eachPictureSetting(PlannerApp& root, const std::function<void(const QString&)>& shoot) {
  for (QSize window : {QSize(1280, 800), QSize(560, 800)}) {
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      QCoro::waitFor(root.settings().setThemeMode(mode));
      root.resize(window);
      shoot(QStringLiteral("_%1_%2").arg(window.width()).arg(mode == ThemeMode::dark ? "dark" : "light"));
    }
  }
}

}  // namespace lumenfold::test
