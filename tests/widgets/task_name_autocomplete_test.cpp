/*
 * Drives a TaskNameAutocomplete on a real line edit in the production root and checks what its
 * panel shows, where it sits, what a click or Tab picks, and when the suggestions are computed
 * anew. A test first fills the stores through task() and tmpl(), then calls attach(), then type(),
 * and reads the outcome back through rows(), row() and picked. The records go in before the typing
 * because a later model change does not refresh lists already made for a text. The zone and clock
 * are fixed, so day texts such as Today and Tomorrow come out the same on every run.
 */
#include "widgets/kit/task_name_autocomplete.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <iostream>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "models/task.h"
#include "models/template.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "support/test_support.h"
#include "widgets/kit/animation.h"
#include "widgets/picture_sweep.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// The production root in Berlin at noon on Tuesday 10 March 2026, showing a
// screen with two name fields, the first with an autocomplete.
class TaskNameAutocompleteTest : public ::testing::Test {
 protected:
  // The member initialisers have already built root when this body runs. With a duration factor of
  // 0 the tests can check the panel right after an input instead of waiting for an animation. The
  // field sits in a box of its own so that a test can move the field's parent without touching the
  // field.
  TaskNameAutocompleteTest() {
    animation::setDurationFactor(0);
    auto* screen = new QWidget;
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(24, 24, 24, 24);
    box = new QWidget(screen);
    field = new QLineEdit(box);
    (new QVBoxLayout(box))->addWidget(field);
    box->layout()->setContentsMargins(0, 0, 0, 0);
    other = new QLineEdit(screen);
    column->addWidget(box);
    column->addWidget(other);
    column->addStretch();
    root->setScreen(screen);
    root->show();
    root->activateWindow();
    // QApplication::focusWidget() only reports a widget in the active window, so the focus checks
    // depend on this wait.
    EXPECT_TRUE(QTest::qWaitForWindowActive(root.get()));
  }
  // The widgets go first, while members that the pick handlers write to, such as picked, are still
  // alive. The duration factor outlives the fixture and has to be put back for the tests that
  // follow.
  ~TaskNameAutocompleteTest() override {
    root.reset();
    animation::setDurationFactor(1);
  }

  // Fills in the task handler only when the caller gave none, and leaves a missing template
  // handler missing, which turns templates off. A test that attaches twice deletes the earlier
  // object first, or both would answer the same field.
  void attach(TaskNameAutocomplete::Handlers handlers = {}) {
    if (!handlers.onPickTask)
      handlers.onPickTask = [this](std::shared_ptr<Task> t) { picked << t->name; };
    complete = new TaskNameAutocomplete(field, std::move(handlers));
  }
  // The prefix keeps a picked template apart from a picked task of the same name in the one list.
  TaskNameAutocomplete::Handlers withTemplates() {
    return {.onPickTemplate = [this](std::shared_ptr<Template> t) {
      picked << QStringLiteral("template ") + t->name;
    }};
  }
  // Keys are added to what the field already holds, so a test that starts over clears the field
  // first.
  void type(const QString& text) {
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(field, text);
  }

  std::shared_ptr<Task> task(const QString& name, std::optional<DateTime> day = {}) {
    return records.task(name, {.assignedDate = day});
  }
  // The name doubles as the id, so each template in a test needs its own name. Id, name and
  // minutes in args are overwritten; other settings, such as active, pass through.
  std::shared_ptr<Template> tmpl(const QString& name, int minutes, Template::Args args = {}) {
    args.id = name;
    args.name = name;
    args.estimatedMinutes = minutes;
    auto t = std::make_shared<Template>(std::move(args));
    app.templateStore().add(t);
    return t;
  }

  // The shown rows, top to bottom: their names and trailing texts.
  QStringList rows() const {
    QStringList out;
    QWidget* panel = complete->panel();
    if (!panel) return out;
    QList<QWidget*> shown;
    // Each visible widget inside the panel counts as a row, so a visible helper widget added there
    // would show up in the lists the tests compare.
    for (QWidget* row : panel->findChildren<QWidget*>())
      if (row->isVisible()) shown << row;
    // findChildren does not promise the order on screen, hence the sort by vertical position.
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    for (QWidget* row : shown) out << row->accessibleName() + " · " + row->accessibleDescription();
    return out;
  }
  // A shown row; rows of earlier texts wait hidden to be deleted.
  QWidget* row(const QString& objectName) const {
    if (!complete->panel()) return nullptr;
    for (QWidget* r : complete->panel()->findChildren<QWidget*>(objectName))
      if (r->isVisible()) return r;
    return nullptr;
  }

  // The order of these members matters: zone and clock must be in place before root is built, and
  // app and records refer to what root owns.
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  std::unique_ptr<PlannerApp> root = makePlannerRoot({900, 600});
  AppState& app = root->appState();
  ModelRecords records{app};
  QWidget* box = nullptr;  // the field's own parent
  QLineEdit* field = nullptr;
  QLineEdit* other = nullptr;
  TaskNameAutocomplete* complete = nullptr;
  QStringList picked;
};

