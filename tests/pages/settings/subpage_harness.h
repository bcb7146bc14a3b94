#pragma once

#include <qcoro/qcorotask.h>

#include <QTemporaryDir>
#include <QTest>

#include "pages/settings/settings_page.h"
#include "pages/shell/root_shell.h"
#include "pages/shell/settings_button.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "state/database_test_support.h"
#include "widgets/agenda_harness.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {

// The production root over a model with a file, so that preferences are
// stored, and a settings subpage reached as a user reaches it: the rail's
// settings button, then the hub's row.
class SubpageHarness : public AgendaHarness {
 protected:
  SubpageHarness() { QCoro::waitFor(app.load()); }

  // Shows the shell, so that objects can be published on its page stack
  // before a page opens.
  PageNavigator* showShell() {
    auto* shell = qobject_cast<RootShell*>(root->screen());
    if (!shell) shell = qobject_cast<RootShell*>(root->showScreen(ScreenKind::shell));
    root->show();
    root->paintNow();
    return shell ? shell->navigator() : nullptr;
  }

  // The body of the hub row titled `row`, or null.
  template <class Body>
  Body* openSubpage(const QString& row) {
    PageNavigator* navigator = showShell();
    auto* button = root->findChild<SettingsButton*>();
    if (!navigator || !button) return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    auto* hub = qobject_cast<SettingsPage*>(navigator->top());
    if (!hub || !hub->row(row)) return nullptr;
    QTest::mouseClick(hub->row(row), Qt::LeftButton);
    // The body joins a page on screen: it shows on the next turn.
    QApplication::processEvents();
    root->paintNow();
    auto* subpage = qobject_cast<SettingsSubpage*>(navigator->top());
    return subpage ? qobject_cast<Body*>(subpage->body()) : nullptr;
  }

  // The switch row under `host` whose title reads `title`. The rows have no
  // type of their own to find them by; their switches carry the title.
  static SwitchTile* tile(QWidget* host, const QString& title) {
    for (QAbstractButton* b : host->findChildren<QAbstractButton*>())
      if (b->accessibleName() == title) return static_cast<SwitchTile*>(b->parentWidget());
    return nullptr;
  }

  // Calls `shoot` with the window light and dark, narrow and wide, and the
  // suffix of the pictures' names.
  void eachLook(const std::function<void(const QString&)>& shoot) {
    for (int width : {400, 1200}) {
      for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        QCoro::waitFor(root->settings().setThemeMode(mode));
        root->resize(width, 800);
        root->paintNow();
        shoot(QStringLiteral("_%1_%2").arg(width).arg(mode == ThemeMode::dark ? "dark" : "light"));
      }
    }
  }

  std::optional<QString> stored(const char* key) {
    return QCoro::waitFor(app.getSetting(QString::fromLatin1(key)));
  }

  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
};

}  // namespace lumenfold::test
