// The journal's note fields by keys and clicks: quiet writes, the delayed
// and the immediate database writes, markdown on and off.
#include "pages/reflection/journal_note_fields.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include "pages/reflection/journal_harness.h"
#include "state/base/mutation_tracker.h"
#include "state/persistence_coordinator.h"
#include "widgets/markdown/markdown_checkbox.h"

namespace lumenfold::test {
namespace {

class JournalNoteFieldsTest : public JournalHarness {
 protected:
  JournalNoteFieldsTest() {
    app.persistence().setOpener(
        [writes = writes]() -> QCoro::Task<std::unique_ptr<RecordDatabase>> {
          co_return std::make_unique<CountingDatabase>(writes);
        });
    [[maybe_unused]] auto loading = app.persistence().load();
    settle();
  }

  void type(QWidget* target, const QString& text) {
    for (QChar c : text) QTest::keyClick(target, c.toLatin1());
  }
  // Shows the journal, lets the seeded records' own save pass and counts
  // from there.
  void showCounting() {
    show();
    waitForSave();
    *writes = 0;
  }
  // The tracker's save, due 600 ms after the last change, made now when one
  // waits.
  void waitForSave() {
    if (app.tracker().savePending()) {
      ASSERT_TRUE(fireTimer(app.tracker(), QStringLiteral("saveTimer"),
                            std::chrono::milliseconds(600)));
    }
    settle();
  }
  QStringList undoLabels() const {
    QStringList out;
    for (const auto& entry : app.undo().undoStack()) out << entry.label;
    return out;
  }

