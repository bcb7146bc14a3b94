// The Tags block and the tag dialogs, driven as a user would, in the
// production root.
#include "widgets/tags/tag_fields.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/tag.h"
#include "models/task.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/modal.h"
#include "widgets/snapshot.h"
#include "widgets/tags/import_tags_dialog.h"
#include "widgets/tags/tag_dialogs.h"

namespace lumenfold::test {
namespace {

using TaskPtr = std::shared_ptr<Task>;

// Fixture for the Tags block. show() puts a new block on the screen and points host and block at
// it, so anything taken from an earlier block no longer describes the one under test. Tests fetch
// the chips again after a change instead of keeping pointers to them.
class TagFieldsTest : public AgendaHarness {
 protected:
  // Recording is on before a test makes its records, so tests read an undo label only right after
  // the edit it belongs to.
  TagFieldsTest() { app.undo().enable(); }

  // The block alone on the screen, write-through on `record` or pending.
  void show(TagFieldsOptions options) {
    host = new QWidget;
    auto* column = new QVBoxLayout(host);
    block = new TagFields(std::move(options));
    column->addWidget(block);
    column->addStretch(1);
    root->resize(480, 520);
    root->setScreen(host);
    root->show();
    root->activateWindow();
    // Focus checks and key clicks need an active window. A failed ASSERT in a helper leaves only
    // the helper, so the test body would still go on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    settle();
  }
  // Builds options without a record: the block works on a pending choice and tells its owner
  // through the two callbacks, which store what they receive in reportedMode and reportedLabels.
  TagFieldsOptions pending(std::optional<QString> mode, QStringList labels) {
    return {.pendingModeId = std::move(mode),
            .pendingLabelIds = std::move(labels),
            .onModeChanged = [this](const std::optional<QString>& id) { reportedMode = id; },
            .onLabelsChanged = [this](const QStringList& ids) { reportedLabels = ids; }};
  }
  static void settle() {
    // Handling one queued call may queue another; three rounds let such short chains finish before
    // the test looks.
    for (int i = 0; i < 3; ++i) runQueued();
  }

  QStringList chipTexts(const QList<Chip*>& chips) const {
    QStringList out;
    // A star marks a selected chip, so one string such as "B ×2*" checks name, count and state
    // together.
    for (Chip* c : chips) out << c->label() + (c->selected() ? QStringLiteral("*") : QString());
    return out;
  }
  QStringList dropRows() const {
    QStringList out;
    // A missing or hidden drop-down gives an empty list, so a test checks for a closed one in the
    // same way as for its rows.
    if (block->dropDown() && block->dropDown()->isVisible())
      for (const TagDropDownRow& r : block->dropDown()->rows())
        out << r.text + (r.trailing.isEmpty() ? QString() : QStringLiteral(" ") + r.trailing);
    return out;
  }
  void clickDelete(Chip* chip) {
    // Aims at the delete area inside the chip. A press elsewhere on a label chip does the opposite
    // and adds one more.
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->deleteRect().center());
    settle();
  }
  void type(const QString& text) {
    // The click gives the field the focus first. Text already there is kept, so a test that types
    // twice without confirming has to clear the field in between.
    QTest::mouseClick(block->searchField(), Qt::LeftButton);
    QTest::keyClicks(block->searchField(), text);
    settle();
  }

