// The template editor in the production root, typed into and clicked as a
// user would.
#include "widgets/dialogs/template_edit_dialog.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "models/template.h"
#include "pages/templates/template_actions.h"
#include "state/app_state/app_state_fixture.h"
#include "state/database_test_support.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/goals/goal_picker_dialog.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/end_of_day_field.h"
#include "widgets/kit/queued_subtasks_field.h"
#include "widgets/menu_test_support.h"
#include "widgets/picture_sweep.h"
#include "widgets/snapshot.h"
#include "widgets/tags/tag_fields.h"

namespace lumenfold::test {
namespace {

using TaskPtr = std::shared_ptr<Task>;
using TemplatePtr = std::shared_ptr<Template>;

// Opens the dialog through the same functions the program uses and keeps the running coroutine in
// flow. A test opens with openNew() or openEdit(), works the dialog with click(), press() and
// retype(), and checks closed() before it reads what was stored. The helpers that click or open
// call settle() themselves, so a test sees the state after queued work has run.
class TemplateEditDialogTest : public AgendaHarness {
 public:
  TemplateEditDialogTest() {
    // Loading is a coroutine; waiting for it here means that the records a test adds come after
    // the load and not in the middle of it.
    QCoro::waitFor(app.load());
    host = new QWidget;
    new QVBoxLayout(host);
    root->setScreen(host);
    root->show();
  }
  // A failed ASSERT can leave a dialog or menu open. They are closed here, while the harness with
  // its root and app still exists, because the base class is torn down after this body.
  ~TemplateEditDialogTest() override {
    closeDialogsAndMenus();
    settle();
  }

  // Several rounds are needed since one queued call may queue the next. Widgets given to
  // deleteLater() are not removed by ordinary event processing at this level, so their delete
  // events are sent explicitly; otherwise a closed dialog could still be found.
  static void settle() {
    for (int i = 0; i < 4; ++i) runQueued();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Without a task the dialog starts blank; with one it is filled from that task. The dialog is
  // looked up only after settle(), and the result is null if none is shown, so callers assert it.
  TemplateEditDialog* openNew(TaskPtr fromTask = nullptr) {
    flow.emplace(showNewTemplateDialog(host, {.fromTask = std::move(fromTask)}));
    settle();
    return shownDialog<TemplateEditDialog>();
  }
  TemplateEditDialog* openEdit(const TemplatePtr& tmpl) {
    flow.emplace(showTemplateEditDialog(host, tmpl));
    settle();
    return shownDialog<TemplateEditDialog>();
  }
  // Asks for both the end of the coroutine and the absence of a shown dialog. A hidden window
  // alone would not prove that the work behind the button has finished. It is false when no dialog
  // was opened through flow.
  bool closed() const { return flow && flow->isReady() && !shownDialog<TemplateEditDialog>(); }
  // The point is in the widget's own coordinates, the centre by default. ASSERT_TRUE returns from
  // this helper only, so after a null widget the test goes on with a recorded failure.
  static void click(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.value_or(widget->rect().center()));
    settle();
  }
  static void press(QWidget* within, const QString& text) {
    QAbstractButton* button = buttonReading(within, text);
    ASSERT_TRUE(button) << text.toStdString();
    click(button);
  }
  // Works through key events as a user would, because QLineEdit::setText() does not emit
  // textEdited. An empty text just leaves the field cleared.
  static void retype(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(field, text);
  }
  // The text must match in full. isVisibleTo() asks whether the label would show if the given
  // widget did, so a label scrolled out of sight still counts, while one inside a hidden section
  // does not.
  static bool showsText(QWidget* within, const QString& text) {
    for (QLabel* label : within->findChildren<QLabel*>())
      if (label->text() == text && label->isVisibleTo(within)) return true;
    return false;
  }
  // Puts the template straight into the store. The id argument wins over one in args, and an empty
  // name becomes the id.
  TemplatePtr storedTemplate(const QString& id, Template::Args args = {}) {
    args.id = id;
    if (args.name.isEmpty()) args.name = id;
    auto t = std::make_shared<Template>(std::move(args));
    app.templateStore().add(t);
    return t;
  }
  // Null for no template as well as for several, so a test that asserts the result also proves
  // that nothing was created twice.
  TemplatePtr onlyTemplate() const {
    const auto live = app.templateStore().live();
    return live.size() == 1 ? *live.begin() : nullptr;
  }
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }

  ModelRecords make{app};
  QWidget* host;
  // Empty until a dialog is opened, and replaced by each later opening, so closed() speaks of the
  // latest one only.
  std::optional<QCoro::Task<>> flow;
};

TEST_F(TemplateEditDialogTest, SaveAsTemplateTakesTheTaskWithItsSubtasksAndPaths) {
  make.goal(QStringLiteral("g"), {.name = QStringLiteral("Fitness")});
  make.tag(QStringLiteral("focus"), TagKind::Mode);
  // The label id is listed twice on purpose: the template must take over the list as it is, with
  // order and repeats.
  const TaskPtr task = make.task(QStringLiteral("t"), {.description = QStringLiteral("Warm up first"),
                                                       .pathIds = {QStringLiteral("p1"), QStringLiteral("p2")},
                                                       .modeId = QStringLiteral("focus"),
                                                       .labelIds = {QStringLiteral("l1"), QStringLiteral("l1")},
                                                       .isDisposable = false,
                                                       .toBacklog = true,
                                                       .goalId = QStringLiteral("g"),
                                                       .location = QStringLiteral("Gym")});
  task->name = QStringLiteral("Workout");
  task->estimatedMinutes = 50;
  const struct {
    const char* id;
    const char* description;
    int minutes;
  } subtasks[] = {{"Stretch", "Legs and back", 10}, {"Run", "", 25}, {"Lift", "Three sets", 0}};
  // The id given to make.task() also serves as the subtask's name, which is how "Lift" turns up in
  // the third row.
  for (const auto& s : subtasks) {
    make.task(QString::fromLatin1(s.id), {.description = QString::fromLatin1(s.description),
                                          .parentId = QStringLiteral("t")})
        ->estimatedMinutes = s.minutes;
  }
  // A fourth child of the same task, but one that belongs to a habit, so the dialog must still
  // show three rows.
  make.task(QStringLiteral("Habit step"), {.parentId = QStringLiteral("t"), .habitId = QStringLiteral("h")});

  TemplateEditDialog* dialog = openNew(task);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save as template"));
  EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Workout"));
  EXPECT_EQ(dialog->estimateField()->text(), QStringLiteral("50"));
  EXPECT_EQ(dialog->goalButton()->text(), QStringLiteral("Fitness"));
  EXPECT_EQ(dialog->endOfDayField()->selected(), EndOfDay::backlog);
  EXPECT_EQ(dialog->tagFields()->modeId(), QStringLiteral("focus"));
  ASSERT_EQ(dialog->subtasksField()->rowCount(), 3) << "a habit's subtask is not a definition";
  EXPECT_EQ(dialog->subtasksField()->rowEdit(2)->text(), QStringLiteral("Lift"));
  EXPECT_FALSE(dialog->batchSection()) << "only an existing template has companions";
  EXPECT_FALSE(dialog->deleteButton());
  // Nothing is edited before Create, so each value checked below comes from the task or from a
  // template's defaults.
  press(dialog, QStringLiteral("Create"));
  ASSERT_TRUE(closed());

  const TemplatePtr made = onlyTemplate();
  ASSERT_TRUE(made);
  EXPECT_EQ(undoLabel(), QStringLiteral("Add template"));
  EXPECT_EQ(made->name, QStringLiteral("Workout"));
  EXPECT_EQ(made->description, QStringLiteral("Warm up first"));
  EXPECT_EQ(made->estimatedMinutes, 50);
  EXPECT_EQ(made->location, QStringLiteral("Gym"));
  EXPECT_EQ(made->goalId, QStringLiteral("g"));
  EXPECT_EQ(made->modeId, QStringLiteral("focus"));
  EXPECT_EQ(made->labelIds, (QStringList{"l1", "l1"}));
  EXPECT_EQ(made->pathIds, (QStringList{"p1", "p2"}));
  EXPECT_TRUE(made->toBacklog);
  EXPECT_FALSE(made->isDisposable);
  EXPECT_FALSE(made->toNextDay);
  // An estimate of 0 stays 0 for a subtask; it is not replaced by a default.
  EXPECT_EQ(made->subtasks,
            (QList<TemplateSubtaskDef>{{"Stretch", "Legs and back", 10}, {"Run", "", 25},
                                       {"Lift", "Three sets", 0}}));
  EXPECT_TRUE(made->active);
  EXPECT_TRUE(made->showStats);
  EXPECT_FALSE(made->quickAccess);
  EXPECT_EQ(task->templateId, made->id) << "the task is stamped as made from it";
}

TEST_F(TemplateEditDialogTest, ANewTemplateReadsItsEstimateAsWholeMinutesWithinADay) {
  // A day has 24 * 60 = 1440 minutes, so 2000 is cut to 1440 and 1440 itself passes. A negative
  // number becomes 0. Text that is no number, or no text at all, gives the 30 the field started
  // with, and blanks around a number are ignored.
  const struct {
    const char* typed;
    int saved;
  } cases[] = {{"2000", 1440}, {"abc", 30}, {"", 30}, {"-5", 0}, {" 45 ", 45}, {"1440", 1440}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TemplateEditDialog* dialog = openNew();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New template"));
    EXPECT_TRUE(dialog->nameField()->hasFocus());
    EXPECT_EQ(dialog->estimateField()->text(), QStringLiteral("30"));
    EXPECT_EQ(dialog->goalButton()->text(), QStringLiteral("No goal"));
    EXPECT_FALSE(dialog->clearGoalButton());
    // The keys go to the name field without a click, since it must already have the focus when the
    // dialog opens.
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Read"));
    retype(dialog->estimateField(), QString::fromLatin1(c.typed));
    press(dialog, QStringLiteral("Create"));
    ASSERT_TRUE(closed());
    const TemplatePtr made = onlyTemplate();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->estimatedMinutes, c.saved);
    EXPECT_TRUE(made->pathIds.isEmpty());
    // The next round asks onlyTemplate() again, which would return null with this one still in the
    // store.
    app.deleteTemplate(made->id);
  }
}

