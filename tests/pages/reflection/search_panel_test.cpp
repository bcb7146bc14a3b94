// The history search under the analytics, driven by clicks, keys and the
// wheel in the production root (Berlin, noon on Tuesday 10 March 2026).
#include "pages/reflection/search_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "models/chapter.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "pages/reflection/analytics_panel.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/date_range_picker.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

DateTime at(int y, int m, int d, int h = 0) { return DateTime::local(y, m, d, h); }

// Takes both days as included and gives a half-open range. The extra day is added on the calendar
// before midnight is taken, so a day of 23 or 25 hours still ends at midnight: 5 January to 5
// January becomes 5 January 00:00 to 6 January 00:00.
DateRange days(CalendarDay first, CalendarDay last) {
  return {first.toLocalMidnight(), last.addDays(1).toLocalMidnight()};
}

// A closed dialog can stay among the top-level widgets until it is destroyed, so hidden ones are
// passed over. Gives null when none of that name is up.
QDialog* dialogNamed(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name)
      return d;
  return nullptr;
}

// The shown button of that name: a rebuilt dialog's old ones linger hidden.
QPushButton* shownNamed(QWidget* parent, const QString& name) {
  for (QPushButton* b : parent->findChildren<QPushButton*>(name))
    if (b->isVisible()) return b;
  return nullptr;
}

// A rebuilt list shows its new rows one turn of the loop after it made them.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// A click, then what it queued: a rebuilt dialog shows its new widgets then.
void tap(QWidget* target, QPoint at = QPoint()) {
  // A fatal assertion leaves only this helper: a null target marks the test failed and skips the
  // click, but the calling test goes on to its next line.
  ASSERT_TRUE(target);
  QTest::mouseClick(target, Qt::LeftButton, {}, at);
  settle();
}

// One notch of an ordinary wheel, aimed at the widget's centre. sendEvent delivers it before
// returning, so callers can read the scroll bar at once.
void wheelDown(QWidget* target) {
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
}

// Holds one panel and plays its owner: what the panel reports goes into emitted and is then handed
// back through setFilters, and the helpers read the widgets that result. They find widgets by
// object name, so renaming one in the panel breaks them here.
class SearchPanelTest : public AgendaHarness {
 protected:
  // The panel alone in the window; every value it emits comes straight back.
  void open(ReflectionFilters start = {}, QSize window = {1280, 800}) {
    root->resize(window);
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    // The callback reads the panel member when it runs, not when it is made, so it counts on the
    // constructor having returned. The value is copied into emitted first because the line after
    // moves it away.
    panel = new SearchPanel(std::move(start), [this](ReflectionFilters f) {
      emitted.push_back(f);
      panel->setFilters(std::move(f));
    });
    column->addWidget(panel);
    root->setScreen(host);
    root->show();
    root->paintNow();
    settle();
  }