  ModelRecords make{app};
  QWidget* host = nullptr;
  TagFields* block = nullptr;
  // Two levels: the outer optional is empty until the callback runs, the inner one is empty when
  // the mode was cleared.
  std::optional<std::optional<QString>> reportedMode;
  std::optional<QStringList> reportedLabels;
};

// Runs the same steps on a record and on pending ids, since both forms must count alike. The count
// is simply how often an id is repeated: A, A, B reads as A ×2 and B.
TEST_F(TagFieldsTest, LabelCountsShowAndRemoveOneAtATimeInBothForms) {
  make.tag("A");
  make.tag("B");
  for (const bool writeThrough : {true, false}) {
    SCOPED_TRACE(writeThrough ? "write-through" : "pending");
    // Each form gets a task of its own, so the second pass starts without the edits of the first.
    TaskPtr task = make.task(writeThrough ? "t1" : "t2");
    task->labelIds = {"A", "A", "B"};
    show(writeThrough ? TagFieldsOptions{.record = task} : pending({}, {"A", "A", "B"}));
    EXPECT_EQ(chipTexts(block->labelChips()), (QStringList{"A ×2*", "B*"}));
    // The tip depends on the count: with two uses a delete takes one away, with a single use it
    // takes the label off.
    EXPECT_EQ(block->labelChips()[0]->look().deleteTip, QStringLiteral("Remove one"));
    EXPECT_EQ(block->labelChips()[1]->look().deleteTip, QStringLiteral("Remove"));
    clickDelete(block->labelChips()[0]);
    // The record is changed in place, while the pending form leaves only the callback's report to
    // read. One A goes and the other stays.
    EXPECT_EQ(writeThrough ? task->labelIds : *reportedLabels, (QStringList{"A", "B"}));
    EXPECT_EQ(chipTexts(block->labelChips()), (QStringList{"A*", "B*"}));
    // Pressing a chip adds one more.
    QTest::mouseClick(block->labelChips()[1], Qt::LeftButton, {}, QPoint(8, 8));
    settle();
    // The ids now hold B twice, still shown as one chip in second place.
    EXPECT_EQ(chipTexts(block->labelChips()), (QStringList{"A*", "B ×2*"}));
  }
}

TEST_F(TagFieldsTest, TheSearchFieldAddsTheFirstMatchOrCreatesTheLabel) {
  make.tag("Work");
  make.tag("Homework");
  make.tag("focus");
  TaskPtr task = make.task("t");
  show({.record = task});

  // Both names contain "wo" when case is ignored. Work is listed first, so it is the one Return
  // has to take.
  type(QStringLiteral("wo"));
  EXPECT_EQ(dropRows(), (QStringList{"Work", "Homework", "Create \"wo\""}));
  QTest::keyClick(block->searchField(), Qt::Key_Return);
  settle();
  EXPECT_EQ(task->labelIds, QStringList{"Work"});
  EXPECT_TRUE(block->searchField()->text().isEmpty());
  EXPECT_TRUE(block->searchField()->hasFocus()) << "ready for the next label";
  // Still three labels: Return used the match and did not create one named "wo".
  EXPECT_EQ(app.tagsOfKind(TagKind::Label).size(), 3u);

  // The outer spaces and the capital F must not matter for the match, otherwise a second label of
  // the same name could be offered.
  type(QStringLiteral(" Focus "));
  EXPECT_EQ(dropRows(), QStringList{"focus"}) << "an exact match offers no Create row";
  // type() adds to what the field holds, so the old text has to go first.
  block->searchField()->clear();
  type(QStringLiteral("Focus area"));
  EXPECT_EQ(dropRows(), QStringList{"Create \"Focus area\""});
  // A click in the drop-down keeps the focus in the field.
  TagDropDown* drop = block->dropDown();
  const QPoint at = drop->visibleRowRect(0).center();
  // The click goes to the child widget under the point, with the point translated into that
  // child's coordinates, as a real press would arrive.
  QWidget* row = drop->childAt(at);
  ASSERT_TRUE(row);
  QTest::mouseClick(row, Qt::LeftButton, {}, row->mapFrom(drop, at));
  settle();
  EXPECT_TRUE(block->searchField()->hasFocus());
  // The last entry of the list is taken to be the label just made; its id then has to follow Work
  // on the task.
  const auto created = app.tagsOfKind(TagKind::Label).back();
  EXPECT_EQ(created->name, QStringLiteral("Focus area"));
  EXPECT_FALSE(created->colorValue);
  EXPECT_EQ(task->labelIds, (QStringList{"Work", created->id}));
  // The new label and its use are one step.
  EXPECT_EQ(app.undo().undo(), QStringLiteral("New label"));
  settle();
  EXPECT_EQ(task->labelIds, QStringList{"Work"});
  // One undo took back the label as well as its use, from four labels to three.
  EXPECT_EQ(app.tagsOfKind(TagKind::Label).size(), 3u);
}

TEST_F(TagFieldsTest, WithoutLabelsTheDropDownSaysHowToMakeOne) {
  show(pending({}, {}));
  // An empty text types nothing; the click alone has to open the drop-down.
  type(QString());
  EXPECT_EQ(dropRows(), QStringList{"No labels yet — type a name to create one"});
  // Losing the focus must close the list, which dropRows() reports as empty.
  block->searchField()->clearFocus();
  settle();
  EXPECT_TRUE(dropRows().isEmpty());
}

TEST_F(TagFieldsTest, ModeChipsSetAndClearTheModeAndIgnoreADeadOne) {
  make.tag("Deep", TagKind::Mode);
  make.tag("Light", TagKind::Mode);
  TaskPtr task = make.task("t");
  // No tag has this id, so neither chip may show as selected, and the next press has to replace
  // it.
  task->modeId = QStringLiteral("gone");
  show({.record = task, .showLabels = false});
  EXPECT_EQ(chipTexts(block->modeChips()), (QStringList{"Deep", "Light"}));
  EXPECT_EQ(block->newModeChip()->label(), QStringLiteral("New mode"));
  // With labels switched off there is no search field, and the accessor gives null.
  EXPECT_FALSE(block->searchField());

  QTest::mouseClick(block->modeChips()[1], Qt::LeftButton);
  settle();
  EXPECT_EQ(task->modeId, QStringLiteral("Light"));
  EXPECT_EQ(chipTexts(block->modeChips()), (QStringList{"Deep", "Light*"}));
  EXPECT_EQ(block->modeChips()[1]->toolTip(), QStringLiteral("Tap again to clear"));
  QTest::mouseClick(block->modeChips()[1], Qt::LeftButton);
  settle();
  EXPECT_FALSE(task->modeId);

  // Pending: the owner hears of it.
  show(pending(QStringLiteral("Deep"), {}));
  QTest::mouseClick(block->modeChips()[0], Qt::LeftButton);
  settle();
  // The outer optional proves that the callback ran, the inner one that it reported no mode.
  ASSERT_TRUE(reportedMode);
  EXPECT_FALSE(*reportedMode);
}

TEST_F(TagFieldsTest, ADeletedLabelLosesItsChipAtOnce) {
  auto gone = make.tag("Gone");
  make.tag("Kept");
  show(pending({}, {"Gone", "Kept"}));
  // Nobody edits the pending ids here; the block has to notice the deletion by itself.
  app.deleteTag(gone);
  settle();
  EXPECT_EQ(chipTexts(block->labelChips()), QStringList{"Kept*"});
}

TEST_F(TagFieldsTest, ARecordTheUserMayNotTagShowsDisabled) {
  // Refuses edits for the share id "viewer" only. The task gets that id before show(), so the
  // block starts out disabled.
  app.setShareEditResolver([](const QString& id) { return id != QLatin1String("viewer"); });
  make.tag("A");
  make.tag("Deep", TagKind::Mode);
  TaskPtr task = make.task("t");
  task->shareId = QStringLiteral("viewer");
  task->labelIds = {"A"};
  show({.record = task});
  EXPECT_FALSE(block->editable());
  EXPECT_FALSE(block->searchField()->isEnabled());
  EXPECT_FALSE(block->modeChips()[0]->isEnabled());
  EXPECT_FALSE(block->labelChips()[0]->isEnabled());
  // Even a click sent straight to the disabled chip must leave the task as it was.
  QTest::mouseClick(block->modeChips()[0], Qt::LeftButton);
  settle();
  EXPECT_FALSE(task->modeId);
}

// --- The dialogs

class TagDialogsTest : public TagFieldsTest {
 protected:
  // The shown dialog other than `below`, which opened it.
  static QDialog* dialogOver(QDialog* below) {
    // Walks the application's top-level windows, so being visible is the only link to `below` that
    // is checked. With two candidates the first one listed wins; with none the result is null.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d != below && d->isVisible()) return d;
    return nullptr;
  }
  // Needs a button with this text in the dialog. It settles after the click, so callers can check
  // the answer or the next dialog straight away.
  void press(QDialog* dialog, const QString& text) {
    QAbstractButton* b = buttonReading(dialog, text);
    ASSERT_TRUE(b) << text.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    settle();
  }
};

TEST_F(TagDialogsTest, TheEditorCreatesAndEditsWithTheRightTitlesAndColours) {
  show(pending({}, {}));
  struct Case {
    TagKind kind;
    bool existing;
    const char* title;
  };
  auto path = make.tag("Road", TagKind::Path);
  // The only colour given here. It must come through the edit unchanged, which the last check of
  // the loop confirms.
  path->colorValue = 0xFF123456;
  auto mode = make.tag("Deep", TagKind::Mode);
  auto label = make.tag("Read");
  for (const Case& c : {Case{TagKind::Mode, false, "New mode"}, Case{TagKind::Label, false, "New label"},
                        Case{TagKind::Mode, true, "Edit mode"}, Case{TagKind::Label, true, "Edit label"},
                        Case{TagKind::Path, true, "Edit path"}}) {
    SCOPED_TRACE(c.title);
    std::shared_ptr<Tag> existing =
        !c.existing ? nullptr : c.kind == TagKind::Mode ? mode : c.kind == TagKind::Label ? label : path;
    auto task = showTagEditorDialog(block, c.kind, existing);
    settle();
    QDialog* dialog = shownDialog<QDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.title));
    // Labels have no colour to choose, so their editor must come without swatches.
    EXPECT_EQ(dialog->findChild<ColorSwatches*>() != nullptr, c.kind != TagKind::Label);
    if (auto* swatches = dialog->findChild<ColorSwatches*>()) {
      // A path opens on its stored colour. A mode opens on the default, and so does the existing
      // one, which was given no colour here.
      EXPECT_EQ(swatches->chosen(), c.kind == TagKind::Path ? std::optional<qint64>(0xFF123456)
                                                            : std::optional(kNewTagColor));
    }
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("tagName"));
    // Selecting first makes the spaces replace the old name. "Fresh" is later typed behind them,
    // so the stored name also shows that leading spaces are dropped.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("  "));
    press(dialog, c.existing ? QStringLiteral("Save") : QStringLiteral("Create"));
    ASSERT_TRUE(dialog->isVisible()) << "a blank name keeps it open";
    QTest::keyClicks(name, QStringLiteral("Fresh"));
    // Return in the name field has to confirm just as the button does.
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    // Checked before awaiting, so a dialog that gives no answer fails here and does not leave the
    // test waiting.
    ASSERT_TRUE(task.isReady());
    const std::shared_ptr<Tag> tag = await(task);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->name, QStringLiteral("Fresh"));
    if (!c.existing) {
      // A new mode is stored with the default colour, a new label with none.
      EXPECT_EQ(tag->colorValue, c.kind == TagKind::Mode ? std::optional(kNewTagColor) : std::nullopt);
    }
    if (c.existing && c.kind == TagKind::Label) {
      EXPECT_EQ(app.undo().undo(), QStringLiteral("Edit tag"));
      EXPECT_EQ(label->name, QStringLiteral("Read"));
    }
    if (c.kind == TagKind::Path) {
      EXPECT_EQ(tag->colorValue, 0xFF123456) << "kept untouched";
    }
  }
}