TEST_F(TaskNameAutocompleteTest, PanelHangsUnderTheFieldWithTemplatesThenWhereTasksLive) {
  tmpl("Gym session", 45);
  tmpl("Morning gym", 90);
  tmpl("Gym closed", 30, {.active = false});
  task("Gym bag");
  task("Gymnastics class", DateTime::local(2026, 3, 10));
  task("Gym shoes", DateTime::local(2026, 3, 11));
  task("Gym membership", DateTime::local(2026, 3, 20));
  attach(withTemplates());
  EXPECT_EQ(complete->panel(), nullptr);

  type("gym");
  QWidget* panel = complete->panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->parentWidget(), field->window());
  EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
  // Templates lead with their estimate, 90 minutes reading as 1h 30m, and the inactive one is left
  // out. Tasks follow in an order that is neither that of their days nor that of their creation.
  // Counted from the fixed 10 March, the 11th is Tomorrow, and a task without a day is in the
  // Backlog.
  EXPECT_EQ(rows(), (QStringList{"Gym session · 45m", "Morning gym · 1h 30m",
                                 "Gym bag · Backlog", "Gym membership · Fri, Mar 20",
                                 "Gym shoes · Tomorrow", "Gymnastics class · Today"}));
  // The card's corner 4 px under the field's, as wide as the field.
  QWidget* first = row("templateSuggestion-Gym session");
  ASSERT_NE(first, nullptr);
  // Field and row have different parents, so both are mapped to the root before they are compared.
  const QPoint fieldCorner = field->mapTo(root.get(), QPoint(0, field->height()));
  const QRect firstRow(first->mapTo(root.get(), QPoint()), first->size());
  EXPECT_EQ(firstRow.left(), fieldCorner.x());
  EXPECT_EQ(firstRow.width(), field->width());
  EXPECT_EQ(firstRow.top(), fieldCorner.y() + 4 + 4);  // the gap, then the card's padding
  for (QWidget* r : panel->findChildren<QWidget*>()) EXPECT_EQ(r->focusPolicy(), Qt::NoFocus);

  // It follows the field when the window is laid out anew, and when a
  // parent of the field moves.
  root->resize(600, 500);
  QApplication::processEvents();
  EXPECT_EQ(row("templateSuggestion-Gym session")->width(), field->width());
  // Only the box moves; the field's position inside it stays the same, so the panel has to notice
  // the move of a parent.
  box->move(box->pos() + QPoint(10, 30));
  EXPECT_EQ(row("templateSuggestion-Gym session")->mapTo(root.get(), QPoint()),
            field->mapTo(root.get(), QPoint(0, field->height() + 4 + 4)));

  // The field now reads "gymxq", which matches nothing, and an empty result closes the panel
  // instead of leaving an empty card.
  QTest::keyClicks(field, "xq");
  EXPECT_EQ(complete->panel(), nullptr);
}

TEST_F(TaskNameAutocompleteTest, TapOnARowPicksItAndTheFieldKeepsTheFocus) {
  task("Water plants");
  task("Water the lawn");
  attach();
  type("water");
  ASSERT_EQ(rows(), (QStringList{"Water plants · Backlog", "Water the lawn · Backlog"}));

  QWidget* lawn = row("taskSuggestion-Water the lawn");
  ASSERT_NE(lawn, nullptr);
  QTest::mouseClick(lawn, Qt::LeftButton, {}, QPoint(40, lawn->height() / 2));
  EXPECT_EQ(picked, QStringList{"Water the lawn"});
  EXPECT_EQ(QApplication::focusWidget(), field);
  EXPECT_EQ(complete->panel(), nullptr);

  // A click on the card between rows takes the focus away neither.
  QTest::keyClick(field, Qt::Key_S);
  ASSERT_NE(complete->panel(), nullptr);
  // The click is sent to the panel itself and not to a row, so nothing is picked and the panel
  // stays open.
  QTest::mouseClick(complete->panel(), Qt::LeftButton, {}, QPoint(20, 6));
  EXPECT_EQ(QApplication::focusWidget(), field);
  EXPECT_NE(complete->panel(), nullptr);
}

TEST_F(TaskNameAutocompleteTest, TabPicksTheFirstTemplateOverTasksAndElseMovesOn) {
  tmpl("Stretch", 15);
  task("Stretching");
  task("Strength training");
  {
    attach(withTemplates());
    type("str");
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(picked, QStringList{"template Stretch"});
    EXPECT_EQ(QApplication::focusWidget(), field);
    delete complete;
  }
  {
    // Without a template handler the templates are not offered at all.
    picked.clear();
    field->clear();
    attach();
    type("str");
    EXPECT_EQ(rows().size(), 2);
    // A held key repeats; only a fresh press picks.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), true);
    // The last constructor argument marks the event as an auto-repeat. It has to act as a plain
    // Tab and move the focus to the next field, although suggestions are open.
    QApplication::sendEvent(field, &repeat);
    EXPECT_TRUE(picked.isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), other);
    field->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(picked, QStringList{"Stretching"});
    delete complete;
  }
  {
    picked.clear();
    field->clear();
    attach(withTemplates());
    type("nothing like it");
    EXPECT_EQ(complete->panel(), nullptr);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(picked.isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), other);
  }
}

