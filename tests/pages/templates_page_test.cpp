// The templates screen, reached from Plan's mode toggle bar in the real
// shell: its list, cards, batch layers, drops and menus.
#include "pages/templates/templates_page.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include "models/tag.h"
#include "models/task.h"
#include "models/template.h"
#include "pages/templates/template_card.h"
#include "state/controllers/settings_controller.h"
#include "state/services/template_service.h"
#include "util/dates.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/menu_test_support.h"
#include "widgets/pointer_drags.h"
#include "widgets/snapshot.h"
#include "widgets/tasks/batch_stack.h"

namespace lumenfold::test {
namespace {

using TemplatePtr = std::shared_ptr<Template>;

// openTemplates() has to come before card(), listedNames() and openCardMenu(), because they work
// on `page`, which is null until then. Templates can be added before or after opening, as the list
// follows the app state.
class TemplatesPageTest : public AgendaHarness {
 protected:
  // Runs before the base class takes the app down, so no dialog or menu outlives the window it
  // belongs to.
  ~TemplatesPageTest() override { closeDialogsAndMenus(); }

  // Plan, then the "Templates" button at the right of the mode toggle bar.
  TemplatesPageRoute* openTemplates() {
    openAgenda();
    QToolButton* button = nullptr;
    // Hidden buttons with the same tooltip are passed over, and if several are visible the last
    // one found is used.
    for (QToolButton* b : root->findChildren<QToolButton*>())
      if (b->toolTip() == QStringLiteral("Templates") && b->isVisible()) button = b;
    if (!button) {
      ADD_FAILURE() << "no Templates button";
      return nullptr;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    root->paintNow();
    // If the top page is of another type, the route and the page both become null and the caller's
    // ASSERT_TRUE stops the test.
    route = qobject_cast<TemplatesPageRoute*>(root->findChild<PageNavigator*>()->top());
    page = route ? route->page() : nullptr;
    return route;
  }

  TemplatePtr add(const QString& name, NewTemplateOptions options = {}) {
    // The name argument wins over a name set in the options.
    options.name = name;
    return app.addTemplate(options);
  }

  TemplateCard* card(const TemplatePtr& t) {
    // Cards exist only around the visible part of the list, so the card is brought into view
    // first. Grabbing it then renders it, which brings its layout up to date for the click
    // positions and texts tests read. Fetch the card again after a change to the list instead of
    // keeping the pointer.
    TemplateCard* found = page->revealCard(t->id);
    if (found) found->grab();
    return found;
  }

  QStringList listedNames() const {
    QStringList names;
    for (const TemplatePtr& t : page->templates()) names << t->name;
    return names;
  }

  // The messenger is one shared instance, so a text from an earlier step stays readable until it
  // is cleared or times out.
  QString snack() const { return SnackBarMessenger::instance().currentText(); }

  // Opens the card's ⋮ menu with a click on it.
  QMenu* openCardMenu(TemplateCard* c) {
    // The click is sent to the card itself, at the centre of the rectangle its layout gives the
    // menu button.
    QTest::mouseClick(c, Qt::LeftButton, {}, c->layoutNow().menu.center().toPoint());
    return shownMenu();
  }

  TemplatesPageRoute* route = nullptr;
  TemplatesPage* page = nullptr;
};

TEST_F(TemplatesPageTest, PlanBarOpensThePageAndTheEmptyViewGivesWayToTheFirstCard) {
  ASSERT_TRUE(openTemplates());
  EXPECT_TRUE(route->isVisible());
  EXPECT_EQ(route->importButton()->toolTip(), QStringLiteral("Import template file"));
  EXPECT_EQ(route->newTemplateButton()->text(), QStringLiteral("New template"));
  EXPECT_TRUE(page->showsEmptyView());
  EXPECT_EQ(TemplatesEmptyView::text(),
            QStringLiteral("No templates yet.\nRight-click a task and pick \"Save as template\",\n"
                           "or create one from scratch."));

  const TemplatePtr first = add(QStringLiteral("Gym"));
  EXPECT_FALSE(page->showsEmptyView());
  // The page was already open when the template was added, so this shows that it updates without
  // being reopened.
  EXPECT_EQ(listedNames(), QStringList{"Gym"});
  EXPECT_NE(card(first), nullptr);

  // "New template" opens the editor; back leaves the page.
  QTest::mouseClick(route->newTemplateButton(), Qt::LeftButton);
  EXPECT_NE(shownDialog(), nullptr);
  closeDialogsAndMenus();
  QTest::mouseClick(route->backButton(), Qt::LeftButton);
  // Depth 0 means that only the shell is left.
  EXPECT_EQ(root->findChild<PageNavigator*>()->depth(), 0);
}

TEST_F(TemplatesPageTest, InactiveSortLastAndCaseOnlyTiesKeepCreationOrder) {
  add(QStringLiteral("zeta"));
  add(QStringLiteral("Alpha"), {.active = false});
  // Moving the clock gives beta and Beta different creation times, which is what settles their
  // order.
  clock.advance(std::chrono::seconds(1));
  add(QStringLiteral("beta"));
  clock.advance(std::chrono::seconds(1));
  add(QStringLiteral("Beta"));
  ASSERT_TRUE(openTemplates());
  // Active templates come first: beta and Beta tie when case is ignored, so the older one leads,
  // then zeta. Alpha would be first by name but is inactive, so it ends the list.
  EXPECT_EQ(listedNames(), (QStringList{"beta", "Beta", "zeta", "Alpha"}));

  // The switch on a card turns it off, and the list re-sorts at once.
  const TemplatePtr zeta = page->templates()[2];
  TemplateCard* c = card(zeta);
  QTest::mouseClick(c, Qt::LeftButton, {}, c->layoutNow().toggle.center().toPoint());
  EXPECT_FALSE(zeta->active);
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Toggle template"));
  // Now Alpha and zeta are both inactive and are sorted by name between themselves.
  EXPECT_EQ(listedNames(), (QStringList{"beta", "Beta", "Alpha", "zeta"}));
}

TEST_F(TemplatesPageTest, CardSummaryAndCounts) {
  const TemplateSubtaskDef sub{.name = QStringLiteral("Warm up")};
  struct Case {
    QList<TemplateSubtaskDef> subtasks;
    QString location;
    bool showStats;
    QString summary;
    QString stats;
  };
  // 65 minutes reads as 1h 05m with the minutes padded to two digits. One subtask takes the
  // singular and two the plural, a location follows the same dot, and switching the stats off
  // leaves their text empty.
  const Case cases[] = {
      {{sub}, {}, true, "1h 05m · 1 subtask", "0 created · 0 done"},
      {{sub, sub}, {}, false, "1h 05m · 2 subtasks", ""},
      {{}, "Gym", true, "1h 05m · Gym", "0 created · 0 done"},
  };
  std::vector<TemplatePtr> made;
  // The names count up from the size before each insertion, giving T0, T1 and T2.
  for (const Case& c : cases)
    made.push_back(add(QStringLiteral("T%1").arg(made.size()), {.estimatedMinutes = 65,
                                                                .location = c.location,
                                                                .showStats = c.showStats,
                                                                .subtasks = c.subtasks}));
  ASSERT_TRUE(openTemplates());
  for (size_t i = 0; i < made.size(); ++i) {
    const TemplateCard::Layout& l = card(made[i])->layoutNow();
    EXPECT_EQ(l.summaryText, cases[i].summary);
    EXPECT_EQ(l.statsText, cases[i].stats);
  }

  // A task made from it counts at once.
  QMenu* menu = openCardMenu(card(made[0]));
  EXPECT_EQ(menuRowTexts(menu), (QStringList{"Edit", "Add to Today", "Add to Backlog",
                                             "Make recurring…", "Export…", "Delete template"}));
  chooseRow(menu, QStringLiteral("Add to Backlog"));
  // The menu has to close and its action run before the message and the counts are read.
  settleMenus();
  EXPECT_EQ(snack(), QStringLiteral("\"T0\" added to the backlog"));
  // Looked up again, since the new task changes the count on the card.
  EXPECT_EQ(card(made[0])->layoutNow().statsText, QStringLiteral("1 created · 0 done"));
}

TEST_F(TemplatesPageTest, CompanionLayersNarrowAwayFromTheCardAndShowTheirGap) {
  const TemplatePtr host = add(QStringLiteral("Host"));
  const TemplatePtr first = add(QStringLiteral("First"));
  const TemplatePtr second = add(QStringLiteral("Second"));
  const TemplatePtr after = add(QStringLiteral("After"));
  // A false result means the companion was accepted, and a true one carries a refusal. The last
  // call of this test adds a third companion on the other side and is refused, so the limit of two
  // covers both sides together.
  EXPECT_FALSE(app.addTemplateCompanion(host, first, true, 0));
  EXPECT_FALSE(app.addTemplateCompanion(host, second, true, 15));
  ASSERT_TRUE(openTemplates());
  // The reference points into the card's own layout, so the card has to stay alive while it is
  // read.
  const TemplateCard::Layout& l = card(host)->layoutNow();
  ASSERT_EQ(l.layers.size(), 2u);
  EXPECT_EQ(l.layers[0].layer.text, QStringLiteral("First"));
  // The layer added first lies farther from the card and is inset more: 18 here against 10 for the
  // second. Its gap is 0, so no gap text is added.
  EXPECT_EQ(l.layers[0].box.left(), 18);
  EXPECT_EQ(l.layers[1].layer.text, QStringLiteral("Second · 15m gap"));
  EXPECT_EQ(l.layers[1].box.left(), 10);
  // The nearest layer must end above the card, with less than one pixel of overlap allowed.
  EXPECT_LT(l.layers[1].box.bottom(), l.card.top() + 1);

  // A third thing is one too many: the refusal shows for 3 s.
  EXPECT_TRUE(app.addTemplateCompanion(host, after, false, 0));
}

TEST_F(TemplatesPageTest, DroppingACardOnAnotherAsksAndBatchesButNeverOnItself) {
  const TemplatePtr a = add(QStringLiteral("A"));
  const TemplatePtr b = add(QStringLiteral("B"));
  const TemplatePtr c = add(QStringLiteral("C"));
  ASSERT_TRUE(openTemplates());
  PointerDrags drags(*root);

  TemplateCard* cardA = card(a);
  // Source and target are the same card here, and it must neither take the drag nor light up.
  drags.over(cardA, cardA, QPoint(20, cardA->height() / 2));
  EXPECT_NE(drags.takingWidget(), cardA);
  EXPECT_FALSE(cardA->dropHighlighted());
  // The drag still has to be released, or the next one would begin with the button held down.
  drags.drop();
  EXPECT_EQ(shownDialog(), nullptr);

  TemplateCard* cardB = card(b);
  drags.over(card(a), cardB, QPoint(40, cardB->height() / 2));
  EXPECT_EQ(drags.takingWidget(), cardB);
  EXPECT_TRUE(cardB->dropHighlighted());
  drags.drop();
  QDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  // The dragged template is named first and the one it was dropped on second.
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Batch \"A\" with \"B\""));
  QTest::mouseClick(buttonReading(dialog, QStringLiteral("Before")), Qt::LeftButton);
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("batchGapField"));
  // Selecting everything makes the typed 15 replace the field's text instead of being added to it.
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("15"));
  QTest::mouseClick(buttonReading(dialog, QStringLiteral("Batch")), Qt::LeftButton);
  settleMenus();
  ASSERT_EQ(b->companions.size(), 1);
  // The link is stored on the target and holds the dragged template's id, so A is B's companion
  // and not the reverse.
  EXPECT_EQ(b->companions[0],
            (TemplateCompanion{.templateId = a->id, .before = true, .gapMinutes = 15}));
  // Batching also switches the dragged template off.
  EXPECT_FALSE(a->active);
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Batch templates"));
  EXPECT_EQ(card(b)->layoutNow().layers.at(0).layer.text, QStringLiteral("A · 15m gap"));

  // B is a batch now: batching it into C is refused for 3 s.
  TemplateCard* cardC = card(c);
  drags.over(card(b), cardC, QPoint(40, cardC->height() / 2));
  drags.drop();
  // The dialog opens even for a batch that will be refused, and the refusal comes only once it is
  // confirmed.
  dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(buttonReading(dialog, QStringLiteral("Batch")), Qt::LeftButton);
  settleMenus();
  EXPECT_TRUE(c->companions.isEmpty());
  const QString refusal = snack();
  EXPECT_EQ(refusal, QStringLiteral("That template is a batch itself — batches don't nest."));
  // The timer is fired by hand with the expected duration, so the test does not have to sleep
  // through it.
  ASSERT_TRUE(test::fireTimer(SnackBarMessenger::instance(), QStringLiteral("snackBarTimer"),
                              kBatchRefusalDuration));
  EXPECT_TRUE(snack().isEmpty());
}

