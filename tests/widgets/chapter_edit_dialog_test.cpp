// The chapter editor in the production root: new chapters, saving, the
// repeat line, deleting (series and shares), the goal, task and
// collaborator sections, and every path that opens it.
#include "widgets/dialogs/chapter_edit_dialog.h"
#include "widgets/editor_intent_stubs.h"
#include "widgets/goals/goal_picker_dialog.h"
#include "widgets/kit/editor_intents.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/chapter.h"
#include "models/goal.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/chapters/chapter_separator.h"
#include "widgets/chapters/chapter_strip.h"
#include "widgets/dialog_test_support.h"
#include "widgets/dialogs/new_task_dialog.h"
#include "widgets/fake_share_session.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/cloud_services_scope.h"
#include "widgets/kit/recurrence_field.h"
#include "widgets/kit/task_sharing.h"
#include "widgets/menu_test_support.h"
#include "widgets/month/month_view.h"
#include "widgets/snapshot.h"
#include "widgets/tags/tag_fields.h"
#include "widgets/tasks/task_edit_dialog.h"

namespace lumenfold::test {
namespace {

using ChapterPtr = std::shared_ptr<Chapter>;

// The month comes first, so day(3, 12) is 12 March. The year defaults to 2026, where 9 March is a
// Monday. Tests that need another year pass it last.
DateTime day(int month, int d, int year = 2026) { return DateTime::local(year, month, d); }

// The sharing service moves the chapter into a share named after it.
class FakeChapterShares : public ChapterSharing {
 public:
  // Holds a reference, so the AppState has to outlive this fake. The tests build it as a local and
  // pass the fixture's app, which does.
  explicit FakeChapterShares(AppState& app) : app_(app) {}
  QStringList shared;
  // Notes the id, files the chapter under a share id made from its own and reports success.
  // Nothing is awaited, so the result is there as soon as the call returns. A chapter with the id
  // "Trip" ends up in "share-Trip", which is what the collaborator test looks for.
  QCoro::Task<SharingResult> shareChapter(std::shared_ptr<Chapter> chapter) override {
    shared << chapter->id;
    const QString id = QStringLiteral("share-") + chapter->id;
    app_.assignChapterToShare(chapter, id);
    co_return SharingResult{SharingStatus::ok, id};
  }

 private:
  AppState& app_;
};

// Fixture for the tests that open the editor directly. A plain host widget stands in as the
// screen, and openEditor or openNew start a dialog over it and keep its coroutine in flow. The
// static helpers then press buttons, pick days and read labels in whichever dialog they are given.
// Chapters made here go straight into the store, so an undo step seen later comes from the dialog
// or from a call the test made itself.
class ChapterEditDialogTest : public AgendaHarness {
 public:
  // The host has to be in the root and the root shown before a dialog opens over it. Later tests
  // also hang a CloudServicesScope on this host for the dialogs to find.
  ChapterEditDialogTest() {
    host = new QWidget;
    new QVBoxLayout(host);
    root->setScreen(host);
    root->show();
  }
  // The body of this destructor runs before flow and the base class's members are destroyed, so
  // dialogs left open by a failed assertion close while the objects they work on still exist.
  ~ChapterEditDialogTest() override { closeDialogsAndMenus(); }

  // One round of queued work can queue more, such as a dialog closing, its coroutine resuming and
  // a section rebuilding. Six rounds are a fixed bound, not a wait for idleness, so a longer chain
  // would need a second call.
  static void settle() {
    for (int i = 0; i < 6; ++i) runQueued();
  }
  // The id doubles as the name, and the id, name and dates in args are overwritten, so args is for
  // the other fields. Adding to the store directly leaves no undo step, which the tests checking
  // canUndo depend on.
  ChapterPtr chapter(const QString& id, DateTime start, DateTime end, Chapter::Args args = {}) {
    args.id = id;
    args.name = id;
    args.startDate = start;
    args.endDate = end;
    auto c = std::make_shared<Chapter>(std::move(args));
    app.chapterStore().add(c);
    return c;
  }
  // Starts the dialog's coroutine and hands back the dialog it shows. The result is null when no
  // dialog came up or when it is of another class, so callers assert it before use. Storing the
  // new task replaces the previous one, and flow->isReady() then speaks for the newest dialog.
  ChapterEditDialog* openEditor(const ChapterPtr& c) {
    flow.emplace(showChapterEditDialog(host, c));
    settle();
    return qobject_cast<ChapterEditDialog*>(shownDialog<QDialog>());
  }
  // The argument order is last day, then first day, the reverse of what one would expect. Two
  // empty values ask for the dialog's default day.
  ChapterEditDialog* openNew(std::optional<DateTime> last, std::optional<DateTime> first) {
    flow.emplace(showNewChapterDialog(host, last, first));
    settle();
    return qobject_cast<ChapterEditDialog*>(shownDialog<QDialog>());
  }
  // Clicks the middle of the button with this text and lets the consequences run. The search is
  // confined to the given widget, which matters when the editor and a question over it both have a
  // "Delete" or "Cancel". A missing button ends this helper but not the calling test, which goes
  // on with the failure recorded.
  static void press(QWidget* within, const QString& text) {
    QAbstractButton* button = buttonReading(within, text);
    ASSERT_TRUE(button) << text.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
  }
  // The dialog opened over the editor, if any.
  static QDialog* question(QDialog* editor) {
    // Takes the first visible dialog that isn't the editor, so it gives a clear answer when at
    // most one other is open. Null means nothing was asked. The task tests use it for the task
    // dialogs as well.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d != editor && d->isVisible()) return d;
    return nullptr;
  }
  // Visibility is judged relative to the given widget, so labels hidden inside it are left out
  // while the state of its own window doesn't matter.
  static QStringList labelTexts(QWidget* within) {
    QStringList texts;
    for (QLabel* label : within->findChildren<QLabel*>())
      if (label->isVisibleTo(within)) texts << label->text();
    return texts;
  }
  // Opens the date picker from the button and picks the day in it.
  static void pick(QPushButton* button, DateTime wanted) {
    // The picker is modal, so the active modal widget is the one the click opened. Without it, the
    // calendar stays null and the assertion ends the helper.
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    auto* picker = QApplication::activeModalWidget();
    QCalendarWidget* calendar =
        picker ? picker->findChild<QCalendarWidget*>(QStringLiteral("datePicker")) : nullptr;
    ASSERT_TRUE(calendar);
    // Selecting a day changes the calendar alone; the picker hands it to the editor when OK is
    // pressed. Both ends of the chapter are set this way.
    calendar->setSelectedDate(QDate(wanted.year(), wanted.month(), wanted.day()));
    press(picker, QStringLiteral("OK"));
  }
  // The name prefix keeps out the "Add goal" chip, which sits in the same box as "addChapterGoal".
  // The chips come in the order the box holds them, and the goal test compares that order with the
  // expected list. Call it again after a change instead of keeping the pointers.
  std::vector<Chip*> goalChips(ChapterEditDialog* dialog) const {
    std::vector<Chip*> chips;
    for (Chip* chip : dialog->goalsBox()->findChildren<Chip*>())
      if (chip->objectName().startsWith(QStringLiteral("chapterGoal-"))) chips.push_back(chip);
    return chips;
  }