  QLineEdit* field() const { return panel->findChild<QLineEdit*>(QStringLiteral("searchField")); }
  QPushButton* filtersButton() const {
    return panel->findChild<QPushButton*>(QStringLiteral("filtersButton"));
  }
  QScrollArea* results() const {
    return panel->findChild<QScrollArea*>(QStringLiteral("searchResults"));
  }
  // What the list shows, top to bottom: headers as they read, rows as
  // "id@indent", the footer and the empty text.
  QStringList shown() const {
    // Walks the layout rather than the children, since layout order is the order on screen. A row
    // gives its hitId alone; the indent stays a property that a test reads through row().
    QStringList out;
    const QLayout* column = results()->widget()->layout();
    for (int i = 0; i < column->count(); ++i) {
      QWidget* w = column->itemAt(i)->widget();
      // Spacers carry no widget. Visibility is asked relative to the scroll area, so rows scrolled
      // out of sight still count and only hidden ones drop out.
      if (!w || !w->isVisibleTo(results())) continue;
      if (auto* label = qobject_cast<QLabel*>(w)) out << label->text();
      else if (w->objectName() == QStringLiteral("hitRow"))
        out << w->property("hitId").toString();
    }
    return out;
  }
  QStringList chips() const {
    QStringList out;
    for (Chip* c : panel->findChildren<Chip*>(QStringLiteral("activeFilterChip")))
      if (c->isVisibleTo(panel)) out << c->label();
    return out;
  }
  QWidget* row(const QString& id) const {
    for (QWidget* w : results()->findChildren<QWidget*>(QStringLiteral("hitRow")))
      if (w->property("hitId").toString() == id && w->isVisibleTo(results())) return w;
    return nullptr;
  }
  // The typing pause after the last key is over.
  ::testing::AssertionResult typingPaused() const {
    return fireTimer(*panel, QStringLiteral("typingDebounce"), SearchPanel::kTypingDebounce);
  }
  void type(const QString& text) {
    QTest::keyClicks(field(), text);
    ASSERT_TRUE(typingPaused());
    settle();
    root->paintNow();
  }
  // The dialog is looked for straight after the click, so the panel must show it from the click
  // handler and return without running a nested loop. Null when none appeared.
  QDialog* openFilters() {
    QTest::mouseClick(filtersButton(), Qt::LeftButton);
    return dialogNamed(QStringLiteral("reflectionFilterDialog"));
  }
  static void clickIn(QWidget* dialog, const QString& text) {
    QAbstractButton* b = buttonReading(dialog, text);
    ASSERT_TRUE(b) << text.toStdString();
    tap(b);
  }
  // A tap can rebuild the dialog and leave old chips behind hidden, so a chip is looked up again
  // for each use instead of being kept.
  static Chip* chipIn(QWidget* dialog, const QString& label) {
    for (Chip* c : dialog->findChildren<Chip*>())
      if (c->label() == label && c->isVisible()) return c;
    return nullptr;
  }
  static RangeCalendar* calendar() {
    QDialog* picker = dialogNamed(QStringLiteral("dateRangePicker"));
    return picker ? picker->findChild<RangeCalendar*>() : nullptr;
  }
  // Picks the days in the open picker, stepping back from its month.
  static void pickDays(CalendarDay first, CalendarDay last) {
    // The calendar is stepped backwards only, and only for the first day. So the first day may not
    // lie in a month after the one on show, and the last must be in the same month as the first,
    // or dayRect would be asked about a day of another month.
    RangeCalendar* cal = calendar();
    ASSERT_TRUE(cal);
    auto* back = cal->window()->findChild<QToolButton*>(QStringLiteral("previousMonth"));
    // Compares first days of months: a picker standing at March 2026 takes five clicks to reach
    // October 2025, and one already in the right month takes none.
    while (cal->month() > CalendarDay(first.year(), first.month(), 1))
      QTest::mouseClick(back, Qt::LeftButton);
    QTest::mouseClick(cal, Qt::LeftButton, {}, cal->dayRect(first).center());
    if (last != first) QTest::mouseClick(cal, Qt::LeftButton, {}, cal->dayRect(last).center());
    clickIn(cal->window(), QStringLiteral("Save"));
  }
  // The search's range through the dialog and the picker.
  void chooseDateRange(CalendarDay first, CalendarDay last) {
    // Two confirmations in order: Save hands the days from the picker to the dialog, and Apply
    // hands the dialog's filters to the panel, which emits them.
    QDialog* dialog = openFilters();
    ASSERT_TRUE(dialog);
    tap(shownNamed(dialog, QStringLiteral("dateRangeButton")));
    pickDays(first, last);
    clickIn(dialog, QStringLiteral("Apply"));
    root->paintNow();
  }

  ModelRecords make{app};
  // Set by open(), or by a test that finds the panel itself; the helpers dereference it unchecked,
  // so one of the two must come first.
  SearchPanel* panel = nullptr;
  std::vector<ReflectionFilters> emitted;
};