TEST_F(TaskNameAutocompleteTest, OwnPoolsReplaceTheModelsAndTheFocusRulesThePanel) {
  tmpl("Read a book", 30);
  task("Read the news");
  auto mine = std::make_shared<Task>(
      Task::Args{.id = "mine", .name = "Read mail", .estimatedMinutes = 10});
  int templatePoolAsked = 0;
  // The model's "Read the news" must not appear, since the own task pool replaces the model's
  // tasks. The template pool answers nullopt, which falls back to the active templates and so
  // still offers "Read a book".
  attach({.onPickTemplate = [](std::shared_ptr<Template>) {},
          .taskPool = [&](AppState&) { return std::vector<std::shared_ptr<Task>>{mine}; },
          .templatePool = [&](AppState&) -> std::optional<std::vector<std::shared_ptr<Template>>> {
            ++templatePoolAsked;
            return std::nullopt;  // none: the active templates
          }});
  type("read");
  EXPECT_EQ(rows(), (QStringList{"Read a book · 30m", "Read mail · Backlog"}));
  EXPECT_GT(templatePoolAsked, 0);

  other->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(complete->panel(), nullptr);
  const int made = complete->matchesMade();
  field->setFocus(Qt::TabFocusReason);
  EXPECT_NE(complete->panel(), nullptr);
  EXPECT_EQ(complete->matchesMade(), made + 1);  // a change of focus makes them again

  field->hide();
  EXPECT_EQ(complete->panel(), nullptr);
}

TEST_F(TaskNameAutocompleteTest, SuggestionsAreMadeOncePerTextOverFiveThousandTasks) {
  // Each of these names contains "week", so the first four letters typed match all 5,001 tasks.
  // From "weekl" on only "Weekly review" is left, as the other names have no l.
  for (int i = 0; i < 5000; ++i) {
    records.task(QStringLiteral("Errand number %1 for the week").arg(i));
  }
  task("Weekly review");
  attach();
  field->setFocus(Qt::OtherFocusReason);
  // Gaining the focus can make suggestions too, so the count starts from here: six letters must
  // add exactly six.
  const int atFocus = complete->matchesMade();

  QElapsedTimer timer;
  timer.start();
  QTest::keyClicks(field, "weekly");
  // The time is printed and not checked, so a slow machine cannot fail the test.
  const qint64 perKey = timer.elapsed() / 6;
  EXPECT_EQ(complete->matchesMade(), atFocus + 6);
  ASSERT_NE(complete->panel(), nullptr);
  std::cout << "[          ] " << perKey << " ms a key over 5,001 tasks\n";

  // Relayout, repaint and a model change leave the cached lists alone.
  root->resize(700, 500);
  QApplication::processEvents();
  root->paintNow();
  complete->panel()->repaint();
  app.addTask(QStringLiteral("Something else"));
  QApplication::processEvents();
  field->setCursorPosition(0);
  // Setting the same text again is no new text, so it must not cost another match either.
  field->setText(field->text());
  EXPECT_EQ(complete->matchesMade(), atFocus + 6);
  EXPECT_FALSE(rows().isEmpty());
}

// With LUMENFOLD_SNAPSHOT_DIR set the open panel is saved, wide and narrow,
// light and dark.
TEST_F(TaskNameAutocompleteTest, Pictures) {
  tmpl("Gym session", 45);
  tmpl("Morning gym and a long stretch afterwards", 90);
  task("Gym bag");
  task("Gymnastics class", DateTime::local(2026, 3, 10));
  task("Gym shoes", DateTime::local(2026, 3, 11));
  task("Gym membership renewal, with a name far too long for any narrow row", DateTime::local(2026, 3, 20));
  attach(withTemplates());
  type("gym");
  // The suffix tells the settings apart in the file names. The ASSERTs inside leave only the
  // lambda, not the test.
  eachPictureSetting(*root, [&](const QString& suffix) {
    QApplication::processEvents();
    root->paintNow();
    ASSERT_NE(complete->panel(), nullptr);
    // The pointer rests on the first task.
    QWidget* bag = row(QStringLiteral("taskSuggestion-Gym bag"));
    ASSERT_NE(bag, nullptr);
    QTest::mouseMove(bag, QPoint(30, bag->height() / 2));
    saveSnapshot(root->grab().toImage(), QStringLiteral("task_name_autocomplete") + suffix);
  });
  // Without templates the heading opens the card.
  delete complete;
  field->clear();
  attach();
  type("gym");
  QApplication::processEvents();
  root->paintNow();
  saveSnapshot(root->grab().toImage(), QStringLiteral("task_name_autocomplete_tasks_only"));
}

}  // namespace
}  // namespace lumenfold::test