  // Built from the base class's app, which exists by the time this member is initialised. The
  // records it makes are looked up by the name they were given, so a name serves as the id in
  // these tests.
  ModelRecords make{app};
  QWidget* host;
  // Keeps the coroutine of the current dialog. It is empty until the first openEditor or openNew;
  // a ready task means that the dialog's work has ended.
  std::optional<QCoro::Task<>> flow;
};

TEST_F(ChapterEditDialogTest, ANewChapterShowsItsDaysInOrderAndCreatesInOneStep) {
  // Handed in either way round, the earlier day starts the chapter.
  for (const auto& [last, first] : {std::pair{day(3, 12), day(3, 9)}, std::pair{day(3, 9), day(3, 12)}}) {
    ChapterEditDialog* dialog = openNew(last, first);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New chapter"));
    EXPECT_EQ(dialog->startButton()->text(), QStringLiteral("Mon, Mar 9"));
    EXPECT_EQ(dialog->endButton()->text(), QStringLiteral("Thu, Mar 12"));
    // Both ends count: from the 9th to the 12th are three steps but four days.
    EXPECT_EQ(dialog->lengthLabel()->text(), QStringLiteral("4d"));
    press(dialog, QStringLiteral("Cancel"));
  }
  // Without days: today.
  ChapterEditDialog* dialog = openNew(std::nullopt, std::nullopt);
  ASSERT_TRUE(dialog);
  // The harness's clock stands at 10 March 2026, so a dialog opened without days starts and ends
  // there.
  EXPECT_EQ(dialog->start(), day(3, 10));
  EXPECT_EQ(dialog->lengthLabel()->text(), QStringLiteral("1d"));
  // Goals, tasks and collaborators need a chapter to belong to, and none exists before Create. The
  // dialog shows this hint in their place, and the getters for the goals box and the delete button
  // return null.
  EXPECT_TRUE(labelTexts(dialog).contains(
      QStringLiteral("Save the chapter to add goals, tasks, and collaborators.")));
  EXPECT_FALSE(dialog->deleteButton());
  EXPECT_FALSE(dialog->goalsBox());
  press(dialog, QStringLiteral("Cancel"));
  EXPECT_TRUE(app.chaptersChronological().empty()) << "Cancel saves nothing";

  // A mode chosen in the pending tags, a weekly repetition and the name.
  make.tag(QStringLiteral("Deep work"), TagKind::Mode);
  dialog = openNew(day(3, 13), day(3, 11));
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->nameField()->hasFocus());
  // The blanks around the name, and the one after the note below, are typed on purpose: the stored
  // chapter must have them trimmed.
  QTest::keyClicks(dialog->nameField(), QStringLiteral("  Sprint  "));
  QTest::keyClicks(dialog->noteField(), QStringLiteral("Ship it "));
  ASSERT_FALSE(dialog->tagFields()->modeChips().isEmpty());
  Chip* mode = dialog->tagFields()->modeChips().first();
  QTest::mouseClick(mode, Qt::LeftButton, {}, mode->rect().center());
  QComboBox* frequency = dialog->repeatField()->frequencyBox();
  // Setting the index from code doesn't emit activated, which Qt reserves for a choice by the
  // user. The test therefore emits it by hand, or the field would not hear of the new frequency.
  // The enum value is used as the row number, so the box's rows have to follow the enum's order.
  frequency->setCurrentIndex(int(RecurrenceFreq::weekly));
  emit frequency->activated(int(RecurrenceFreq::weekly));
  settle();
  ASSERT_TRUE(dialog->recurrence().repeats());
  press(dialog, QStringLiteral("Create"));
  ASSERT_TRUE(flow->isReady());
  // The list may hold the copies of the series too, so the test doesn't expect a size of one. In
  // chronological order the chapter itself, starting on the 11th, comes first.
  const auto made = app.chaptersChronological();
  ASSERT_FALSE(made.empty());
  const ChapterPtr sprint = made.front();
  EXPECT_EQ(sprint->name, QStringLiteral("Sprint"));
  EXPECT_EQ(sprint->note, QStringLiteral("Ship it"));
  EXPECT_EQ(sprint->startDate, day(3, 11));
  EXPECT_EQ(sprint->endDate, day(3, 13));
  EXPECT_EQ(sprint->modeId, std::optional<QString>(QStringLiteral("Deep work")));
  EXPECT_TRUE(sprint->recurrence.repeats());
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Add chapter"));
  // Creating writes the chapter, its mode and its copies, yet all of it has to go back in a single
  // step. An undo that left the copies behind would leave the list non-empty.
  app.undo().undo();
  EXPECT_TRUE(app.chaptersChronological().empty()) << "one undo takes back the series too";