TEST_F(SearchPanelTest, ReachedFromTheRailTypedIntoAndFiltered) {
  auto gym = make.event(QStringLiteral("gym"), at(2026, 3, 10, 8));
  gym->name = QStringLiteral("Gym session");
  make.event(QStringLiteral("desk"), at(2026, 3, 10, 9))->name = QStringLiteral("Desk work");
  auto* shell = qobject_cast<RootShell*>(root->showScreen(ScreenKind::shell));
  ASSERT_TRUE(shell);
  root->show();
  root->paintNow();
  for (QAbstractButton* b : shell->homeShell()->destinations())
    if (b->text() == QStringLiteral("Reflect")) QTest::mouseClick(b, Qt::LeftButton);
  root->paintNow();
  panel = root->findChild<SearchPanel*>();
  ASSERT_TRUE(panel);
  auto* page = panel->parentWidget();
  while (page && !qobject_cast<AnalyticsPanel*>(page)) page = page->parentWidget();
  ASSERT_TRUE(page);
  auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("analyticsScroll"));
  // The panel has a scroll area of its own inside the page, so the fallback takes the one whose
  // content is an ancestor of the panel, not just the first found.
  if (!scroll) {
    for (QScrollArea* s : page->findChildren<QScrollArea*>())
      if (s->widget() && s->widget()->isAncestorOf(panel)) scroll = s;
  }
  ASSERT_TRUE(scroll);
  // Bounded, so that a bar that never reaches its maximum cannot hang the test.
  for (int i = 0; i < 200 && scroll->verticalScrollBar()->value() <
                                 scroll->verticalScrollBar()->maximum(); ++i)
    wheelDown(scroll->viewport());
  root->paintNow();
  const QPoint fieldTop = field()->mapTo(scroll->viewport(), QPoint(0, 0));
  EXPECT_TRUE(scroll->viewport()->rect().contains(fieldTop));

  // The day the analytics show is the search's range.
  EXPECT_EQ(chips(), QStringList({"In Tue, Mar 10"}));
  EXPECT_EQ(shown(), QStringList({"Events (2)", "desk", "gym"}));
  QTest::mouseClick(field(), Qt::LeftButton);
  type(QStringLiteral("GYM"));
  // Here the page owns the filters, not the fixture's callback, so emitted stays empty and the
  // text is read from the analytics. The case is kept as typed, while the match against "Gym
  // session" ignores it.
  EXPECT_EQ(static_cast<AnalyticsPanel*>(page)->filters().name, "GYM");
  EXPECT_EQ(shown(), QStringList({"Events (1)", "gym"}));
  QDialog* dialog = openFilters();
  ASSERT_TRUE(dialog);
  clickIn(dialog, QStringLiteral("Cancel"));
}

TEST_F(SearchPanelTest, TypingSearchesOnceAfterTheLastKeyAndClearingEmitsEmpty) {
  open();
  QTest::mouseClick(field(), Qt::LeftButton);
  QTest::keyClicks(field(), QStringLiteral("hel"));
  EXPECT_TRUE(emitted.empty());
  QTest::keyClicks(field(), QStringLiteral("lo"));
  EXPECT_TRUE(emitted.empty());
  ASSERT_TRUE(typingPaused());
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].name, "hello");
  // The button stays plain and no chips show for text alone.
  EXPECT_TRUE(filtersButton()->isFlat());
  EXPECT_TRUE(chips().isEmpty());
  // Emptying the field goes through the same pause as typing: two key presses, then one report
  // with an empty name.
  QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field(), Qt::Key_Backspace);
  ASSERT_TRUE(typingPaused());
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[1].name, "");
}

TEST_F(SearchPanelTest, ClearEmptiesEverythingAndCancelKeepsEverything) {
  make.tag(QStringLiteral("work"), TagKind::Mode)->name = QStringLiteral("Work");
  ReflectionFilters start;
  start.name = QStringLiteral("plan");
  start.kinds = {HitKind::task};
  open(start);
  EXPECT_EQ(chips(), QStringList({"Tasks"}));
  EXPECT_FALSE(filtersButton()->isFlat());

  QDialog* dialog = openFilters();
  ASSERT_TRUE(dialog);
  tap(chipIn(dialog, QStringLiteral("Events")));
  tap(chipIn(dialog, QStringLiteral("Work")));
  clickIn(dialog, QStringLiteral("Complete"));
  EXPECT_TRUE(chipIn(dialog, QStringLiteral("Work"))->selected());
  clickIn(dialog, QStringLiteral("Cancel"));
  QApplication::processEvents();
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(chips(), QStringList({"Tasks"}));

  dialog = openFilters();
  ASSERT_TRUE(dialog);
  // The dialog starts again from the panel's filters, so the choice made before Cancel is gone.
  EXPECT_FALSE(chipIn(dialog, QStringLiteral("Work"))->selected());
  tap(chipIn(dialog, QStringLiteral("Work")));
  clickIn(dialog, QStringLiteral("Apply"));
  QApplication::processEvents();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(chips(), QStringList({"Tasks", "Work"}));
  // The typed text is not among the dialog's choices: Apply carries it through unchanged, while
  // Clear below empties it along with the rest.
  EXPECT_EQ(emitted[0].name, "plan");

  dialog = openFilters();
  ASSERT_TRUE(dialog);
  clickIn(dialog, QStringLiteral("Clear"));
  QApplication::processEvents();
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_TRUE(emitted[1].isEmpty());
  EXPECT_EQ(field()->text(), "");
  EXPECT_TRUE(chips().isEmpty());
  EXPECT_TRUE(filtersButton()->isFlat());
}

