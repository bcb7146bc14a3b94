// The task dialogs reached the way a user reaches them in the running
// program: the production root, its real hooks, real clicks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QtTest/QtTest>

#include "app/planner_app.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/dialogs/new_task_dialog.h"
#include "widgets/events/event_edit_dialog.h"
#include "widgets/kit/task_list_shared.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/tasks/task_card.h"
#include "widgets/tasks/task_edit_dialog.h"

namespace lumenfold::test {
namespace {

class EditorEntryPointsTest : public AgendaHarness {
 public:
  static void settle() {
    for (int i = 0; i < 6; ++i) runQueued();
  }
  template <class W>
  W* shown(const QString& name = {}) const {
    for (W* w : root->findChildren<W*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }
  // The dialog the click opened, closed again with Cancel.
  template <class D>
  QString openedTitle() {
    settle();
    D* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) dialog = d;
    if (!dialog) return {};
    const QString title = dialog->windowTitle();
    QTest::mouseClick(buttonReading(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
    settle();
    return title;
  }

  ModelRecords make{app};
};

TEST_F(EditorEntryPointsTest, EachPathOpensItsDialog) {
  make.task(QStringLiteral("Call the bank"), {.assignedDate = kDay});
  openAgenda();
  settle();

  TaskCard* shownCard = card(QStringLiteral("Call the bank"));
  ASSERT_TRUE(shownCard && shownCard->isVisible());
  QWidget* edit = shownCard->findChild<QWidget*>(QStringLiteral("taskEditButton"));
  ASSERT_TRUE(edit && edit->isVisible());
  QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
  EXPECT_EQ(openedTitle<TaskEditDialog>(), QStringLiteral("Edit task"));

  QuickAddTaskField* quickAdd = shown<QuickAddTaskField>();
  ASSERT_TRUE(quickAdd);
  QTest::mouseClick(quickAdd, Qt::LeftButton, {}, quickAdd->rect().center());
  EXPECT_EQ(openedTitle<NewTaskDialog>(), QStringLiteral("New task · Tue, Mar 10"));
}

TEST_F(EditorEntryPointsTest, ATileClickAndTheNewEventButtonOpenTheEventEditor) {
  const auto event = make.event(QStringLiteral("Review"), DateTime::local(2026, 3, 10, 9));
  openSchedule();
  clickTile(*event);
  EXPECT_EQ(openedTitle<EventEditDialog>(), QStringLiteral("Edit event"));

  const std::size_t before = app.eventStore().live().size();
  ASSERT_TRUE(view->newEventButton()->isVisible());
  QTest::mouseClick(view->newEventButton(), Qt::LeftButton);
  EXPECT_EQ(openedTitle<EventEditDialog>(), QStringLiteral("New event"));
  EXPECT_EQ(app.eventStore().live().size(), before) << "cancelled, the new event is gone";
}

}  // namespace
}  // namespace lumenfold::test