  // An empty name closes without a chapter.
  dialog = openNew(day(3, 11), day(3, 11));
  ASSERT_TRUE(dialog);
  // Nothing was typed, so Create has no name to use. The flow must still finish and not leave the
  // dialog waiting.
  press(dialog, QStringLiteral("Create"));
  EXPECT_TRUE(flow->isReady());
  EXPECT_TRUE(app.chaptersChronological().empty());
}

TEST_F(ChapterEditDialogTest, PickingADayPastTheOtherEndMovesThatEndAlong) {
  const ChapterPtr trip = chapter(QStringLiteral("Trip"), day(3, 9), day(3, 13));
  ChapterEditDialog* dialog = openEditor(trip);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->lengthLabel()->text(), QStringLiteral("5d"));
  // The 20th lies past the old end, the 13th, so the end follows to the 20th and the length drops
  // from five days to one. Without this the chapter would end before it starts.
  pick(dialog->startButton(), day(3, 20));
  EXPECT_EQ(dialog->start(), day(3, 20));
  EXPECT_EQ(dialog->end(), day(3, 20));
  EXPECT_EQ(dialog->lengthLabel()->text(), QStringLiteral("1d"));
  // The same rule the other way: an end on the 2nd lies before the start on the 20th and pulls the
  // start back to the 2nd.
  pick(dialog->endButton(), day(3, 2));
  EXPECT_EQ(dialog->start(), day(3, 2));
  EXPECT_EQ(dialog->end(), day(3, 2));
  // The 6th is after the start, so the start stays on the 2nd. From the 2nd to the 6th, both
  // counted, makes five days.
  pick(dialog->endButton(), day(3, 6));
  EXPECT_EQ(dialog->lengthLabel()->text(), QStringLiteral("5d"));
  // The three picks changed the dialog's own copy of the dates; the chapter still has the one it
  // was made with.
  EXPECT_EQ(trip->startDate, day(3, 9)) << "nothing is written before Save";
}

// Needs the tests to run in Berlin time. Dividing hours by 24 would go wrong here: midnight on 30
// March to midnight on 31 March is 23 hours, which gives 0 whole days and "1d" instead of "2d".
// From 29 March to 1 April there are 71 hours, which would give "3d" instead of "4d". The autumn
// case guards against rounding up, since 25 hours would become two days and "3d".
TEST_F(ChapterEditDialogTest, TheLengthCountsCalendarDaysAcrossAClockChange) {
  // 30 March 2025 has 23 hours in Berlin; 26 October 2025 has 25.
  struct Case {
    DateTime start, end;
    const char* length;
  };
  for (const Case& c : {Case{day(3, 30, 2025), day(3, 31, 2025), "2d"},
                        Case{day(3, 29, 2025), day(4, 1, 2025), "4d"},
                        Case{day(10, 26, 2025), day(10, 27, 2025), "2d"}}) {
    ChapterEditDialog* dialog = openEditor(chapter(QStringLiteral("Span"), c.start, c.end));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->lengthLabel()->text(), QString::fromUtf8(c.length))
        << c.start.toIso8601().toStdString();
    press(dialog, QStringLiteral("Cancel"));
  }
  // Picked across the spring night as well.
  ChapterEditDialog* dialog = openEditor(chapter(QStringLiteral("Spring"), day(3, 25, 2025), day(3, 25, 2025)));
  ASSERT_TRUE(dialog);
  // The start moves past the old end, the 25th, and takes the end along to the 30th. The next pick
  // then sets the end to the 31st, so the two-day span is built from picked days and not from
  // stored ones.
  pick(dialog->startButton(), day(3, 30, 2025));
  pick(dialog->endButton(), day(3, 31, 2025));
  EXPECT_EQ(dialog->lengthLabel()->text(), QStringLiteral("2d"));
}

// Three kinds of chapter are opened in turn: a shared one has neither field nor note, a later
// member of a series has a note, and the member that carries the rule has the field.
TEST_F(ChapterEditDialogTest, TheRepeatLineFollowsTheChapterAndSaveLeavesAnUnchangedRuleAlone) {
  const Recurrence weekly(RecurrenceFreq::weekly);
  // Stored without its copies: a save that set the rule again would make them.
  const ChapterPtr head = chapter(QStringLiteral("Retro"), day(3, 9), day(3, 10),
                                  {.recurrence = weekly, .seriesId = QStringLiteral("S")});
  const ChapterPtr occurrence =
      chapter(QStringLiteral("Retro 2"), day(3, 16), day(3, 17), {.seriesId = QStringLiteral("S")});
  const ChapterPtr shared = chapter(QStringLiteral("Offsite"), day(3, 20), day(3, 21),
                                    {.sync = {.shareId = QStringLiteral("X")}});
  // The count before any save, three chapters. A rule that was set again would make copies and
  // raise it.
  const std::size_t count = app.chaptersChronological().size();

  ChapterEditDialog* dialog = openEditor(shared);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->repeatField());
  EXPECT_FALSE(dialog->repeatNote());
  press(dialog, QStringLiteral("Cancel"));

  // This chapter has the series id but no rule of its own, so there is nothing to edit here and a
  // sentence takes the field's place. Saving a new name must not give it a rule either.
  dialog = openEditor(occurrence);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->repeatField());
  ASSERT_TRUE(dialog->repeatNote());
  EXPECT_EQ(dialog->repeatNote()->text(), QStringLiteral("Part of a repeating series."));
  dialog->nameField()->setText(QStringLiteral("Retro two"));
  press(dialog, QStringLiteral("Save"));
  EXPECT_EQ(occurrence->name, QStringLiteral("Retro two"));
  EXPECT_FALSE(occurrence->recurrence.repeats());
  EXPECT_EQ(app.chaptersChronological().size(), count);

  dialog = openEditor(head);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(dialog->repeatField());
  // Changing the name makes this a real save, so the unchanged count below shows that the rule was
  // left alone and not that the save did nothing.
  dialog->nameField()->setText(QStringLiteral("Retrospective"));
  press(dialog, QStringLiteral("Save"));
  EXPECT_EQ(head->name, QStringLiteral("Retrospective"));
  EXPECT_EQ(head->recurrence, weekly);
  EXPECT_EQ(app.chaptersChronological().size(), count) << "the rule was not set again";
}