TEST_F(TemplateEditDialogTest, AnEmptyNameClosesWithoutSavingAnything) {
  TemplateEditDialog* fresh = openNew();
  ASSERT_TRUE(fresh);
  // Three blanks count as an empty name. The subtask entered next shows that other content does
  // not make the dialog save.
  QTest::keyClicks(fresh->nameField(), QStringLiteral("   "));
  QTest::keyClicks(fresh->subtasksField()->newSubtaskLine(), QStringLiteral("Step"));
  QTest::keyClick(fresh->subtasksField()->newSubtaskLine(), Qt::Key_Return);
  press(fresh, QStringLiteral("Create"));
  EXPECT_TRUE(closed());
  EXPECT_TRUE(app.templateStore().live().empty());

  const TemplatePtr tmpl = storedTemplate(QStringLiteral("tp"), {.name = QStringLiteral("Read")});
  // Taken after the template is stored, so the comparison at the end covers the dialog alone.
  const qsizetype depth = undoDepth();
  TemplateEditDialog* dialog = openEdit(tmpl);
  ASSERT_TRUE(dialog);
  retype(dialog->nameField(), QString());
  // This estimate and the switch below are valid changes, yet they must be dropped along with the
  // emptied name.
  retype(dialog->estimateField(), QStringLiteral("90"));
  click(dialog->activeSwitch());
  press(dialog, QStringLiteral("Save"));
  EXPECT_TRUE(closed());
  EXPECT_EQ(tmpl->name, QStringLiteral("Read"));
  // The stored template was given no estimate, so 30 is the default it started with and not
  // something the dialog wrote.
  EXPECT_EQ(tmpl->estimatedMinutes, 30);
  EXPECT_TRUE(tmpl->active);
  EXPECT_EQ(undoDepth(), depth);
}