TEST_F(TagDialogsTest, TheManagerListsByKindAndDeletesAfterAsking) {
  make.tag("Road", TagKind::Path);
  make.tag("Deep", TagKind::Mode);
  auto read = make.tag("Read");
  TaskPtr task = make.task("t");
  task->labelIds = {"Read", "Read", "Read"};
  show({.record = task});
  QTest::mouseClick(block->manageButton(), Qt::LeftButton);
  settle();
  QDialog* manager = shownDialog<QDialog>();
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->windowTitle(), QStringLiteral("Manage tags"));
  // Finds a row by its object name, "tagRow-" plus the tag id, and lists the tooltips of its
  // buttons. The id must be in the manager, as the row is used unchecked.
  const auto tips = [&](const QString& id) {
    QStringList out;
    for (QToolButton* b : manager->findChild<QWidget*>(QStringLiteral("tagRow-") + id)
                              ->findChildren<QToolButton*>())
      out << b->toolTip();
    return out;
  };
  // A path can only be deleted from here, while a mode can be edited too.
  EXPECT_EQ(tips("Road"), QStringList{"Delete"});
  EXPECT_EQ(tips("Deep"), (QStringList{"Edit", "Delete"}));
  EXPECT_EQ(manager->findChild<QToolButton*>(QStringLiteral("newTag-label"))->toolTip(),
            QStringLiteral("New labels"));

  QTest::mouseClick(manager->findChild<QWidget*>(QStringLiteral("tagRow-Read"))
                        ->findChild<QToolButton*>(QStringLiteral("deleteTag")),
                    Qt::LeftButton);
  settle();
  // The manager stays open behind the question, so it has to be left out of the search.
  QDialog* question = dialogOver(manager);
  ASSERT_TRUE(question);
  EXPECT_TRUE(buttonReading(question, QStringLiteral("Delete")));
  QStringList texts;
  for (QLabel* l : question->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Delete \"Read\"?")));
  EXPECT_TRUE(texts.contains(
      QStringLiteral("This removes the tag from every task, event, and habit that uses it.")));
  press(question, QStringLiteral("Delete"));
  EXPECT_TRUE(task->labelIds.isEmpty()) << "all three uses go";
  // Read was the only label, so its section must now show the note for an empty list.
  EXPECT_TRUE(manager->findChild<QLabel*>(QStringLiteral("noneYet-label")));
  EXPECT_TRUE(block->labelChips().isEmpty()) << "the block follows at once";
  // The closed dialog is deleted soon after.
  QPointer<QDialog> closed(manager);
  press(manager, QStringLiteral("Close"));
  // The QPointer turns null once the dialog is deleted. Asking the raw pointer could touch an
  // object that no longer exists.
  EXPECT_TRUE(!closed || !closed->isVisible());
}