TEST_F(ChapterEditDialogTest, OneUndoTakesBackAWholeSave) {
  const ChapterPtr trip = chapter(QStringLiteral("Trip"), day(3, 9), day(3, 13),
                                  {.note = QStringLiteral("Pack light")});
  ChapterEditDialog* dialog = openEditor(trip);
  ASSERT_TRUE(dialog);
  // Name, note and end day are changed together, since separate undo steps for them would show up
  // below as a history that isn't empty after one undo.
  dialog->nameField()->setText(QStringLiteral("Road trip"));
  dialog->noteField()->setPlainText(QStringLiteral("  Pack the tent  "));
  pick(dialog->endButton(), day(3, 15));
  press(dialog, QStringLiteral("Save"));
  ASSERT_TRUE(flow->isReady());
  EXPECT_EQ(trip->name, QStringLiteral("Road trip"));
  EXPECT_EQ(trip->note, QStringLiteral("Pack the tent"));
  EXPECT_EQ(trip->endDate, day(3, 15));
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Edit chapter"));
  app.undo().undo();
  EXPECT_EQ(trip->name, QStringLiteral("Trip"));
  EXPECT_EQ(trip->note, QStringLiteral("Pack light"));
  EXPECT_EQ(trip->endDate, day(3, 13));
  // An empty history proves two things: the save was a single step, and putting the chapter in the
  // store added none.
  EXPECT_FALSE(app.undo().canUndo());
}

TEST_F(ChapterEditDialogTest, AViewOnlyChapterDisablesItsFieldsButNotCancel) {
  // Refuses editing for the share "viewer" and allows it for other ids. It has to be set before
  // the editor opens, because the dialog's fields are checked right after it appears.
  app.setShareEditResolver([](const QString& id) { return id != QStringLiteral("viewer"); });
  const ChapterPtr seen = chapter(QStringLiteral("Their trip"), day(3, 9), day(3, 13),
                                  {.sync = {.shareId = QStringLiteral("viewer")}});
  ChapterEditDialog* dialog = openEditor(seen);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->mayEdit());
  // An existing chapter has a delete button, so no pointer in this list is null. The object name
  // in the message tells which widget was left enabled.
  for (QWidget* w : std::initializer_list<QWidget*>{dialog->nameField(), dialog->noteField(),
                                                    dialog->startButton(), dialog->endButton(),
                                                    dialog->saveButton(), dialog->deleteButton()})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(buttonReading(dialog, QStringLiteral("Cancel"))->isEnabled());
  // Enter in the name saves nothing either.
  QTest::keyClick(dialog->nameField(), Qt::Key_Return);
  press(dialog, QStringLiteral("Cancel"));
  // Checked after Cancel, so it covers both the Enter key and the closing of the dialog: neither
  // may leave an undo step.
  EXPECT_FALSE(app.undo().canUndo());
}

TEST_F(ChapterEditDialogTest, DeletingAsksOnlyForARepeatingChapter) {
  const ChapterPtr single = chapter(QStringLiteral("Single"), day(3, 2), day(3, 3));
  // A series id alone, no other member: nothing to ask either.
  const ChapterPtr lone =
      chapter(QStringLiteral("Lone"), day(3, 4), day(3, 5), {.seriesId = QStringLiteral("L")});
  for (const ChapterPtr& c : {single, lone}) {
    ChapterEditDialog* dialog = openEditor(c);
    ASSERT_TRUE(dialog);
    press(dialog, QStringLiteral("Delete"));
    // The delete has already run by now, and the flow is finished. A question would have held both
    // up.
    EXPECT_FALSE(question(dialog));
    EXPECT_TRUE(flow->isReady());
    EXPECT_FALSE(app.chapterById(c->id));
    EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Delete chapter"));
  }

  // One row for each answer to the question: the button to press, the ids that must be gone
  // afterwards, and the label of the undo step.
  struct Case {
    const char* answer;
    QStringList gone;
    const char* undo;
  };
  for (const Case& c : {Case{"This chapter", {"W1"}, "Delete chapter"},
                        Case{"Whole series", {"W1", "W2"}, "Delete chapter series"}}) {
    // The series is made afresh in each round, because the round before deleted part or all of it.
    // Two chapters with the same series id are what makes the dialog ask.
    const ChapterPtr first =
        chapter(QStringLiteral("W1"), day(3, 9), day(3, 9), {.seriesId = QStringLiteral("W")});
    chapter(QStringLiteral("W2"), day(3, 16), day(3, 16), {.seriesId = QStringLiteral("W")});
    ChapterEditDialog* dialog = openEditor(first);
    ASSERT_TRUE(dialog);
    press(dialog, QStringLiteral("Delete"));
    QDialog* asked = question(dialog);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->windowTitle(), QStringLiteral("Delete repeating chapter"));
    EXPECT_TRUE(labelTexts(asked).contains(
        QStringLiteral("This chapter repeats. Delete just this one, or the whole series?")));
    // Cancel answers the question alone. The editor stays open with the chapter in place, so
    // Delete can be pressed again below.
    press(asked, QStringLiteral("Cancel"));
    EXPECT_TRUE(dialog->isVisible()) << "Cancel keeps the editor";
    EXPECT_TRUE(app.chapterById(QStringLiteral("W1")));

    press(dialog, QStringLiteral("Delete"));
    press(question(dialog), QString::fromUtf8(c.answer));
    EXPECT_TRUE(flow->isReady());
    // Both ids are compared with the list: for "This chapter" W1 must be missing and W2 present,
    // for "Whole series" both must be missing.
    for (const QString& id : {QStringLiteral("W1"), QStringLiteral("W2")})
      EXPECT_EQ(!app.chapterById(id), c.gone.contains(id)) << c.answer << " " << id.toStdString();
    EXPECT_EQ(app.undo().undoLabel(), QString::fromUtf8(c.undo));
    // Clears what the round left, W2 after "This chapter", so the next series starts with no
    // leftover member. It comes after the undo label is checked, since this deletes a chapter as
    // well.
    for (const QString& id : {QStringLiteral("W1"), QStringLiteral("W2")})
      if (app.chapterById(id)) app.deleteChapter(id);
  }
}