TEST_F(TemplatesPageTest, AddToTodayJustAfterMidnightTakesThatCalendarDate) {
  // With the day starting at 4:00, half past midnight on the 11th still belongs to the app's 10th.
  // The task must be dated the 11th all the same, which is what sets the calendar date apart from
  // the app's day.
  app.setDayStartMinutes(4 * 60);
  clock.set(DateTime::local(2026, 3, 11, 0, 30));
  const TemplatePtr t = add(QStringLiteral("Stretch"));
  ASSERT_TRUE(openTemplates());
  // The right-click menu offers it first.
  TemplateCard* c = card(t);
  const QPoint onCard = c->layoutNow().card.center().toPoint();
  // The context menu event is built directly, with both the card position and the screen position
  // filled in, so it does not depend on how a platform turns a right click into one.
  QContextMenuEvent event(QContextMenuEvent::Mouse, onCard, c->mapToGlobal(onCard));
  QApplication::sendEvent(c, &event);
  QMenu* menu = shownMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menuRowTexts(menu).first(), QStringLiteral("Add to Today"));
  chooseRow(menu, QStringLiteral("Add to Today"));
  settleMenus();
  std::shared_ptr<Task> made;
  // The new task is recognised by the template it names, because the test holds no pointer to it.
  for (const auto& task : app.tasks())
    if (task->templateId == t->id) made = task;
  ASSERT_TRUE(made);
  EXPECT_EQ(made->assignedDate, DateTime::local(2026, 3, 11));
  EXPECT_EQ(snack(), QStringLiteral("\"Stretch\" added to today"));
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Add from template"));
}