TEST_F(TagDialogsTest, ThePathColourPickerOffersTheFreeColours) {
  show(pending({}, {}));
  // Leaves out the first palette entry. With the other colours passed as taken, exactly that one
  // is left to offer.
  QSet<qint64> fifteen(tagPalette.begin() + 1, tagPalette.end());
  auto own = showPathColorPicker(block, tagPalette[0], fifteen);
  settle();
  QDialog* dialog = shownDialog<QDialog>();
  ASSERT_TRUE(dialog);
  auto* swatches = dialog->findChild<ColorSwatches*>();
  ASSERT_TRUE(swatches);
  EXPECT_EQ(swatches->colors(), QList<qint64>{tagPalette[0]});
  EXPECT_EQ(swatches->chosen(), tagPalette[0]);
  // A click on a swatch is already the answer; no button has to confirm it.
  QTest::mouseClick(swatches, Qt::LeftButton, {}, swatches->swatchRect(0).center());
  settle();
  ASSERT_TRUE(own.isReady());
  EXPECT_EQ(await(own), tagPalette[0]);

  // Now the whole palette is taken and there is no colour of its own, so a message has to stand
  // where the swatches were.
  QSet<qint64> all(tagPalette.begin(), tagPalette.end());
  auto none = showPathColorPicker(block, std::nullopt, all);
  settle();
  dialog = shownDialog<QDialog>();
  EXPECT_FALSE(dialog->findChild<ColorSwatches*>());
  QStringList texts;
  for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral(
      "All path colors are in use. Free one by removing or deleting another Path first.")));
  press(dialog, QStringLiteral("Cancel"));
  ASSERT_TRUE(none.isReady());
  // Cancel finishes the task with an empty answer; it does not leave it pending.
  EXPECT_FALSE(await(none));
}