TEST_F(ChapterEditDialogTest, ASharedChapterIsLeftByAMemberAndDeletedForEveryoneOnlyWhenAsked) {
  FakeShareSession shares;
  // The session is declared before the scope that points to it, so it is destroyed after it. The
  // scope must be on the host before an editor opens, as the dialogs look for it from there.
  CloudServicesScope cloud(&shares, nullptr);
  Scope<CloudServicesScope>::provide(host, &cloud);
  // The owner decides what the button does. The fake session's user is "me", so in share M, owned
  // by "ana", that user is a member, and in share O the owner.
  shares.shares[QStringLiteral("M")] = {.id = QStringLiteral("M"), .ownerUid = QStringLiteral("ana"), .kind = QStringLiteral("chapter")};
  shares.shares[QStringLiteral("O")] = {.id = QStringLiteral("O"), .ownerUid = QStringLiteral("me"), .kind = QStringLiteral("chapter")};

  const ChapterPtr theirs = chapter(QStringLiteral("Book tour"), day(3, 9), day(3, 13),
                                    {.sync = {.shareId = QStringLiteral("M")}});
  ChapterEditDialog* dialog = openEditor(theirs);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(visibleText(dialog->deleteButton()), QStringLiteral("Leave"));
  press(dialog, QStringLiteral("Leave"));
  // The share's id is recorded as left at once, with no dialog in between. Leaving takes away
  // one's own access, while deleting as the owner affects the others too.
  EXPECT_EQ(shares.left, QStringList{QStringLiteral("M")}) << "no question for a member";
  EXPECT_TRUE(flow->isReady());

  const ChapterPtr mine = chapter(QStringLiteral("Trip"), day(3, 9), day(3, 13),
                                  {.sync = {.shareId = QStringLiteral("O")}});
  dialog = openEditor(mine);
  ASSERT_TRUE(dialog);
  press(dialog, QStringLiteral("Delete"));
  QDialog* asked = question(dialog);
  ASSERT_TRUE(asked);
  EXPECT_TRUE(labelTexts(asked).contains(
      QStringLiteral("“Trip” is shared. Deleting it removes it for every member.")));
  press(asked, QStringLiteral("Cancel"));
  EXPECT_TRUE(dialog->isVisible());
  // Both sides are checked after Cancel: the share wasn't deleted, and the chapter is still in the
  // app.
  EXPECT_TRUE(shares.deleted.isEmpty());
  EXPECT_TRUE(app.chapterById(mine->id)) << "not removed unasked";

  press(dialog, QStringLiteral("Delete"));
  // This "Delete" is the one in the question. Searching the editor for it would press its own
  // button again.
  press(question(dialog), QStringLiteral("Delete"));
  EXPECT_EQ(shares.deleted, QStringList{QStringLiteral("O")});
  EXPECT_TRUE(flow->isReady());
}

TEST_F(ChapterEditDialogTest, AddingCollaboratorsSharesTheChapterAndItsRepeatFieldGoes) {
  const ChapterPtr trip = chapter(QStringLiteral("Trip"), day(3, 9), day(3, 13));
  ChapterEditDialog* dialog = openEditor(trip);
  ASSERT_TRUE(dialog);
  // No services have been provided on the host yet, so the section has nothing to share with and
  // shows no button.
  EXPECT_FALSE(buttonReading(dialog, QStringLiteral("Add collaborators"))) << "signed out";
  press(dialog, QStringLiteral("Cancel"));

  FakeShareSession shares;
  FakeChapterShares chapterShares(app);
  // The sharing fake goes in as the fourth argument, and without it the scope would offer a
  // session but no way to move a chapter into a share.
  CloudServicesScope cloud(&shares, nullptr, nullptr, &chapterShares);
  Scope<CloudServicesScope>::provide(host, &cloud);
  dialog = openEditor(trip);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(dialog->repeatField());
  press(dialog, QStringLiteral("Add collaborators"));
  QDialog* asked = question(dialog);
  ASSERT_TRUE(asked);
  const QStringList texts = labelTexts(asked);
  EXPECT_TRUE(texts.contains(QStringLiteral("Share “Trip”?"))) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral(
      "Moves this chapter into a shared space you own. People you invite see and can edit the "
      "chapter itself (name, note, dates); the tasks and goals each person puts in it stay their "
      "own.")));
  press(asked, QStringLiteral("Share"));
  // Sharing is followed by opening the member list, so the queue is run once more after the press
  // has settled.
  settle();
  EXPECT_EQ(chapterShares.shared, QStringList{QStringLiteral("Trip")});
  // The id comes from the fake, "share-" plus the chapter's id, which shows that the editor passes
  // on the result of the sharing call.
  EXPECT_EQ(shares.managed, QStringList{QStringLiteral("share-Trip")}) << "members managed next";
  EXPECT_TRUE(buttonReading(dialog, QStringLiteral("Shared — manage collaborators")));
  // Shared chapters have no repeat field. The field was there a moment ago, so the open dialog has
  // to drop it when the chapter becomes shared, without being reopened.
  EXPECT_FALSE(dialog->repeatField());
}