TEST_F(TemplatesPageTest, ExportSuggestsTemplateForABlankNameAndToldWhenTheWriteFails) {
  // Three spaces are not an empty name, but they leave nothing usable for a file name, so
  // "template" is suggested.
  const TemplatePtr blank = add(QStringLiteral("   "));
  ASSERT_TRUE(openTemplates());
  chooseRow(openCardMenu(card(blank)), QStringLiteral("Export…"));
  settleMenus();
  auto* dialog = shownDialog<QFileDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export template.lumentask"));
  // A folder in the way of the file: the write fails, and the user hears why.
  QTemporaryDir dir;
  // A directory that already has the file's name makes opening it for writing fail, with no need
  // to change permissions.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("template.lumentask")));
  dialog->setDirectory(dir.path());
  dialog->selectFile(QStringLiteral("template.lumentask"));
  // QFileDialog keeps done() protected, so it is called by name through the meta-object. accept()
  // would not do here, because Qt's own dialog answers a directory name by entering it instead of
  // finishing.
  QMetaObject::invokeMethod(dialog, "done", Q_ARG(int, QDialog::Accepted));
  // The outcome may arrive through the event loop, so the test waits up to one second for a
  // message.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !snack().isEmpty(); }, 1000));
}

TEST_F(TemplatesPageTest, ImportTellsWhatWentWrongAndNamesWhatCameIn) {
  const TemplatePtr source = add(QStringLiteral("Morning run"));
  // The source stays in the app, so importing this text adds a second template with the same name.
  const QString good = app.exportTemplate(*source);
  ASSERT_TRUE(openTemplates());
  QTemporaryDir dir;
  struct Case {
    QByteArray bytes;
    QString told;
  };
  // An empty expected text marks a file that must be refused: some message has to appear and the
  // number of templates must not change. The three refused files are another format, text that is
  // not JSON, and a templates value that is not a list.
  const Case cases[] = {
      {good.toUtf8(), QStringLiteral("Imported template \"Morning run\"")},
      {"{\"format\": \"lumenfold-tasklist\"}", {}},
      {"not json at all", {}},
      {"{\"format\": \"lumenfold-template\", \"templates\": 7}", {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString path = dir.filePath(QStringLiteral("f%1.lumentask").arg(n++));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    // Closing writes the buffered bytes out before the import reads the file.
    file.close();
    // Without this, the wait below would end at once on the message of the case before.
    SnackBarMessenger::instance().clear();
    const qsizetype before = page->templates().size();
    QTest::mouseClick(route->importButton(), Qt::LeftButton);
    auto* dialog = shownDialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.lumentask *.lumenfold *.json"});
    dialog->selectFile(path);
    // The file exists, so the ordinary accept() finishes the dialog. It is protected in
    // QFileDialog as well and is therefore called by name.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snack().isEmpty(); }, 1000)) << c.bytes.toStdString();
    if (!c.told.isEmpty()) {
      EXPECT_EQ(snack(), c.told);
      EXPECT_EQ(qsizetype(page->templates().size()), before + 1);
    } else {
      EXPECT_EQ(qsizetype(page->templates().size()), before) << snack().toStdString();
    }
  }
}

TEST_F(TemplatesPageTest, BuildsOnlyTheCardsInViewAndMoreAsItScrolls) {
  // The numbers are padded to three digits, as in "Template 007", so that sorting by name gives
  // the same order as counting.
  for (int i = 0; i < 300; ++i) add(QStringLiteral("Template %1").arg(i, 3, 10, QLatin1Char('0')));
  ASSERT_TRUE(openTemplates());
  const int shown = int(page->liveCards().size());
  EXPECT_GT(shown, 3);
  // The bounds are loose because the exact count depends on the window and card heights, yet they
  // are far below 300.
  EXPECT_LT(shown, 40);
  QScrollBar* bar = page->scrollArea()->verticalScrollBar();
  bar->setValue(bar->maximum());
  // The scroll bar only sets the position, and painting then lets the page catch up with it.
  root->paintNow();
  // cardFor() only looks the card up, whereas the fixture's card() would scroll to it and spoil
  // the check.
  EXPECT_NE(page->cardFor(page->templates().back()->id), nullptr);
  EXPECT_EQ(page->cardFor(page->templates().front()->id), nullptr);
  // The count stays small because cards that leave the view are let go while new ones are built.
  EXPECT_LT(int(page->liveCards().size()), 40);
}

// Pictures for a person to look at, with LUMENFOLD_SNAPSHOT_DIR set.
TEST_F(TemplatesPageTest, Pictures) {
  if (!std::getenv("LUMENFOLD_SNAPSHOT_DIR")) GTEST_SKIP() << "pictures only on request";
  ASSERT_TRUE(openTemplates());
  const auto shoot = [&](const QString& name) {
    for (QSize window : {QSize(1280, 800), QSize(480, 800)}) {
      for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        // Waits for the setter's coroutine, so that the new theme is in place before the window is
        // resized and painted.
        QCoro::waitFor(root->settings().setThemeMode(mode));
        root->resize(window);
        root->paintNow();
        // Builds names such as templates_empty_1280_light.
        saveSnapshot(root->grab().toImage(), QStringLiteral("templates_%1_%2_%3")
                                                 .arg(name)
                                                 .arg(window.width())
                                                 .arg(mode == ThemeMode::dark ? "dark" : "light"));
      }
    }
  };
  // Taken before any template exists, since the rest of the test fills the list.
  shoot(QStringLiteral("empty"));
  const auto mode = app.createTag(TagKind::Mode, QStringLiteral("Deep work"));
  const auto label = app.createTag(TagKind::Label, QStringLiteral("health"));
  const TemplatePtr host =
      add(QStringLiteral("Morning routine"), {.estimatedMinutes = 65,
                                              .labelIds = {label->id},
                                              .location = QStringLiteral("Home"),
                                              .modeId = mode->id,
                                              .subtasks = {{.name = QStringLiteral("Stretch")}}});
  app.addTemplateCompanion(host, add(QStringLiteral("Coffee")), true, 0);
  app.addTemplateCompanion(host, add(QStringLiteral("Journal")), true, 15);
  app.addTemplateCompanion(host, add(QStringLiteral("Commute")), false, 10);
  // Eight more templates run from 30 to 135 minutes in steps of 15, and every second one shows its
  // stats, so both card forms appear in the picture.
  for (int i = 0; i < 8; ++i)
    add(QStringLiteral("Weekly review number %1 with a name long enough to be cut").arg(i),
        {.estimatedMinutes = 30 + i * 15, .showStats = i % 2 == 0});
  shoot(QStringLiteral("list"));
}

}  // namespace
}  // namespace lumenfold::test