TEST_F(TemplateEditDialogTest, AnEditSaveIsOneUndoStepOverEveryField) {
  make.goal(QStringLiteral("g"), {.name = QStringLiteral("Fitness")});
  // Kept as a constant copy, because the saved template changes in place and the undo check at the
  // end needs the old values.
  const Template::Args before{
      .name = QStringLiteral("Workout"),
      .estimatedMinutes = 40,
      .goalId = QStringLiteral("g"),
      .subtasks = {{"Stretch", "Legs", 10}, {"Run", "Easy pace", 20}, {"Lift", "", 5}},
      .description = QStringLiteral("Before breakfast"),
      .location = QStringLiteral("Gym"),
      .toNextDay = true};
  const TemplatePtr tmpl = storedTemplate(QStringLiteral("tp"), before);
  TemplateEditDialog* dialog = openEdit(tmpl);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit template"));
  EXPECT_TRUE(app.isSyncHeld(QStringLiteral("tp"))) << "sync leaves it alone while open";
  EXPECT_FALSE(dialog->quickChoice()->isVisible());

  // The blanks around the name are cut when it is saved, as they are for the location and the new
  // subtask further down.
  retype(dialog->nameField(), QStringLiteral("  Morning workout "));
  dialog->descriptionField()->setFocus();
  // The description is a QPlainTextEdit, which retype() does not take. With all text selected, the
  // first key replaces it.
  dialog->descriptionField()->selectAll();
  QTest::keyClicks(dialog->descriptionField(), QStringLiteral("After coffee"));
  retype(dialog->estimateField(), QStringLiteral("55"));
  retype(dialog->locationField(), QStringLiteral("Park "));
  // The choices exclude each other: choosing discard sets isDisposable and must also clear the
  // toNextDay that the template began with.
  click(dialog->endOfDayField()->segment(EndOfDay::discard));
  click(dialog->clearGoalButton());
  // The middle row cleared: that definition goes; the others keep their
  // descriptions and estimates, the renamed one under its new name.
  retype(dialog->subtasksField()->rowEdit(1), QStringLiteral("  "));
  retype(dialog->subtasksField()->rowEdit(2), QStringLiteral("Lift heavy"));
  QTest::keyClicks(dialog->subtasksField()->newSubtaskLine(), QStringLiteral(" Cool down "));
  QTest::keyClick(dialog->subtasksField()->newSubtaskLine(), Qt::Key_Return);
  settle();
  // Three definitions and the new one make four rows. The blanked row still counts here and only
  // falls away on saving.
  EXPECT_EQ(dialog->subtasksField()->rowCount(), 4);
  // The switch's row flips it too.
  QWidget* autocompleteRow = dialog->activeSwitch()->parentWidget();
  // The point lies near the left end of the row, away from its centre, so the click lands on the
  // row and not on the switch.
  click(autocompleteRow, QPoint(10, autocompleteRow->height() / 2));
  click(dialog->statsSwitch());
  click(dialog->quickAccessSwitch());
  // The choice between ending and starting now appears only while quick access is on, and it
  // begins with "ends now".
  ASSERT_TRUE(dialog->quickChoice()->isVisible());
  EXPECT_TRUE(dialog->endsNowSegment()->isChecked());
  click(dialog->startsNowSegment());
  EXPECT_TRUE(dialog->startsNowSegment()->isChecked());
  EXPECT_FALSE(dialog->endsNowSegment()->isChecked());
  EXPECT_EQ(tmpl->name, QStringLiteral("Workout")) << "nothing is written before Save";

  // Read just before Save, so the difference of one proves that the whole set of changes is a
  // single undo step.
  const qsizetype depth = undoDepth();
  press(dialog, QStringLiteral("Save"));
  ASSERT_TRUE(closed());
  EXPECT_FALSE(app.isSyncHeld(QStringLiteral("tp")));
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Edit template"));
  EXPECT_EQ(tmpl->name, QStringLiteral("Morning workout"));
  EXPECT_EQ(tmpl->description, QStringLiteral("After coffee"));
  EXPECT_EQ(tmpl->estimatedMinutes, 55);
  EXPECT_EQ(tmpl->location, QStringLiteral("Park"));
  EXPECT_TRUE(tmpl->isDisposable);
  EXPECT_FALSE(tmpl->toNextDay);
  EXPECT_FALSE(tmpl->goalId);
  // Each kept row stays tied to its old definition: "Lift heavy" still has the 5 minutes of
  // "Lift", even though the row before it is gone. The new row has no description and no minutes.
  EXPECT_EQ(tmpl->subtasks, (QList<TemplateSubtaskDef>{{"Stretch", "Legs", 10},
                                                       {"Lift heavy", "", 5},
                                                       {"Cool down", "", 0}}));
  EXPECT_FALSE(tmpl->active);
  EXPECT_FALSE(tmpl->showStats);
  EXPECT_TRUE(tmpl->quickAccess);
  EXPECT_TRUE(tmpl->quickAccessStartsNow);

  EXPECT_EQ(app.undo().undo(), QStringLiteral("Edit template"));
  // Looked up again by id and not read through tmpl, so the check holds even if undo puts another
  // object in the store.
  const Template& now = *app.templateById(QStringLiteral("tp"));
  EXPECT_EQ(now.name, before.name);
  EXPECT_EQ(now.description, before.description);
  EXPECT_EQ(now.estimatedMinutes, before.estimatedMinutes);
  EXPECT_EQ(now.location, before.location);
  EXPECT_EQ(now.goalId, before.goalId);
  EXPECT_EQ(now.subtasks, before.subtasks);
  EXPECT_EQ(now.toNextDay, before.toNextDay);
  EXPECT_EQ(now.isDisposable, before.isDisposable);
  EXPECT_EQ(now.active, before.active);
  EXPECT_EQ(now.showStats, before.showStats);
  EXPECT_EQ(now.quickAccess, before.quickAccess);
  EXPECT_EQ(now.quickAccessStartsNow, before.quickAccessStartsNow);
  EXPECT_EQ(undoDepth(), depth);
}