TEST_F(ChapterEditDialogTest, GoalChipsShowImpliedGoalsAndRemoveAtOnce) {
  make.canvas(QStringLiteral("c"));
  // House depends on Foundation, so adding House brings Foundation in as an implied goal. Garden
  // link is a goal of its own that points to Garden, to test which name and which id the chip
  // uses.
  make.goal(QStringLiteral("Foundation"), {.canvasId = QStringLiteral("c")});
  // Apart on the canvas, so the picker's cards do not overlap.
  make.goal(QStringLiteral("House"), {.canvasId = QStringLiteral("c"), .x = 300,
                                      .dependencyIds = {QStringLiteral("Foundation")}});
  make.goal(QStringLiteral("Garden"), {.canvasId = QStringLiteral("c")});
  make.goal(QStringLiteral("Garden link"),
            {.canvasId = QStringLiteral("c"), .linkTargetId = QStringLiteral("Garden")});
  const ChapterPtr build = chapter(QStringLiteral("Build"), day(3, 9), day(3, 13));
  app.addGoalToChapter(build, QStringLiteral("House"));
  app.addGoalToChapter(build, QStringLiteral("Garden link"));
  // Written to the list directly, because no goal has this id. It stands for a goal that is gone
  // while the chapter still lists it, and the editor must skip it without failing.
  build->goalIds << QStringLiteral("gone");
  // The chip checks below mean something only if the app itself has worked out the implied goal,
  // so this is settled before the dialog opens.
  ASSERT_TRUE(build->impliedGoalIds.contains(QStringLiteral("Foundation")));

  ChapterEditDialog* dialog = openEditor(build);
  ASSERT_TRUE(dialog);
  QStringList labels;
  // The turned arrow and the tooltip mark an implied goal. They must be on Foundation and on no
  // other chip.
  for (Chip* chip : goalChips(dialog)) {
    labels << chip->label();
    const bool implied = chip->label() == QStringLiteral("Foundation");
    EXPECT_EQ(chip->look().leading == Glyph::turnRight, implied) << chip->label().toStdString();
    EXPECT_EQ(chip->toolTip(),
              implied ? QStringLiteral("Included with a goal that depends on it") : QString());
  }
  // In list order, a link by its target's name, a dead id left out.
  EXPECT_EQ(labels, (QStringList{QStringLiteral("House"), QStringLiteral("Foundation"),
                                 QStringLiteral("Garden")}));
  Chip* add = dialog->goalsBox()->findChild<Chip*>(QStringLiteral("addChapterGoal"));
  ASSERT_TRUE(add);
  EXPECT_EQ(add->label(), QStringLiteral("Add goal"));
  EXPECT_EQ(add->look().leading, Glyph::plus);

  // Removing House takes Foundation, which only House needed, along.
  Chip* house = goalChips(dialog).front();
  // A click in deleteRect removes the goal, while one elsewhere on the chip opens it, so the point
  // is taken from the chip itself.
  QTest::mouseClick(house, Qt::LeftButton, {}, house->deleteRect().center());
  settle();
  labels.clear();
  for (Chip* chip : goalChips(dialog)) labels << chip->label();
  EXPECT_EQ(labels, QStringList{QStringLiteral("Garden")});
  // The removal is already in the undo history while the editor is still open, so Cancel would not
  // take it back.
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Remove goal from chapter"));
  EXPECT_TRUE(dialog->isVisible()) << "goal changes need no Save";

  // A press on a chip opens the goal's page after the editor has closed.
  Chip* garden = goalChips(dialog).front();
  QStringList opened;
  EditorIntentsCleared editors{root.get()};
  // The check runs inside the signal, the one moment that shows the order of events. The QPointer
  // turns null if the dialog has been deleted by then, which counts as closed just as being hidden
  // does.
  QObject::connect(&editors.intents(), &EditorIntents::goalPageRequested,
                   [&, editor = QPointer<ChapterEditDialog>(dialog)](QWidget*, const QString& id) {
                     EXPECT_FALSE(editor && editor->isVisible()) << "the editor closes first";
                     opened << id;
                   });
  // The point must miss the chip's deleteRect, or the goal would be removed instead of opened.
  QTest::mouseClick(garden, Qt::LeftButton, {}, QPoint(12, garden->height() / 2));
  settle();
  // The chip reads "Garden", but the id passed on is the link's own, the one the chapter lists.
  EXPECT_EQ(opened, QStringList{QStringLiteral("Garden link")});

  // "Add goal" picks on the project's canvas and files the goal at once.
  dialog = openEditor(build);
  ASSERT_TRUE(dialog);
  add = dialog->goalsBox()->findChild<Chip*>(QStringLiteral("addChapterGoal"));
  QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
  settle();
  // Found by its window title, so that the editor or another open dialog isn't taken for it.
  QDialog* picker = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w);
        d && d->isVisible() && d->windowTitle() == QStringLiteral("Add goal to chapter"))
      picker = d;
  ASSERT_TRUE(picker);
  auto* preview = picker->findChild<CanvasPreview*>();
  ASSERT_TRUE(preview);
  // Grabbing paints the preview off screen, so the cards have been laid out before their places
  // are asked for.
  preview->grab();
  const std::optional<QRectF> card = preview->cardRect(QStringLiteral("House"));
  ASSERT_TRUE(card);
  // A card is painted and not a widget, so the click goes to the preview at the card's centre.
  // This needs House to stand clear of the other goals, hence its x of 300.
  QTest::mouseClick(preview, Qt::LeftButton, {}, card->center().toPoint());
  settle();
  labels.clear();
  for (Chip* chip : goalChips(dialog)) labels << chip->label();
  // House was removed before, so it now joins at the end, behind Garden. Foundation comes back
  // with it and again follows the goal that needs it.
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Garden"), QStringLiteral("House"),
                                 QStringLiteral("Foundation")}));
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Add goal to chapter"));
}

