#include "widgets/kit/snack_bar.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "widgets/dialog_test_support.h"

using namespace lumenfold;
using namespace lumenfold::test;
using namespace std::chrono_literals;

TEST(SnackBarMessenger, InReachOnlyWhileAnOverlayIsAttached) {
  TestWindow window;
  EXPECT_EQ(SnackBarMessenger::maybeOf(&window), nullptr);
  {
    SnackBarOverlay overlay(&window);
    EXPECT_EQ(SnackBarMessenger::maybeOf(&window), &SnackBarMessenger::instance());
  }
  EXPECT_EQ(SnackBarMessenger::maybeOf(&window), nullptr);
}

TEST(SnackBarMessenger, ShowsOneAtATimeInOrderForItsDuration) {
  TestWindow window;
  auto* overlay = new SnackBarOverlay(&window);
  SnackBarMessenger& messenger = SnackBarMessenger::instance();
  messenger.showSnackBar(QStringLiteral("First"), 30ms);
  messenger.showSnackBar(QStringLiteral("Second"), 30ms);
  EXPECT_EQ(messenger.currentText(), QStringLiteral("First"));
  EXPECT_TRUE(overlay->isVisible());
  // Centred at the bottom of the window.
  EXPECT_NEAR(overlay->geometry().center().x(), window.width() / 2, 1);
  EXPECT_GT(overlay->y(), window.height() / 2);
  ASSERT_TRUE(fireTimer(messenger, QStringLiteral("snackBarTimer"), 30ms));
  EXPECT_EQ(messenger.currentText(), QStringLiteral("Second"));
  ASSERT_TRUE(fireTimer(messenger, QStringLiteral("snackBarTimer"), 30ms));
  EXPECT_EQ(messenger.currentText(), QString());
  EXPECT_FALSE(overlay->isVisible());
}