TEST_F(SearchPanelTest, TasksSitOnceUnderTheirNewestEventAndCountInNoHeader) {
  // Each record has its part: "shared" is linked to both events and must show under the newer,
  // "quiet" is linked but its name lacks "run", and "loose" matches with no event.
  make.task(QStringLiteral("shared"))->name = QStringLiteral("run shared");
  make.task(QStringLiteral("quiet"))->name = QStringLiteral("nothing here");
  make.task(QStringLiteral("loose"))->name = QStringLiteral("run alone");
  make.event(QStringLiteral("older"), at(2026, 3, 2, 9),
             {.taskIds = {QStringLiteral("shared"), QStringLiteral("quiet")}})
      ->name = QStringLiteral("run older");
  make.event(QStringLiteral("newer"), at(2026, 3, 5, 9), {.taskIds = {QStringLiteral("shared")}})
      ->name = QStringLiteral("run newer");
  make.goal(QStringLiteral("goal"))->name = QStringLiteral("run far");
  ReflectionFilters f;
  f.name = QStringLiteral("run");
  open(f);
  // The headers count two events and one task: "shared" is listed under "newer" but left out of
  // both numbers.
  EXPECT_EQ(shown(), QStringList({"Events (2)", "newer", "shared", "older", "Tasks (1)", "loose",
                                  "Goals (1)", "goal"}));
  EXPECT_EQ(row(QStringLiteral("shared"))->property("indent").toInt(), 40);
  EXPECT_EQ(row(QStringLiteral("newer"))->property("indent").toInt(), 8);

  // With every task under an event there is no Tasks header.
  app.taskStore().softDelete(*app.taskStore().byId(QStringLiteral("loose")));
  // The store was changed directly, so the bus is notified by hand to make the panel list again;
  // app hands the bus out as const, hence the cast.
  const_cast<ChangeBus&>(app.itemsBus()).notify();
  settle();
  EXPECT_EQ(shown(), QStringList({"Events (2)", "newer", "shared", "older", "Goals (1)", "goal"}));

  // A goal row does nothing; an event row opens its editor; a row whose
  // record went meanwhile does nothing.
  QTest::mouseClick(row(QStringLiteral("goal")), Qt::LeftButton);
  EXPECT_FALSE(shownDialog());
  // No notify this time: the row stays on screen while its record is gone, which is the state the
  // click has to cope with.
  app.eventStore().softDelete(*app.eventStore().byId(QStringLiteral("older")));
  QTest::mouseClick(row(QStringLiteral("older")), Qt::LeftButton);
  EXPECT_FALSE(shownDialog());
  QTest::mouseClick(row(QStringLiteral("newer")), Qt::LeftButton);
  QDialog* editor = shownDialog();
  ASSERT_TRUE(editor);
  editor->reject();
}

TEST_F(SearchPanelTest, PagesOfThirtyGrowAsTheListIsScrolledAndStartAgainOnNewFilters) {
  // Ids are padded to two digits, t00 to t74, and each task is assigned one day after the one
  // before, from 1 January to 16 March. The highest number is therefore the newest and comes
  // first.
  for (int i = 0; i < 75; ++i)
    make.task(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')),
              {.assignedDate = at(2026, 1, 1).addDays(i)});
  open();
  const auto footer = [&] {
    const QStringList all = shown();
    return all.isEmpty() || !all.last().startsWith(QStringLiteral("Showing")) ? QString()
                                                                               : all.last();
  };
  EXPECT_EQ(shown().first(), "Tasks (75)");
  EXPECT_EQ(shown().at(1), "t74");
  EXPECT_EQ(footer(), "Showing 30 of 75 — scroll for more");
  const auto scrollToEnd = [&] {
    QScrollBar* bar = results()->verticalScrollBar();
    // The maximum is read on each round, so the loop would run on if the list grew beneath it. The
    // counts below expect one page per call, with the new rows in place once settle() has run.
    for (int i = 0; i < 400 && bar->value() < bar->maximum(); ++i) wheelDown(results()->viewport());
    settle();
    root->paintNow();
  };
  scrollToEnd();
  EXPECT_EQ(footer(), "Showing 60 of 75 — scroll for more");
  // One header, sixty rows and the footer make 62 entries; once all 75 rows are in, the footer
  // goes and 76 remain.
  EXPECT_EQ(shown().size(), 1 + 60 + 1);
  scrollToEnd();
  EXPECT_EQ(footer(), "");
  EXPECT_EQ(shown().size(), 1 + 75);

  QTest::mouseClick(field(), Qt::LeftButton);
  type(QStringLiteral("t"));
  EXPECT_EQ(footer(), "Showing 30 of 75 — scroll for more");
}