TEST_F(TemplateEditDialogTest, CancelKeepsOnlyTheTagAndCompanionChanges) {
  make.tag(QStringLiteral("Deep"), TagKind::Mode);
  storedTemplate(QStringLiteral("stretch"), {.name = QStringLiteral("Stretch")});
  storedTemplate(QStringLiteral("shower"), {.name = QStringLiteral("Shower")});
  // A companion holds an id, a flag for the side and a gap in minutes. The flag true gives the
  // upward arrow and false the downward one; the 15 shows as "15m gap", while a gap of 0 adds
  // nothing to the label.
  const TemplatePtr tmpl = storedTemplate(
      QStringLiteral("tp"),
      {.name = QStringLiteral("Run"),
       .companions = {{QStringLiteral("stretch"), true, 15}, {QStringLiteral("shower"), false, 0}}});
  TemplateEditDialog* dialog = openEdit(tmpl);
  ASSERT_TRUE(dialog);
  auto* stretch = dialog->findChild<Chip*>(QStringLiteral("companion-stretch"));
  auto* shower = dialog->findChild<Chip*>(QStringLiteral("companion-shower"));
  ASSERT_TRUE(stretch && shower);
  EXPECT_EQ(stretch->label(), QStringLiteral("Stretch · 15m gap"));
  EXPECT_EQ(stretch->look().leading, Glyph::arrowUpward);
  EXPECT_EQ(shower->label(), QStringLiteral("Shower"));
  EXPECT_EQ(shower->look().leading, Glyph::arrowDownward);

  // These three changes wait for Save and must be lost on Cancel, unlike the tag and companion
  // changes that follow.
  retype(dialog->nameField(), QStringLiteral("Long run"));
  click(dialog->statsSwitch());
  click(dialog->endOfDayField()->segment(EndOfDay::keep));
  Chip* deep = nullptr;
  // The chip is found by its label, so the test does not depend on the order of the chips. If
  // there is none, click() reports the null.
  for (Chip* chip : dialog->tagFields()->modeChips())
    if (chip->label() == QStringLiteral("Deep")) deep = chip;
  click(deep);
  EXPECT_EQ(tmpl->modeId, QStringLiteral("Deep")) << "written through at once";
  // Every change rebuilds the section, so the chip is a new one.
  stretch = dialog->findChild<Chip*>(QStringLiteral("companion-stretch"));
  ASSERT_TRUE(stretch);
  // A click in the middle of the chip would miss its delete mark, so the point comes from
  // deleteRect(), which is in the chip's own coordinates.
  click(stretch, stretch->deleteRect().center());
  EXPECT_EQ(undoLabel(), QStringLiteral("Unbatch template"));
  EXPECT_FALSE(dialog->findChild<Chip*>(QStringLiteral("companion-stretch")));
  Chip* left = dialog->findChild<Chip*>(QStringLiteral("companion-shower"));
  ASSERT_TRUE(left);
  click(left, left->deleteRect().center());
  // With the last companion gone the section stays and shows this hint in place of the chips.
  EXPECT_TRUE(showsText(dialog->batchSection(),
                        QStringLiteral("Drag another template card onto this one to batch them — "
                                       "scheduling this task then places both events.")));

  press(dialog, QStringLiteral("Cancel"));
  ASSERT_TRUE(closed());
  EXPECT_FALSE(app.isSyncHeld(QStringLiteral("tp")));
  EXPECT_EQ(tmpl->name, QStringLiteral("Run"));
  EXPECT_TRUE(tmpl->showStats);
  EXPECT_FALSE(tmpl->toNextDay || tmpl->toBacklog || tmpl->isDisposable);
  // Cancel does not roll back what was written through: the tag stays set and both companions stay
  // removed.
  EXPECT_EQ(tmpl->modeId, QStringLiteral("Deep"));
  EXPECT_TRUE(tmpl->companions.isEmpty());
}