  std::shared_ptr<int> writes = std::make_shared<int>(0);
};

TEST_F(JournalNoteFieldsTest, TypingStampsEachKeyQuietlyAndWritesOnceAfterTheDelay) {
  const auto standup = event(QStringLiteral("Standup"), 10, 9, QStringLiteral("Hi"));
  showCounting();
  auto* note = field<JournalNoteField>(standup->id);
  ASSERT_TRUE(note);
  ASSERT_TRUE(note->editor()) << "markdown off: the field itself";
  const int edits = standup->editCount;
  QSignalSpy bus(&app.itemsBus(), &ChangeBus::changed);
  click(note->editor());
  QTest::keyClick(note->editor(), Qt::Key_End, Qt::ControlModifier);
  type(note->editor(), QStringLiteral("abc"));
  EXPECT_EQ(standup->editCount, edits + 3);
  EXPECT_EQ(standup->notes, QStringLiteral("Hiabc"));
  EXPECT_TRUE(standup->dirty);
  EXPECT_TRUE(undoLabels().isEmpty()) << "no undo entry";
  EXPECT_EQ(bus.count(), 0) << "no change notification";
  EXPECT_EQ(*writes, 0) << "not before 600 ms";
  waitForSave();
  EXPECT_EQ(*writes, 1);

  // Leaving the field writes at once.
  type(note->editor(), QStringLiteral("d"));
  clickText(QStringLiteral("Standup · 9:00 AM"));
  EXPECT_FALSE(note->editor()->hasFocus());
  EXPECT_EQ(*writes, 2) << "focus loss saves now";
  EXPECT_EQ(standup->notes, QStringLiteral("Hiabcd"));
}

TEST_F(JournalNoteFieldsTest, AFocusedFieldKeepsItsTextUntilFocusLeavesAndTheListRebuilds) {
  const auto standup = event(QStringLiteral("Standup"), 10, 9, QStringLiteral("Hi"));
  chapter(QStringLiteral("Elsewhere"), 20, 21);
  chapter(QStringLiteral("Later"), 22, 23);
  show();
  auto* note = field<JournalNoteField>(standup->id);
  click(note->editor());
  QTest::keyClick(note->editor(), Qt::Key_End, Qt::ControlModifier);
  type(note->editor(), QStringLiteral("!"));
  // A merge changes the note while the field is being written in.
  standup->notes = QStringLiteral("From elsewhere");
  app.deleteChapter(QStringLiteral("Elsewhere"));
  settle();
  EXPECT_EQ(note->editor()->toPlainText(), QStringLiteral("Hi!"));

  clickText(QStringLiteral("Standup · 9:00 AM"));
  app.deleteChapter(QStringLiteral("Later"));
  settle();
  EXPECT_EQ(field<JournalNoteField>(standup->id)->editor()->toPlainText(),
            QStringLiteral("From elsewhere"));
}

TEST_F(JournalNoteFieldsTest, MarkdownOpensTheEditorOnAClickAndWritesWhenItCloses) {
  setting(settings.setMarkdownNotesEnabled(true));
  const auto walk = event(QStringLiteral("Walk"), 10, 9, QStringLiteral("- [ ] shoes\n- [ ] hat"));
  const auto nap = event(QStringLiteral("Nap"), 10, 14, QStringLiteral("  \n "));
  showCounting();

  // White space reads as no note; the stored text keeps it.
  auto* napNote = field<JournalNoteField>(nap->id);
  ASSERT_TRUE(napNote);
  EXPECT_FALSE(napNote->editor());
  EXPECT_TRUE(napNote->findChild<QWidget*>(QStringLiteral("notePlaceholder")));
  EXPECT_TRUE(texts().contains(QStringLiteral("Add a note…")));
  EXPECT_EQ(nap->notes, QStringLiteral("  \n "));

  // A tick in the read view writes at once and does not open the editor.
  auto* walkNote = field<JournalNoteField>(walk->id);
  const auto boxes = walkNote->findChildren<MarkdownCheckbox*>();
  ASSERT_EQ(boxes.size(), 2);
  click(boxes[1]);
  EXPECT_EQ(walk->notes, QStringLiteral("- [ ] shoes\n- [x] hat"));
  EXPECT_FALSE(walkNote->editing());
  EXPECT_EQ(*writes, 1);
  EXPECT_TRUE(undoLabels().isEmpty());

  // A click on the text opens the editor with the caret in it.
  QWidget* reading = walkNote->findChild<QWidget*>(QStringLiteral("noteReading"));
  ASSERT_TRUE(reading);
  click(reading, {reading->width() - 4, reading->height() / 2});
  ASSERT_TRUE(walkNote->editing());
  ASSERT_TRUE(walkNote->editor());
  EXPECT_TRUE(walkNote->editor()->hasFocus());
  QTest::keyClick(walkNote->editor(), Qt::Key_End, Qt::ControlModifier);
  type(walkNote->editor(), QStringLiteral("!"));
  EXPECT_EQ(walk->notes, QStringLiteral("- [ ] shoes\n- [x] hat!"));

  // A click outside closes it and writes now.
  clickText(QStringLiteral("Nap · 2:00 PM"));
  EXPECT_FALSE(walkNote->editing());
  EXPECT_FALSE(walkNote->editor());
  EXPECT_EQ(*writes, 2);

  // Turned off, the same note is a plain field showing its white space.
  setting(settings.setMarkdownNotesEnabled(false));
  ASSERT_TRUE(napNote->editor());
  EXPECT_EQ(napNote->editor()->toPlainText(), QStringLiteral("  \n "));
}

TEST_F(JournalNoteFieldsTest, AViewOnlyRecordShowsNoHintAndTakesNoEdits) {
  app.setShareEditResolver([](const QString& id) { return id != QStringLiteral("viewer"); });
  const auto shared = event(QStringLiteral("Shared"), 10, 9);
  shared->shareId = QStringLiteral("viewer");
  const auto sharedNoted = event(QStringLiteral("Told"), 10, 11, QStringLiteral("- [ ] item"));
  sharedNoted->shareId = QStringLiteral("viewer");
  show();

  auto* plain = field<JournalNoteField>(shared->id);
  ASSERT_TRUE(plain && plain->editor());
  EXPECT_TRUE(plain->editor()->isReadOnly());
  EXPECT_TRUE(plain->editor()->placeholderText().isEmpty());
  click(plain->editor());
  type(plain->editor(), QStringLiteral("x"));
  EXPECT_TRUE(shared->notes.isEmpty());

  setting(settings.setMarkdownNotesEnabled(true));
  EXPECT_FALSE(plain->findChild<QWidget*>(QStringLiteral("notePlaceholder"))) << "nothing at all";
  EXPECT_FALSE(texts().contains(QStringLiteral("Add a note…")));
  auto* told = field<JournalNoteField>(sharedNoted->id);
  const auto boxes = told->findChildren<MarkdownCheckbox*>();
  ASSERT_EQ(boxes.size(), 1);
  click(boxes[0]);
  click(told->findChild<QWidget*>(QStringLiteral("noteReading")));
  EXPECT_FALSE(told->editing());
  EXPECT_EQ(sharedNoted->notes, QStringLiteral("- [ ] item"));
}

// The fault: a field that held its record object kept writing into it after
// an undo or a merge had put another object in the store, or after the
// record was gone. The journal does not rebuild on goal changes, so the
// goal's field is the one that met it.
TEST_F(JournalNoteFieldsTest, AGoalFieldWritesTheLiveGoalAndNothingOnceItIsGone) {
  make.canvas(QStringLiteral("c"));
  const auto goal = make.goal(QStringLiteral("g"), {.canvasId = QStringLiteral("c"),
                                                    .name = QStringLiteral("Ship"),
                                                    .description = QStringLiteral("v1")});
  chapter(QStringLiteral("Spring"), 8, 12, {QStringLiteral("g")})->note = QStringLiteral("Base");
  showCounting();
  clickNamed(QStringLiteral("journalLink"));
  clickNamed(QStringLiteral("tocChapter-Spring"));
  auto* description = field<GoalDescriptionField>(goal->id);
  ASSERT_TRUE(description && description->editor());

  // Another object under the same id, as a reload hands the store.
  app.goalStore().hardRemove(*goal);
  auto fresh = std::make_shared<Goal>(Goal::Args{.id = QStringLiteral("g"),
                                                 .canvasId = QStringLiteral("c"),
                                                 .name = QStringLiteral("Ship"),
                                                 .description = QStringLiteral("v1")});
  app.goalStore().add(fresh);
  click(description->editor());
  QTest::keyClick(description->editor(), Qt::Key_End, Qt::ControlModifier);
  type(description->editor(), QStringLiteral(" "));
  EXPECT_EQ(fresh->description, QStringLiteral("v1 ")) << "stored as typed, untrimmed";
  EXPECT_EQ(goal->description, QStringLiteral("v1")) << "the stale object is left alone";
  EXPECT_TRUE(undoLabels().isEmpty());
  waitForSave();
  EXPECT_EQ(*writes, 1);
  *writes = 0;

  // Deleted: typing changes nothing and nothing is written.
  app.goalStore().softDelete(*fresh);
  [[maybe_unused]] auto flushing = app.save();
  settle();
  const int written = *writes;
  const int edits = fresh->editCount;
  type(description->editor(), QStringLiteral("x"));
  clickText(QStringLiteral("Goal · Ship"));
  waitForSave();
  EXPECT_EQ(fresh->description, QStringLiteral("v1 "));
  EXPECT_EQ(fresh->editCount, edits);
  EXPECT_EQ(*writes, written);
}

}  // namespace
}  // namespace lumenfold::test