TEST_F(SearchPanelTest, ChipsNameTheirFiltersAndRemoveExactlyThem) {
  auto gone = make.tag(QStringLiteral("gone"), TagKind::Mode);
  make.tag(QStringLiteral("deep"), TagKind::Mode)->name = QStringLiteral("Deep work");
  ReflectionFilters f;
  f.dateRange = days({2026, 1, 5}, {2026, 1, 5});
  f.dueRange = days({2026, 1, 5}, {2026, 1, 7});
  f.completion = Completion::incomplete;
  f.kinds = {HitKind::goal, HitKind::event};
  f.modeIds.insert(QStringLiteral("deep"));
  f.modeIds.insert(QStringLiteral("gone"));
  f.labelIds.insert(QStringLiteral("nolabel"));
  f.pathIds.insert(QStringLiteral("noproject"));
  // Deleted before the panel opens, so the filter holds an id with no living record, like
  // "nolabel" and "noproject", which never had one here. Such chips fall back to the bare kind:
  // Mode, Label, Project.
  app.tagStore().softDelete(*gone);
  open(f);
  EXPECT_EQ(chips(), QStringList({"In Mon, Jan 5", "Due Mon, Jan 5 – Wed, Jan 7", "Incomplete",
                                  "Goals", "Events", "Deep work", "Mode", "Label", "Project"}));
  EXPECT_EQ(shown(), QStringList({"No matches"}));

  Chip* mode = nullptr;
  for (Chip* c : panel->findChildren<Chip*>(QStringLiteral("activeFilterChip")))
    if (c->label() == QStringLiteral("Mode") && c->isVisible()) mode = c;
  ASSERT_TRUE(mode);
  // Aimed at the chip's delete area, not its middle. The id behind this chip is "gone", so "deep"
  // must stay in modeIds.
  QTest::mouseClick(mode, Qt::LeftButton, {}, mode->deleteRect().center());
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].modeIds.ids(), QStringList({"deep"}));
  EXPECT_EQ(emitted[0].kinds, f.kinds);
  EXPECT_EQ(emitted[0].dueRange, f.dueRange);

  // The picker reopens on the days of each range.
  QDialog* dialog = openFilters();
  ASSERT_TRUE(dialog);
  tap(shownNamed(dialog, QStringLiteral("dueRangeButton")));
  ASSERT_TRUE(calendar());
  // The stored range ends at 8 January 00:00, but the picker works in included days, so the last
  // selected day is the 7th.
  EXPECT_EQ(calendar()->selection(), DayRange({2026, 1, 5}, {2026, 1, 7}));
  clickIn(calendar()->window(), QStringLiteral("Cancel"));
  tap(shownNamed(dialog, QStringLiteral("dateRangeButton")));
  ASSERT_TRUE(calendar());
  EXPECT_EQ(calendar()->selection(), DayRange({2026, 1, 5}, {2026, 1, 5}));
  clickIn(calendar()->window(), QStringLiteral("Cancel"));
  clickIn(dialog, QStringLiteral("Cancel"));
}

TEST_F(SearchPanelTest, AnEmptyListInvitesOrSaysNoMatches) {
  open();
  EXPECT_EQ(shown(), QStringList({"Search your history"}));
  type(QStringLiteral("x"));
  EXPECT_EQ(shown(), QStringList({"No matches"}));
}