TEST_F(TemplateEditDialogTest, TheGoalButtonNamesALiveGoalAndClearsIt) {
  const auto target = make.goal(QStringLiteral("target"), {.name = QStringLiteral("Marathon")});
  make.goal(QStringLiteral("link"), {.name = QStringLiteral("Link copy"),
                                     .linkTargetId = QStringLiteral("target")});
  struct Case {
    const char* what;
    std::optional<QString> goalId;
    QString shown;
  };
  const Case cases[] = {
      {"a goal", QStringLiteral("target"), QStringLiteral("Marathon")},
      {"a link shows the goal it points to", QStringLiteral("link"), QStringLiteral("Marathon")},
      {"a goal that is gone", QStringLiteral("gone"), QStringLiteral("No goal")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's text is the template's id, so each round works on a template of its own.
    const TemplatePtr tmpl = storedTemplate(QString::fromLatin1(c.what), {.goalId = c.goalId});
    TemplateEditDialog* dialog = openEdit(tmpl);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->goalButton()->text(), c.shown);
    // The clear button depends on an id being set, not on the goal being found. For the goal that
    // is gone the text reads "No goal", yet the button is there to remove the leftover id.
    ASSERT_TRUE(dialog->clearGoalButton());
    EXPECT_EQ(dialog->clearGoalButton()->toolTip(), QStringLiteral("Clear goal"));
    // Saved untouched, the id stays, live or not.
    press(dialog, QStringLiteral("Save"));
    // For the link this means that the link's own id is kept, although the button shows the name
    // of its target.
    EXPECT_EQ(tmpl->goalId, c.goalId);

    // Saving closed the first dialog, so the old pointer is replaced by that of a newly opened
    // one.
    dialog = openEdit(tmpl);
    ASSERT_TRUE(dialog);
    click(dialog->clearGoalButton());
    EXPECT_EQ(dialog->goalButton()->text(), QStringLiteral("No goal"));
    EXPECT_FALSE(dialog->clearGoalButton());
    press(dialog, QStringLiteral("Save"));
    EXPECT_FALSE(tmpl->goalId);
  }
}

