/*
 * Checks the question asked before a task with unready prerequisites is scheduled. Each test
 * builds its records through `make`, starts confirmTaskScheduling without waiting, looks for the
 * dialog and only then awaits the answer, because an open dialog gets its answer from the click
 * made in between. When the prerequisites are ready the answer is true and no dialog shows.
 */
#include "widgets/dialogs/prompt_dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "support/test_support.h"
#include "widgets/dialog_test_support.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

QStringList labelTexts(QWidget* root) {
  QStringList texts;
  // findChildren searches at every depth, so labels in nested widgets count too.
  for (QLabel* label : root->findChildren<QLabel*>())
    if (!label->text().isEmpty()) texts << label->text();
  return texts;
}

// Wednesday 4 March 2026 at noon; "late" waits for two prerequisites, one
// not scheduled at all, one scheduled after 15:00.
class ConfirmTaskSchedulingTest : public ::testing::Test {
 protected:
  // Members are built from top to bottom, so the zone exists before the clock's local noon is
  // computed, and both exist before `app`.
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 4, 12)};
  AppState app;
  ModelRecords make{app};
  TestWindow window;
};

}  // namespace

TEST_F(ConfirmTaskSchedulingTest, ReadyPrerequisitesAskNothing) {
  make.task(QStringLiteral("done"), {.isCompleted = true});
  auto task = make.task(QStringLiteral("next"), {.dependencyIds = {QStringLiteral("done")}});
  auto answer = confirmTaskScheduling(&window, app, *task, DateTime::local(2026, 3, 4, 14));
  EXPECT_EQ(shownDialog(), nullptr);
  EXPECT_TRUE(await(answer));
}

TEST_F(ConfirmTaskSchedulingTest, UnreadyPrerequisitesAreListedAndOnlyConfirmSchedules) {
  make.task(QStringLiteral("Buy paint"));
  // Task and event name each other by hand. The event starts at 16:00, an hour after the 15:00
  // tried below, hence "scheduled later than this".
  make.task(QStringLiteral("Sand walls"), {.eventIds = {QStringLiteral("sanding")}});
  make.event(QStringLiteral("sanding"), DateTime::local(2026, 3, 4, 16),
             {.taskIds = {QStringLiteral("Sand walls")}});
  auto task = make.task(QStringLiteral("Paint"), {.dependencyIds = {QStringLiteral("Buy paint"),
                                                                    QStringLiteral("Sand walls")}});
  for (const bool confirm : {true, false}) {
    auto answer = confirmTaskScheduling(&window, app, *task, DateTime::local(2026, 3, 4, 15));
    QDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(labelTexts(dialog).contains(QStringLiteral("Dependencies not ready")));
    const QStringList texts = labelTexts(dialog);
    EXPECT_TRUE(texts.contains(QStringLiteral("“Paint” has prerequisites that aren't ready:")));
    EXPECT_TRUE(texts.contains(QStringLiteral("•  Buy paint — not done or scheduled")));
    EXPECT_TRUE(texts.contains(QStringLiteral("•  Sand walls — scheduled later than this"))) << texts.join(u'|').toStdString();
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Schedule anyway"}));
    snapshot(dialog, QStringLiteral("dependencies_not_ready"));
    // The click settles the pending answer: "Schedule anyway" makes it true, "Cancel" false, which
    // is the value of `confirm`.
    QTest::mouseClick(buttonReading(dialog, confirm ? QStringLiteral("Schedule anyway")
                                                    : QStringLiteral("Cancel")),
                      Qt::LeftButton);
    EXPECT_EQ(await(answer), confirm);
  }
}
