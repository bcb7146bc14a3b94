/*
 * Checks the snack bar from both ends: the process-wide messenger, which queues the texts, and the
 * overlay, which shows the current one at the bottom of a window. The messenger can be reached
 * from a window only while an overlay is attached there. Tests end a message by firing its timer
 * by hand or by clearing the messenger.
 */
#include "widgets/kit/snack_bar.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/tokens.h"

using namespace lumenfold;
using namespace lumenfold::test;
using namespace std::chrono_literals;

TEST(SnackBarMessenger, InReachOnlyWhileAnOverlayIsAttached) {
  TestWindow window;
  EXPECT_EQ(SnackBarMessenger::maybeOf(&window), nullptr);
  {
    // Lives only in this block, so its destruction is what takes the messenger out of reach again.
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
  // Running out the first message must bring up the second; running out the second empties and
  // hides the overlay.
  ASSERT_TRUE(fireTimer(messenger, QStringLiteral("snackBarTimer"), 30ms));
  EXPECT_EQ(messenger.currentText(), QStringLiteral("Second"));
  ASSERT_TRUE(fireTimer(messenger, QStringLiteral("snackBarTimer"), 30ms));
  EXPECT_EQ(messenger.currentText(), QString());
  EXPECT_FALSE(overlay->isVisible());
}

// A text too long for one line wraps onto a second and is read whole; one
// too long for two is cut at the end of the second.
TEST(SnackBarOverlay, ALongTextWrapsOntoTwoLines) {
  TestWindow window;
  window.resize(1000, 600);
  auto* overlay = new SnackBarOverlay(&window);
  SnackBarMessenger& messenger = SnackBarMessenger::instance();
  // A line may use the overlay's width less the padding on its left and right.
  const auto fits = [overlay](const QString& line) {
    return overlay->fontMetrics().horizontalAdvance(line) <= overlay->width() - 2 * tokens::kSpaceXl;
  };

  messenger.showSnackBar(QStringLiteral("Invite link copied"));
  EXPECT_EQ(overlay->lines(), QStringList{QStringLiteral("Invite link copied")});
  const int oneLine = overlay->height();

  const QString synced = QStringLiteral(
      "Account created — your data on this device now syncs to a.rather.long.name@example.com. "
      "Invitation sent — they'll join as an editor.");
  // Without this the long text would queue behind the short one instead of being shown.
  messenger.clear();
  messenger.showSnackBar(synced);
  ASSERT_EQ(overlay->lines().size(), 2);
  // Joining with one space gives the whole text back, so the break replaces a space and drops no
  // word.
  EXPECT_EQ(overlay->lines().join(u' '), synced);
  EXPECT_TRUE(fits(overlay->lines()[0]) && fits(overlay->lines()[1]));
  EXPECT_GT(overlay->height(), oneLine);
  EXPECT_GE(overlay->height(), 2 * overlay->fontMetrics().lineSpacing());
  EXPECT_LE(overlay->geometry().bottom(), window.height());
  snapshot(&window, QStringLiteral("snack_bar_two_lines"));

  messenger.clear();
  messenger.showSnackBar(synced + u' ' + synced + u' ' + synced);
  ASSERT_EQ(overlay->lines().size(), 2);
  // The cut is marked with an ellipsis, which must itself fit on the line.
  EXPECT_TRUE(overlay->lines()[1].endsWith(QChar(0x2026)));
  EXPECT_TRUE(fits(overlay->lines()[1]));
  messenger.clear();
}
