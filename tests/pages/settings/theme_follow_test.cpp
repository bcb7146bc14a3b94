#include <gtest/gtest.h>

#include <QApplication>

#include "pages/settings/subpage_harness.h"

namespace lumenfold::test {
namespace {

class ThemeFollowTest : public SubpageHarness {};

// A subpage open while the theme changes must look as one opened after it:
// every glyph tinted once at build time keeps the old look.
TEST_F(ThemeFollowTest, SubpagesRetintWhenTheThemeChanges) {
  const QStringList rows = {"Appearance", "Notifications", "Scheduling", "Weather",
                            "Reflect",    "Calendars",     "About"};
  root->resize(1200, 800);
  for (const QString& row : rows) {
    SCOPED_TRACE(row.toStdString());
    QCoro::waitFor(root->settings().setThemeMode(ThemeMode::light));
    ASSERT_TRUE(openSubpage<QWidget>(row));
    QCoro::waitFor(root->settings().setThemeMode(ThemeMode::dark));
    QApplication::processEvents();
    root->paintNow();
    PageNavigator* navigator = showShell();
    const QImage changed = navigator->top()->grab().toImage();
    while (navigator->depth() > 0) navigator->pop();
    QApplication::processEvents();
    ASSERT_TRUE(openSubpage<QWidget>(row));
    root->paintNow();
    EXPECT_TRUE(changed == navigator->top()->grab().toImage());
    while (navigator->depth() > 0) navigator->pop();
    QApplication::processEvents();
  }
}

}  // namespace
}  // namespace lumenfold::test