// A range ends at the midnight after its last day: across the autumn change
// the last day stays in, and a spring day is labelled as one day.
TEST_F(SearchPanelTest, RangesCountCalendarDaysAcrossDaylightSavingChanges) {
  // 26 October 2025 has 25 hours in Berlin. Midnight plus 24 hours would be 23:00 that evening,
  // exactly where "late" starts, and an exclusive end there would drop it; "after" starts on the
  // true end and must stay out.
  make.event(QStringLiteral("late"), at(2025, 10, 26, 23));
  make.event(QStringLiteral("after"), at(2025, 10, 27, 0));
  // 30 March 2025 has 23 hours, so midnight plus 24 would reach 01:00 on the 31st and make one day
  // look like two.
  make.event(QStringLiteral("spring"), at(2025, 3, 30, 20));
  open();
  chooseDateRange({2025, 10, 24}, {2025, 10, 26});
  EXPECT_EQ(chips(), QStringList({"In Fri, Oct 24 – Sun, Oct 26"}));
  ASSERT_FALSE(emitted.empty());
  EXPECT_EQ(emitted.back().dateRange->end, at(2025, 10, 27));
  EXPECT_EQ(shown(), QStringList({"Events (1)", "late"}));

  chooseDateRange({2025, 3, 30}, {2025, 3, 30});
  EXPECT_EQ(chips(), QStringList({"In Sun, Mar 30"}));
  EXPECT_EQ(shown(), QStringList({"Events (1)", "spring"}));
  QDialog* dialog = openFilters();
  ASSERT_TRUE(dialog);
  tap(shownNamed(dialog, QStringLiteral("dateRangeButton")));
  ASSERT_TRUE(calendar());
  EXPECT_EQ(calendar()->selection(), DayRange({2025, 3, 30}, {2025, 3, 30}));
  clickIn(calendar()->window(), QStringLiteral("Cancel"));
  clickIn(dialog, QStringLiteral("Cancel"));
}

// Pictures of grouped results with chips, the filter dialog and the range
// picker, light and dark, wide and narrow.
TEST_F(SearchPanelTest, PaintsResultsChipsDialogAndPicker) {
  auto deep = make.tag(QStringLiteral("deep"), TagKind::Mode);
  deep->name = QStringLiteral("Deep work");
  deep->colorValue = 0xFF5B6CF0;
  auto health = make.tag(QStringLiteral("health"), TagKind::Mode);
  health->name = QStringLiteral("Health");
  health->colorValue = 0xFF14B8A6;
  make.tag(QStringLiteral("focus"), TagKind::Label)->name = QStringLiteral("Focus");
  auto path = make.tag(QStringLiteral("launch"), TagKind::Path);
  path->name = QStringLiteral("Launch");
  path->colorValue = 0xFFF97316;
  make.task(QStringLiteral("outline"), {.assignedDate = at(2026, 3, 9), .modeId = QStringLiteral("deep")})
      ->name = QStringLiteral("Outline the launch plan");
  make.task(QStringLiteral("pack"), {.assignedDate = at(2026, 3, 11)})->name =
      QStringLiteral("Pack the gym bag with a very long name that will not fit on one narrow line");
  make.event(QStringLiteral("write"), at(2026, 3, 9, 9),
             {.taskIds = {QStringLiteral("outline")}, .modeId = QStringLiteral("deep")})
      ->name = QStringLiteral("Writing block");
  make.event(QStringLiteral("run"), at(2026, 3, 8, 7), {.modeId = QStringLiteral("health")})->name =
      QStringLiteral("Morning run");
  make.goal(QStringLiteral("ship"))->name = QStringLiteral("Ship the launch");
  auto c = make.chapter(QStringLiteral("spring"));
  c->name = QStringLiteral("Spring sprint");
  ReflectionFilters f;
  f.dateRange = days({2026, 3, 1}, {2026, 3, 12});
  f.kinds = {HitKind::event, HitKind::task, HitKind::chapter};
  for (const ThemeMode look : {ThemeMode::light, ThemeMode::dark}) {
    QCoro::waitFor(root->settings().setThemeMode(look));
    for (const int width : {1280, 480}) {
      emitted.clear();
      // Each round builds a new panel from a copy of f, so nothing tapped in the round before
      // carries over.
      open(f, {width, 800});
      const QString name = QStringLiteral("search-%1-%2")
                               .arg(look == ThemeMode::light ? "light" : "dark")
                               .arg(width);
      EXPECT_EQ(shown().first(), "Events (2)");
      saveSnapshot(root->grab().toImage(), name + QStringLiteral("-results"));
      QDialog* dialog = openFilters();
      ASSERT_TRUE(dialog);
      tap(chipIn(dialog, QStringLiteral("Deep work")));
      saveSnapshot(dialog->grab().toImage(), name + QStringLiteral("-dialog"));
      tap(shownNamed(dialog, QStringLiteral("dateRangeButton")));
      ASSERT_TRUE(calendar());
      saveSnapshot(calendar()->window()->grab().toImage(), name + QStringLiteral("-picker"));
      // Closed from the inside out. Dialogs are found by name among the visible ones, so one left
      // open could be taken for the next round's.
      clickIn(calendar()->window(), QStringLiteral("Cancel"));
      clickIn(dialog, QStringLiteral("Cancel"));
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
