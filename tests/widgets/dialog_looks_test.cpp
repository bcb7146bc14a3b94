/*
 * Opens the planner's dialogs and form fields under the real theme and checks that they become
 * visible, running each test once for the light and once for the dark brightness. A dialog
 * function returns a task at once, and look then finds the shown dialog, takes a picture, closes
 * it and waits for the task. The dialogs therefore go one after another over a single window.
 * Pictures get a name ending in the brightness, so the two runs don't overwrite each other.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "widgets/dialog_test_support.h"
#include "widgets/dialogs/name_description_dialog.h"
#include "widgets/kit/description_location_fields.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/due_date_buttons.h"
#include "widgets/kit/duration_units_field.h"
#include "widgets/kit/end_of_day_field.h"
#include "widgets/kit/pickers.h"
#include "widgets/kit/queued_subtasks_field.h"
#include "widgets/kit/recurrence_field.h"
#include "widgets/kit/series_scope_dialog.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// Applies the planner's theme for one test and puts the plain look back.
class Themed : public ::testing::TestWithParam<Brightness> {
 protected:
  // The theme is set on the whole application, so without TearDown it would carry over into later
  // tests in the same process.
  void SetUp() override { applyTheme(*qApp, plannerTheme(0xff5b6cf0, GetParam(), false)); }
  void TearDown() override {
    qApp->setStyleSheet(QString());
    qApp->setPalette(QPalette());
  }
  QString suffix() const {
    return GetParam() == Brightness::Light ? QStringLiteral("_light") : QStringLiteral("_dark");
  }
  template <class T>
  void look(QCoro::Task<T>& task, const QString& name) {
    // The search covers all top-level widgets, so the previous dialog must be closed before the
    // next look.
    QDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    snapshot(dialog, name + suffix());
    // Closing comes before the wait: await blocks until the task finishes, and the task is waiting
    // for this dialog's answer.
    dialog->done(QDialog::Rejected);
    await(task);
  }
};

}  // namespace

// Every dialog and field opens under the real theme; with
// LUMENFOLD_SNAPSHOT_DIR set they are saved to look at.
TEST_P(Themed, DialogsOpen) {
  TestWindow window;
  auto confirm =
      confirmDialog(&window, QStringLiteral("Delete task?"),
                    {.message = QStringLiteral("“Milk” goes for good."), .destructive = true});
  look(confirm, QStringLiteral("themed_confirm"));
  auto prompt = promptTextDialog(&window, QStringLiteral("Rename list"),
                                 {.initial = QStringLiteral("Errands"),
                                  .helperText = QStringLiteral("Shown in the side bar")});
  look(prompt, QStringLiteral("themed_prompt"));
  auto names = showNameDescriptionDialog(&window, QStringLiteral("New project"));
  look(names, QStringLiteral("themed_name_description"));
  auto scope = showSeriesScopeDialog(&window, true, false);
  look(scope, QStringLiteral("themed_series_scope"));
  auto date = pickPlanningDate(&window, DateTime::local(2026, 5, 20));
  look(date, QStringLiteral("themed_pick_date"));
  auto time = pickDueMinutes(&window, 540);
  look(time, QStringLiteral("themed_pick_time"));

  auto* overlay = new SnackBarOverlay(&window);
  SnackBarMessenger::instance().showSnackBar(QStringLiteral("Couldn't create the share."));
  EXPECT_TRUE(overlay->isVisible());
  snapshot(&window, QStringLiteral("themed_snack_bar") + suffix());
  // The messenger is a single shared instance that outlives this window, so its message is cleared
  // before the next test.
  SnackBarMessenger::instance().clear();
}

TEST_P(Themed, FieldsRender) {
  QWidget form;
  auto* column = new QVBoxLayout(&form);
  auto* duration = new DurationUnitsField(90, {.label = QStringLiteral("Estimated"), .width = 130});
  auto* dueRow = new QHBoxLayout;
  dueRow->addWidget(duration);
  for (QWidget* button :
       dueDateButtons(&form, DateTime::local(2026, 3, 7), std::nullopt, {}, {}, {})) {
    dueRow->addWidget(button);
  }
  dueRow->addStretch(1);
  // The row is a layout but the fields take widgets, so a plain widget carries it; setLayout also
  // makes that widget the parent of the row's buttons.
  auto* between = new QWidget;
  between->setLayout(dueRow);
  column->addWidget(descriptionLocationFields(new QPlainTextEdit, new QLineEdit, {between}));
  column->addWidget(
      new QueuedSubtasksField({QStringLiteral("Buy paint"), QStringLiteral("Sand the door")}));
  column->addWidget(new EndOfDayField({.toNextDay = true}));
  column->addWidget(new RecurrenceField(
      Recurrence(RecurrenceFreq::custom, {1, 3, 5}, std::nullopt, 8), std::nullopt));
  form.resize(420, form.sizeHint().height());
  form.show();
  // Lets the pending show and layout events run before the visibility check and the picture.
  QCoreApplication::processEvents();
  EXPECT_TRUE(duration->isVisible());
  snapshot(&form, QStringLiteral("themed_fields") + suffix());
}

INSTANTIATE_TEST_SUITE_P(Brightness, Themed,
                         ::testing::Values(Brightness::Light, Brightness::Dark));
