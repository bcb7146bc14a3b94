/*
 * Checks the strip of quick-access templates: which ones get a chip, in what order and with what
 * icon, and what a press does to the undo stack and the chip's count. Tests make templates with
 * quick() before or after open(), which builds the screen; the strip follows later changes once
 * settle() has run. press() finds a chip by its template id, clicks it and settles, so labels()
 * and chip() then read the new state.
 */
#include "pages/active/quick_actions_strip.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "models/task.h"
#include "models/template.h"
#include "pages/active/do_now_widgets.h"
#include "state/services/template_service.h"
#include "widgets/agenda_harness.h"
#include "widgets/picture_sweep.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// The strip under a Pomodoro box, as the Now panel will stack them.
class QuickActionsStripTest : public AgendaHarness {
 protected:
  void open() {
    auto* screen = new QWidget;
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* padded = new QVBoxLayout;
    padded->setContentsMargins(28, 28, 28, 28);
    padded->addWidget(new PomodoroWidget);
    column->addLayout(padded);
    // The stretch takes the spare height and pushes the strip to the bottom edge.
    column->addStretch();
    strip = new QuickActionsStrip;
    column->addWidget(strip);
    root->setScreen(screen);
    root->show();
    settle();
  }
  void settle() {
    QApplication::processEvents();
    root->paintNow();
  }

  // The defaults give a chip whose press logs the template. With `startsNow` the press starts it
  // instead, and without `quickAccess` it gets no chip.
  std::shared_ptr<Template> quick(const QString& name, bool startsNow = false, bool quickAccess = true) {
    return app.addTemplate(
        {.name = name, .quickAccess = quickAccess, .quickAccessStartsNow = startsNow});
  }
  QStringList labels() const {
    QStringList out;
    for (QuickActionChip* chip : strip->chips()) out << chip->label();
    return out;
  }
  // Searches by id because the label changes with the count. Null means the template has no chip.
  QuickActionChip* chip(const QString& id) const {
    for (QuickActionChip* c : strip->chips())
      if (c->templateId() == id) return c;
    return nullptr;
  }
  void press(const QString& id) {
    QuickActionChip* c = chip(id);
    ASSERT_TRUE(c);
    QTest::mouseClick(c, Qt::LeftButton);
    settle();
  }

  // Null until open(), so labels(), chip() and press() may be called only after it. The screen
  // widget owns the strip through its layout.
  QuickActionsStrip* strip = nullptr;
};

TEST_F(QuickActionsStripTest, WithoutQuickAccessTemplatesTheStripTakesNoRoom) {
  quick(QStringLiteral("Not on the strip"), false, false);
  open();
  EXPECT_TRUE(strip->chips().isEmpty());
  EXPECT_EQ(strip->height(), 0);

  // A template marked later brings the strip in; unmarking takes it away.
  const auto tmpl = quick(QStringLiteral("Stretch"));
  settle();
  EXPECT_EQ(labels(), QStringList{QStringLiteral("Stretch")});
  // The filled strip is 17 pixels higher than its list, against 0 for the empty one.
  EXPECT_EQ(strip->height(), 8 + 1 + QuickActionsStrip::kListHeight + 8);

  app.setTemplateQuickAccess(tmpl, false);
  settle();
  EXPECT_TRUE(strip->chips().isEmpty());
  EXPECT_EQ(strip->height(), 0);
}

TEST_F(QuickActionsStripTest, ChipsAreSortedByNameIgnoringCaseWithTheirIcons) {
  quick(QStringLiteral("banana"));
  quick(QStringLiteral("Cherry"), true);
  quick(QStringLiteral("apple"));
  quick(QStringLiteral("Hidden"), false, false);
  open();
  // A plain comparison of characters would put "Cherry" first, since capitals come before small
  // letters.
  EXPECT_EQ(labels(), (QStringList{"apple", "banana", "Cherry"}));
  const QList<QuickActionChip*> chips = strip->chips();
  // "apple" is logged by a press and shows a plus; "Cherry", made with `startsNow`, shows the play
  // icon.
  EXPECT_EQ(chips[0]->glyph(), Glyph::plus);
  EXPECT_EQ(chips[2]->glyph(), Glyph::playCircleOutlined);
  for (QuickActionChip* c : chips) EXPECT_FALSE(c->done());
}

TEST_F(QuickActionsStripTest, PressingAChipLogsTheTemplateAndCountsIt) {
  const auto read = quick(QStringLiteral("Read"));
  open();
  // Taken after the set-up, so the later comparison counts only what the presses add.
  const qsizetype depth = app.undo().undoStack().size();

  press(read->id);
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Log template"));
  // The count is part of the label, after two spaces, and is left out before the first press.
  EXPECT_EQ(labels(), QStringList{QStringLiteral("Read  1")});
  press(read->id);

  EXPECT_EQ(app.undo().undoStack().size(), depth + 2);
  EXPECT_EQ(labels(), QStringList{QStringLiteral("Read  2")});
  EXPECT_TRUE(chip(read->id)->done());
  EXPECT_EQ(chip(read->id)->glyph(), Glyph::checkCircle);

  // Each press made its own entry, so two undos take the count from 2 back to none.
  app.undo().undo();
  app.undo().undo();
  settle();
  EXPECT_EQ(labels(), QStringList{QStringLiteral("Read")});
}

TEST_F(QuickActionsStripTest, AStartsNowChipStartsTheTemplateWithoutCountingIt) {
  const auto run = quick(QStringLiteral("Run"), true);
  open();
  press(run->id);
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Start template"));
  // Starting is not logging: the label gets no number and the icon does not turn into a check
  // mark.
  EXPECT_EQ(labels(), QStringList{QStringLiteral("Run")});
  EXPECT_EQ(chip(run->id)->glyph(), Glyph::playCircleOutlined);
}

TEST_F(QuickActionsStripTest, APressReleasedOutsideTheChipLogsNothing) {
  const auto read = quick(QStringLiteral("Read"));
  open();
  const qsizetype depth = app.undo().undoStack().size();
  QuickActionChip* c = chip(read->id);
  QTest::mousePress(c, Qt::LeftButton, {}, QPoint(5, 5));
  // The release still goes to the pressed chip, but 20 pixels past its right edge, so the chip has
  // to tell from the position that this is no click.
  QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(c->width() + 20, 5));
  settle();
  EXPECT_EQ(app.undo().undoStack().size(), depth);
}

TEST_F(QuickActionsStripTest, Pictures) {
  const auto read = quick(QStringLiteral("Read 20 pages"));
  quick(QStringLiteral("Stretch"));
  quick(QStringLiteral("Morning run"), true);
  // These bring the strip to seven chips: one logged twice below, one that starts now and five
  // untouched.
  for (const char* name : {"Water the plants", "Inbox zero", "Call a friend", "Practise piano"})
    quick(QString::fromLatin1(name));
  open();
  press(read->id);
  press(read->id);
  eachPictureSetting(*root, [&](const QString& suffix) {
    // The theme and window size have changed just before this call, so the layout has to catch up
    // before the grab.
    settle();
    saveSnapshot(root->grab().toImage(), QStringLiteral("quick_actions") + suffix);
  });
}

}  // namespace
}  // namespace lumenfold::test