TEST_F(ChapterEditDialogTest, TheTasksSectionTicksRemovesAndOpensTasks) {
  const ChapterPtr trip = chapter(QStringLiteral("Trip"), day(3, 9), day(3, 13));
  const auto pack = make.task(QStringLiteral("Pack"), {.chapterId = trip->id});
  make.task(QStringLiteral("Book hotel"), {.chapterId = trip->id});
  ChapterEditDialog* dialog = openEditor(trip);
  ASSERT_TRUE(dialog);
  // Looks the row up by task id on each call, since a change may rebuild the section and leave an
  // older pointer dangling. Null means the task isn't listed.
  const auto row = [&](const QString& id) {
    return dialog->tasksBox()->findChild<QWidget*>(QStringLiteral("chapterTask-") + id);
  };
  ASSERT_TRUE(row(QStringLiteral("Pack")));
  ASSERT_TRUE(row(QStringLiteral("Book hotel")));

  QTest::mouseClick(row(QStringLiteral("Pack"))->findChild<QToolButton*>(QStringLiteral("chapterTaskTick")),
                    Qt::LeftButton);
  settle();
  EXPECT_TRUE(pack->isCompleted);
  // Ticking completes a task but keeps it in the chapter, so its row stays and its name is struck
  // through.
  ASSERT_TRUE(row(QStringLiteral("Pack")));
  EXPECT_TRUE(row(QStringLiteral("Pack"))
                  ->findChild<QLabel*>(QStringLiteral("chapterTaskName"))
                  ->font()
                  .strikeOut());

  QToolButton* remove =
      row(QStringLiteral("Book hotel"))->findChild<QToolButton*>(QStringLiteral("removeFromChapter"));
  EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove from chapter"));
  QTest::mouseClick(remove, Qt::LeftButton);
  settle();
  EXPECT_FALSE(row(QStringLiteral("Book hotel")));
  // The task still exists and has just lost its chapter. If it had been deleted, there would be no
  // task here to read.
  EXPECT_FALSE(app.taskById(QStringLiteral("Book hotel"))->chapterId);

  // A tap on the row opens the task; the outlined box a new one in the chapter.
  QWidget* packRow = row(QStringLiteral("Pack"));
  // The middle of the row, to hit neither the tick nor the remove button, which act on the task
  // instead of opening it.
  QTest::mouseClick(packRow, Qt::LeftButton, {}, QPoint(packRow->width() / 2, packRow->height() / 2));
  settle();
  auto* task = qobject_cast<TaskEditDialog*>(question(dialog));
  ASSERT_TRUE(task);
  EXPECT_EQ(task->task(), pack);
  // Closed before the next step, because question() returns the first other dialog it finds and
  // could mistake this one for the new task's.
  task->reject();
  settle();
  QWidget* add = dialog->tasksBox()->findChild<QWidget*>(QStringLiteral("addChapterTask"));
  ASSERT_TRUE(add);
  QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
  settle();
  auto* fresh = qobject_cast<NewTaskDialog*>(question(dialog));
  ASSERT_TRUE(fresh);
  QLineEdit* name = fresh->nameField();
  name->setFocus();
  QTest::keyClicks(name, QStringLiteral("Buy sunscreen"));
  press(fresh, QStringLiteral("Add"));
  // The new task got its id from the app, so it is found by name among the chapter's tasks. Being
  // in that list also proves that the dialog passed the chapter on.
  std::shared_ptr<Task> bought;
  for (const auto& t : app.tasksForChapter(*trip))
    if (t->name == QStringLiteral("Buy sunscreen")) bought = t;
  ASSERT_TRUE(bought);
  EXPECT_TRUE(row(bought->id)) << "the section follows the change";
}

// Every way into the editor from the month view, with real clicks.
class ChapterEntryPointsTest : public ChapterEditDialogTest {
 public:
  // Switches to the month view and paints it, so its cells and bands have their places before a
  // test clicks on them. A function that returns a value can't use ASSERT, so a failure is
  // recorded here and the callers assert the pointer.
  MonthView* openMonth() {
    openPlanMode(QStringLiteral("Month"));
    auto* month = root->findChild<MonthView*>();
    EXPECT_TRUE(month && month->isVisible());
    settle();
    root->paintNow();
    return month;
  }
  // The editor the gesture opened; closed again with Cancel after `check`.
  void expectEditor(const std::function<void(ChapterEditDialog*)>& check) {
    settle();
    auto* dialog = qobject_cast<ChapterEditDialog*>(shownDialog<QDialog>());
    ASSERT_TRUE(dialog);
    check(dialog);
    press(dialog, QStringLiteral("Cancel"));
  }
};

TEST_F(ChapterEntryPointsTest, DayNumbersOpenANewChapterAndBandsOpenTheirChapter) {
  const ChapterPtr trip = app.addChapter(QStringLiteral("Trip"), day(3, 16), day(3, 18));
  MonthView* month = openMonth();
  ASSERT_TRUE(month);

  MonthDayCell* twelfth = month->cellOf(day(3, 12));
  // Aimed at the number itself, as that is the part of the cell that opens a new chapter.
  QTest::mouseClick(twelfth, Qt::LeftButton, {}, twelfth->dayNumberRect().center().toPoint());
  expectEditor([](ChapterEditDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("New chapter"));
    EXPECT_EQ(d->start(), day(3, 12));
    EXPECT_EQ(d->end(), day(3, 12));
    EXPECT_EQ(d->lengthLabel()->text(), QStringLiteral("1d"));
  });

  // From the 12th back to the 9th.
  MonthDayCell* ninth = month->cellOf(day(3, 9));
  const QPoint number = twelfth->dayNumberRect().center().toPoint();
  // Mouse events go to the widget that was pressed, even when the pointer is over another. The
  // centre of the 9th is therefore turned into the month's coordinates and then into those of the
  // 12th, where it lies outside the cell.
  const QPoint target = twelfth->mapFrom(month, ninth->mapTo(month, ninth->rect().center()));
  QTest::mousePress(twelfth, Qt::LeftButton, {}, number);
  // A first move of three times the drag distance makes this a drag and not a click. The second
  // move then goes to the day where it ends.
  QTest::mouseMove(twelfth, number + QPoint(0, 3 * QApplication::startDragDistance()));
  QTest::mouseMove(twelfth, target);
  QTest::mouseRelease(twelfth, Qt::LeftButton, {}, target);
  expectEditor([](ChapterEditDialog* d) {
    // Dragged backwards, the gesture gives the later day first. The dialog puts them in order, and
    // the 9th to the 12th make four days.
    EXPECT_EQ(d->start(), day(3, 9));
    EXPECT_EQ(d->end(), day(3, 12));
    EXPECT_EQ(d->lengthLabel()->text(), QStringLiteral("4d"));
  });

  // The month rebuilds its bands after every change; found afresh each time.
  const auto band = [&]() -> MonthBand* {
    for (MonthWeekRow* week : month->weeks())
      for (MonthBand* b : week->bands())
        if (b->chapter()->id == trip->id && b->isVisible()) return b;
    return nullptr;
  };
  // Asserted before the click, because the lookup returns null when no visible band belongs to the
  // chapter.
  ASSERT_TRUE(band());
  QTest::mouseClick(band(), Qt::LeftButton, {}, band()->rect().center());
  expectEditor([&](ChapterEditDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit chapter"));
    EXPECT_EQ(d->chapter(), trip);
  });

  // The editor has just closed, so the view is painted again before the band is looked up for the
  // menu.
  root->paintNow();
  ASSERT_TRUE(band());
  QMenu* menu = rightClickMenu(*root, band(), band()->rect().center());
  ASSERT_TRUE(menu);
  // value(0) gives an empty text for a menu without rows, so that case fails the comparison
  // instead of crashing.
  EXPECT_EQ(menuRowTexts(menu).value(0), QStringLiteral("Edit…"));
  chooseRow(menu, QStringLiteral("Edit…"));
  expectEditor([&](ChapterEditDialog* d) { EXPECT_EQ(d->chapter(), trip); });
}