TEST_F(TagDialogsTest, ImportKeepsAllUnlessSomethingStaysUnticked) {
  make.tag("focus", TagKind::Mode);
  make.tag("DEEP", TagKind::Label);
  show(pending({}, {}));
  // Two names differ from existing tags in case alone, Focus from the mode focus and deep from the
  // label DEEP, so matching has to ignore case.
  const std::vector<exchange::TagDef> defs = {
      {.colorValue = 0xFF3FB950, .id = "m1", .kind = TagKind::Mode, .name = "Focus"},
      {.id = "l1", .kind = TagKind::Label, .name = "Focus"},
      {.id = "l2", .kind = TagKind::Label, .name = "deep"}};
  struct Case {
    const char* what;
    QStringList untick;
    QStringList retick;
    // Empty means that everything is kept. A set of all three ids would not compare equal to it,
    // so ticking a box again must lead back to the empty value.
    std::optional<QSet<QString>> kept;
  };
  for (const Case& c : {Case{"untouched", {}, {}, std::nullopt},
                        Case{"unticked and ticked again", {"l1"}, {"l1"}, std::nullopt},
                        Case{"one left out", {"l1"}, {}, QSet<QString>{"m1", "l2"}}}) {
    SCOPED_TRACE(c.what);
    auto flow = showImportTagsDialog(block, defs);
    settle();
    auto* dialog = qobject_cast<ImportTagsDialog*>(shownDialog<QDialog>());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Tags in this file"));
    // A label is new beside a mode of its name, not beside a label of it.
    EXPECT_FALSE(dialog->isNew("m1"));
    EXPECT_TRUE(dialog->isNew("l1"));
    EXPECT_FALSE(dialog->isNew("l2"));
    for (const QString& id : c.untick) QTest::mouseClick(dialog->checkBox(id), Qt::LeftButton);
    for (const QString& id : c.retick) QTest::mouseClick(dialog->checkBox(id), Qt::LeftButton);
    press(dialog, QStringLiteral("Import"));
    const std::optional<ImportTagsAnswer> answer = await(flow);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->keptIds, c.kept);
  }
  // Leaving the dialog either way gives no answer at all, unlike Import, which gives an answer
  // whose keptIds may be empty.
  for (const bool escape : {false, true}) {
    auto flow = showImportTagsDialog(block, defs);
    settle();
    QDialog* dialog = shownDialog<QDialog>();
    if (escape) {
      QTest::keyClick(dialog, Qt::Key_Escape);
      settle();
    } else {
      press(dialog, QStringLiteral("Cancel"));
    }
    EXPECT_FALSE(await(flow)) << (escape ? "Escape" : "Cancel");
  }
}