TEST_F(TemplateEditDialogTest, TheGoalIsPickedOnItsProjectsCanvas) {
  make.canvas(QStringLiteral("Health"));
  make.goal(QStringLiteral("run"), {.canvasId = QStringLiteral("Health"), .name = QStringLiteral("Marathon")});
  TemplateEditDialog* dialog = openNew();
  ASSERT_TRUE(dialog);
  retype(dialog->findChild<QLineEdit*>(QStringLiteral("templateName")), QStringLiteral("Long run"));
  click(dialog->goalButton());
  // The picker opens from inside the dialog and is not returned to the test, so it is searched for
  // among the visible top-level windows by its title. The QPointer turns null if the picker is
  // deleted, which lets the check after the click accept either a deleted or a hidden one.
  QPointer<QDialog> picker;  // a closed dialog deletes itself
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w);
        d && d->isVisible() && d->windowTitle() == QStringLiteral("Instances go to goal"))
      picker = d;
  ASSERT_TRUE(picker);
  auto* preview = picker->findChild<CanvasPreview*>();
  ASSERT_TRUE(preview);
  // Grabbing makes the preview paint itself before it is asked where the card lies.
  preview->grab();
  const std::optional<QRectF> card = preview->cardRect(QStringLiteral("run"));
  ASSERT_TRUE(card);
  // The card's centre is used as a point in the preview's own coordinates; this one click both
  // picks the goal and closes the picker.
  click(preview, card->center().toPoint());
  EXPECT_TRUE(!picker || !picker->isVisible());
  EXPECT_EQ(dialog->goalButton()->text(), QStringLiteral("Marathon"));
  press(dialog, QStringLiteral("Create"));
  ASSERT_TRUE(onlyTemplate());
  EXPECT_EQ(onlyTemplate()->goalId, QStringLiteral("run"));
}

TEST_F(TemplateEditDialogTest, DeleteRemovesTheTemplateWithoutAQuestion) {
  const TemplatePtr tmpl = storedTemplate(QStringLiteral("tp"));
  TemplateEditDialog* dialog = openEdit(tmpl);
  ASSERT_TRUE(dialog);
  QPushButton* remove = dialog->deleteButton();
  ASSERT_TRUE(remove && remove->isVisible());
  // Both positions are mapped to the dialog, because the buttons need not share a parent.
  EXPECT_LT(remove->mapTo(dialog, QPoint()).x(), dialog->confirmButton()->mapTo(dialog, QPoint()).x())
      << "it leads the actions";
  click(remove);
  // The single click is enough: a question in between would leave the dialog open and the
  // coroutine unfinished.
  ASSERT_TRUE(closed());
  EXPECT_FALSE(app.templateById(QStringLiteral("tp")));
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete template"));
  EXPECT_FALSE(app.isSyncHeld(QStringLiteral("tp")));
}

TEST_F(TemplateEditDialogTest, TheSwitchesSayWhatTheyDo) {
  const TemplatePtr tmpl = storedTemplate(QStringLiteral("tp"), {.quickAccess = true});
  TemplateEditDialog* dialog = openEdit(tmpl);
  ASSERT_TRUE(dialog);
  // The texts contain characters outside ASCII, such as the middle dot, hence the conversion from
  // UTF-8.
  for (const char* text :
       {"Autocomplete", "Offer this template while typing a task name", "Show counters",
        "\"N created · M done\" on the card", "Quick access in Do Now",
        "A one-tap button on the Active view that records this as an event"})
    EXPECT_TRUE(showsText(dialog, QString::fromUtf8(text))) << text;
  EXPECT_TRUE(dialog->quickChoice()->isVisible());
  EXPECT_EQ(dialog->endsNowSegment()->toolTip(),
            QStringLiteral("Press when you finish — logs a completed event ending now"));
  EXPECT_EQ(dialog->startsNowSegment()->toolTip(),
            QStringLiteral("Press when you begin — creates the event starting now"));
  // The template came with quick access on, so this click turns it off and has to hide the choice
  // again.
  click(dialog->quickAccessSwitch());
  EXPECT_FALSE(dialog->quickChoice()->isVisible());
}