TEST_F(ChapterEntryPointsTest, TheBoardsBandAndTheTasksPanelsSeparatorOpenTheirChapter) {
  const ChapterPtr week = app.addChapter(QStringLiteral("Launch week"), day(3, 9), day(3, 13));
  make.task(QStringLiteral("Loose end"), {.chapterId = week->id});

  openPlanMode(QStringLiteral("Board"));
  settle();
  root->paintNow();
  StripBand* band = nullptr;
  // Matched by chapter id and visibility, since hidden bands may still be among the root's
  // children.
  for (StripBand* b : root->findChildren<StripBand*>())
    if (b->isVisible() && b->chapter()->id == week->id) band = b;
  ASSERT_TRUE(band);
  QTest::mouseClick(band, Qt::LeftButton, {}, band->rect().center());
  expectEditor([&](ChapterEditDialog* d) { EXPECT_EQ(d->chapter(), week); });

  QTest::mouseClick(segment(QStringLiteral("Agenda")), Qt::LeftButton);
  settle();
  root->paintNow();
  ChapterSeparator* separator = nullptr;
  // Any visible separator will do, as this test has one chapter.
  for (ChapterSeparator* s : root->findChildren<ChapterSeparator*>())
    if (s->isVisible()) separator = s;
  ASSERT_TRUE(separator);
  // Beside the label the line takes no tap.
  QTest::mouseClick(separator, Qt::LeftButton, {}, QPoint(2, separator->height() / 2));
  settle();
  EXPECT_FALSE(qobject_cast<ChapterEditDialog*>(shownDialog<QDialog>()));
  // The same separator opens the editor when the label itself is hit, so the failed tap before was
  // down to its place.
  QTest::mouseClick(separator, Qt::LeftButton, {}, separator->labelRect().center());
  expectEditor([&](ChapterEditDialog* d) { EXPECT_EQ(d->chapter(), week); });
}

// Saves images for people to look at and compares none of them. The chapter is filled so that the
// sections have something to show: a note, a label, a goal with an implied one, a finished and an
// open task, and a share owned by the user.
TEST_F(ChapterEditDialogTest, Pictures) {
  make.canvas(QStringLiteral("c"));
  make.goal(QStringLiteral("Foundation"), {.canvasId = QStringLiteral("c")});
  make.goal(QStringLiteral("House"),
            {.canvasId = QStringLiteral("c"), .dependencyIds = {QStringLiteral("Foundation")}});
  make.tag(QStringLiteral("Travel"), TagKind::Label);
  const ChapterPtr trip = chapter(QStringLiteral("Road trip"), day(3, 9), day(3, 13),
                                  {.note = QStringLiteral("Coast road, two nights in Porto."),
                                   .labelIds = {QStringLiteral("Travel")},
                                   .sync = {.shareId = QStringLiteral("O")}});
  app.addGoalToChapter(trip, QStringLiteral("House"));
  const auto pack = make.task(QStringLiteral("Pack the tent"), {.chapterId = trip->id});
  pack->isCompleted = true;
  make.task(QStringLiteral("Book the ferry"), {.chapterId = trip->id});
  FakeShareSession shares;
  shares.shares[QStringLiteral("O")] = {.id = QStringLiteral("O"), .ownerUid = QStringLiteral("me"), .kind = QStringLiteral("chapter")};
  FakeChapterShares chapterShares(app);
  CloudServicesScope cloud(&shares, nullptr, nullptr, &chapterShares);
  Scope<CloudServicesScope>::provide(host, &cloud);
  for (const bool dark : {false, true}) {
    // The theme is set before the dialogs of this round are opened, so they are built with its
    // colours. The result is held in a variable to the end of the round but not read.
    [[maybe_unused]] auto mode =
        root->settings().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    settle();
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    ChapterEditDialog* dialog = openNew(day(3, 12), day(3, 9));
    ASSERT_TRUE(dialog);
    saveSnapshot(dialog->grab().toImage(), QStringLiteral("chapter-editor-new-") + theme);
    press(dialog, QStringLiteral("Cancel"));
    dialog = openEditor(trip);
    ASSERT_TRUE(dialog);
    saveSnapshot(dialog->grab().toImage(), QStringLiteral("chapter-editor-") + theme);
    // The content widget is grabbed by itself as well, which renders it at its full size even
    // where the dialog's window would cut it off.
    saveSnapshot(dialog->findChild<QWidget*>(QStringLiteral("chapterEditContent"))->grab().toImage(),
                 QStringLiteral("chapter-editor-content-") + theme);
    press(dialog, QStringLiteral("Cancel"));
  }
}

}  // namespace
}  // namespace lumenfold::test