TEST_F(TagDialogsTest, Pictures) {
  // The colour index is the length of the name: Deep takes entry 4, Light and Admin both take
  // entry 5.
  for (const char* name : {"Deep", "Light", "Admin"}) make.tag(name, TagKind::Mode)->colorValue =
      tagPalette[std::string_view(name).size() % 16];
  for (const char* name : {"Reading", "Writing", "Errands", "Calls"}) make.tag(name);
  TaskPtr task = make.task("t");
  task->modeId = QStringLiteral("Deep");
  task->labelIds = {"Reading", "Reading", "Calls"};
  for (const bool dark : {false, true}) {
    [[maybe_unused]] auto mode = root->settings().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
    show({.record = task});
    // Reading and Writing both contain an "i", so the picture catches the drop-down open.
    type(QStringLiteral("i"));
    saveSnapshot(root->grab().toImage(), QStringLiteral("tag-fields") + suffix);
    block->searchField()->clearFocus();
    settle();
    QTest::mouseClick(block->manageButton(), Qt::LeftButton);
    settle();
    QDialog* manager = shownDialog<QDialog>();
    saveSnapshot(manager->grab().toImage(), QStringLiteral("tag-manager") + suffix);
    QTest::mouseClick(manager->findChild<QToolButton*>(QStringLiteral("newTag-mode")),
                      Qt::LeftButton);
    settle();
    QDialog* editor = dialogOver(manager);
    ASSERT_TRUE(editor);
    saveSnapshot(editor->grab().toImage(), QStringLiteral("tag-editor") + suffix);
    // The editor goes first, then the manager that opened it.
    press(editor, QStringLiteral("Cancel"));
    press(manager, QStringLiteral("Close"));
    auto import = showImportTagsDialog(
        block, {{.colorValue = tagPalette[3], .id = "m", .kind = TagKind::Mode, .name = "Deep"},
                {.id = "a", .kind = TagKind::Label, .name = "Reading"},
                {.id = "b", .kind = TagKind::Label, .name = "A label with a rather long name"}});
    settle();
    QDialog* list = shownDialog<QDialog>();
    saveSnapshot(list->grab().toImage(), QStringLiteral("import-tags") + suffix);
    // Cancelled, so the second theme starts from the same tags.
    press(list, QStringLiteral("Cancel"));
  }
}

}  // namespace
}  // namespace lumenfold::test