// The task card's menu in the running program and the template card's menu.
TEST_F(TemplateEditDialogTest, TheMenusOpenTheDialog) {
  // Assigned to the harness's day, so that the agenda opened next shows a card for it.
  make.task(QStringLiteral("Call the bank"), {.assignedDate = kDay});
  openAgenda();
  settle();
  TaskCard* shownCard = card(QStringLiteral("Call the bank"));
  ASSERT_TRUE(shownCard && shownCard->isVisible());
  chooseRow(rightClickMenu(*root, shownCard), QStringLiteral("Save as template"));
  settle();
  // The menu opened this dialog, not openNew(), so flow is empty and closed() could not be used
  // here.
  TemplateEditDialog* dialog = shownDialog<TemplateEditDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save as template"));
  press(dialog, QStringLiteral("Create"));
  const TemplatePtr made = onlyTemplate();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, QStringLiteral("Call the bank"));
  EXPECT_EQ(app.taskById(QStringLiteral("Call the bank"))->templateId, made->id);

  // A stand-in for a template card, which no screen shows yet.
  struct TemplateCardStandIn : QLabel {
    // Has to be set before the first context menu event, since an empty std::function throws when
    // called.
    std::function<void(QPoint)> onMenu;
    void contextMenuEvent(QContextMenuEvent* event) override { onMenu(event->globalPos()); }
  };
  auto* templateCard = new TemplateCardStandIn;
  templateCard->setText(QStringLiteral("Call the bank"));
  templateCard->setMinimumSize(200, 60);
  templateCard->onMenu = [&](QPoint at) { showTemplateCardMenu(templateCard, app, made, at); };
  placeAlone(*root, templateCard);
  chooseRow(rightClickMenu(*root, templateCard), QStringLiteral("Edit…"));
  settle();
  dialog = shownDialog<TemplateEditDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit template"));
  // Compares the pointers: the dialog must edit the very template it was given, not a copy.
  EXPECT_EQ(dialog->editedTemplate(), made);
  press(dialog, QStringLiteral("Cancel"));
}

TEST_F(TemplateEditDialogTest, Pictures) {
  make.goal(QStringLiteral("g"), {.name = QStringLiteral("Marathon in October")});
  make.tag(QStringLiteral("Deep work"), TagKind::Mode);
  make.tag(QStringLiteral("Outdoors"), TagKind::Label);
  const TaskPtr task = make.task(QStringLiteral("t"), {.description = QStringLiteral("Easy pace, then strides."),
                                                       .labelIds = {QStringLiteral("Outdoors")},
                                                       .toNextDay = true,
                                                       .goalId = QStringLiteral("g"),
                                                       .location = QStringLiteral("Riverside path")});
  task->name = QStringLiteral("Morning run");
  for (const char* step : {"Warm up", "Run 8 km", "Stretch"})
    make.task(QString::fromLatin1(step), {.parentId = QStringLiteral("t")});
  storedTemplate(QStringLiteral("stretch"), {.name = QStringLiteral("Stretch")});
  storedTemplate(QStringLiteral("shower"), {.name = QStringLiteral("Shower")});
  const TemplatePtr tmpl = storedTemplate(
      QStringLiteral("tp"),
      {.name = QStringLiteral("Morning run"),
       .goalId = QStringLiteral("g"),
       .subtasks = {{"Warm up", "", 5}, {"Run 8 km", "", 40}},
       .quickAccess = true,
       .companions = {{QStringLiteral("stretch"), true, 15}, {QStringLiteral("shower"), false, 0}}});
  eachPictureSetting(*root, [&](const QString& suffix) {
    settle();
    // Functions and not finished dialogs, because each dialog must be opened under the current
    // picture setting and closed before the next one opens.
    const std::pair<QString, std::function<TemplateEditDialog*()>> shots[] = {
        {QStringLiteral("template-new"), [&] { return openNew(); }},
        {QStringLiteral("template-from-task"), [&] { return openNew(task); }},
        {QStringLiteral("template-edit"), [&] { return openEdit(tmpl); }},
    };
    for (const auto& [name, open] : shots) {
      TemplateEditDialog* dialog = open();
      ASSERT_TRUE(dialog);
      EXPECT_LE(dialog->frameGeometry().height(), root->height()) << "it scrolls inside the window";
      // The content is grabbed on its own as well, since the dialog's picture shows only the part
      // that fits its scrolled view.
      QWidget* content = dialog->findChild<QWidget*>(QStringLiteral("templateEditContent"));
      saveSnapshot(dialog->grab().toImage(), name + suffix);
      saveSnapshot(content->grab().toImage(), name + QStringLiteral("-content") + suffix);
      // Cancel leaves the task and the templates as they were, so each picture setting starts from
      // the same records.
      press(dialog, QStringLiteral("Cancel"));
    }
  });
  // The setter is a coroutine, so it is waited for before the fixture is taken down.
  QCoro::waitFor(root->settings().setThemeMode(ThemeMode::light));
}

}  // namespace
}  // namespace lumenfold::test
