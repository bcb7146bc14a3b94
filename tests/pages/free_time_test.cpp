// The Now panel's free time: countdown, suggestions and create-now, in the
// production root with the fake clock.
#include "pages/active/free_time.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <chrono>

#include "models/calendar.h"
#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

using namespace std::chrono_literals;
using TaskPtr = std::shared_ptr<Task>;
using EventPtr = std::shared_ptr<Event>;

// Holds the view in the root at 13:20 by the fake clock. Tests create their tasks and events
// first, then call `show`, and move time only through `tick`.
class FreeTimeTest : public AgendaHarness {
 protected:
  // Set before a view exists, because `show` passes the current time to the view's constructor.
  FreeTimeTest() { clock.set(at(13, 20)); }

  static DateTime at(int hour, int minute) { return DateTime::local(2026, 3, 10, hour, minute); }

  TaskPtr todo(const char* id, int minutes) {
    TaskPtr t = make.task(QString::fromLatin1(id), {.assignedDate = kDay});
    t->estimatedMinutes = minutes;
    return t;
  }
  // Without a length in `args` the event lasts an hour, as the locked-event text below shows with
  // 1:32 PM – 2:32 PM. The id serves as the name too.
  EventPtr upcoming(const char* id, DateTime start, Event::Args args = {}) {
    return make.event(QString::fromLatin1(id), start, std::move(args));
  }

  // The view as the panel builds it: a dismissal adds to the set and
  // refreshes.
  void show(EventPtr next, QSize size = {640, 720}) {
    // Kept in a member because the dismissal callback runs long after `show` has returned. A null
    // event means that nothing is coming up.
    next_ = std::move(next);
    view = new FreeTimeView(next_, clock.now(), dismissed, [this](const QString& id) {
      dismissed.insert(id);
      view->refresh(next_, clock.now(), dismissed);
    });
    root->resize(size);
    // The new view takes the place of the earlier one, so a widget pointer fetched before a second
    // `show` must not be used after it.
    root->setScreen(view);
    root->show();
    root->paintNow();
  }
  void tick(int seconds = 1) {
    // Goes second by second, as a running clock would, so `tick(60)` updates the view sixty times
    // and a fault in any single update can show.
    for (int i = 0; i < seconds; ++i) {
      clock.advance(1s);
      view->setNow(clock.now());
    }
  }

  QLabel* label(const char* name) const {
    auto* l = view->findChild<QLabel*>(QString::fromLatin1(name));
    // A hidden label counts as missing. `isVisibleTo` asks about the view alone, so the answer
    // does not depend on the window being on screen.
    return l && l->isVisibleTo(view) ? l : nullptr;
  }
  QString text(const char* name) const {
    QLabel* l = label(name);
    // A missing label reads as empty text, so a comparison fails instead of crashing.
    return l ? l->text() : QString();
  }
  QPushButton* startItNow() const {
    return view->findChild<QPushButton*>(QStringLiteral("startItNow"));
  }
  QStringList suggestions() const {
    QStringList ids;
    // The strip may be absent, so an empty list means either no strip or a strip without tasks.
    if (UnscheduledTasksStrip* strip = view->strip())
      for (const TaskPtr& t : strip->tasks()) ids << t->id;
    return ids;
  }
  QLineEdit* field() const { return view->createNowField()->field(); }

  void typeAndStart(const QString& name) {
    // The keys go in at the caret and add to any text already there; a test that wants a fresh
    // name clears the field first.
    QTest::keyClicks(field(), name);
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("createNowStart")),
                      Qt::LeftButton);
  }
  static QStringList dialogButtons(QDialog* dialog) {
    QStringList out;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->isVisibleTo(dialog)) out << visibleText(b);
    return out;
  }
  EventPtr eventNamed(const QString& name) const {
    // New events get ids the tests do not know, so they are looked up by name. The first live
    // match wins, and null means that none was made.
    for (const EventPtr& e : app.eventStore().live())
      if (e->name == name) return e;
    return nullptr;
  }
  // Clicks the dialog's button and lets the flow after it run.
  void answer(QDialog* dialog, const QString& button) {
    QAbstractButton* b = buttonReading(dialog, button);
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(b) << button.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    // What follows the answer runs from the event loop, and one step may queue another, so a
    // single pass might not reach the end. The dialog pointer should not be used after this.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  ModelRecords make{app};
  FreeTimeView* view = nullptr;
  // Belongs to the test and not to the view, so dismissals survive a refresh; the view is given
  // the set each time.
  QSet<QString> dismissed;

 private:
  EventPtr next_;
};

TEST_F(FreeTimeTest, CountdownReadsTheTimeLeftAndSuggestionsFitIt) {
  // From 13:20 to 14:00 is 40 minutes. A task of exactly that length still fits, and one of 45
  // does not.
  todo("fits", 40);
  todo("long", 45);
  todo("short", 15);
  show(upcoming("Lunch", at(14, 0)));
  EXPECT_EQ(text("upNext"), QStringLiteral("UP NEXT"));
  EXPECT_EQ(text("freeTimeTitle"), QStringLiteral("Lunch"));
  EXPECT_EQ(text("nextAt"), QStringLiteral("at 2:00 PM"));
  EXPECT_EQ(text("startsIn"), QStringLiteral("starts in"));
  EXPECT_EQ(text("countdown"), QStringLiteral("00:40:00"));
  EXPECT_EQ(suggestions(), (QStringList{"fits", "short"}));

  // A minute later only the short task still fits; the countdown label is
  // the same one, counting down.
  QLabel* countdown = label("countdown");
  tick();
  EXPECT_EQ(text("countdown"), QStringLiteral("00:39:59"));
  tick(59);
  // The same pointer proves that the label was updated in place and not rebuilt.
  EXPECT_EQ(label("countdown"), countdown);
  EXPECT_EQ(text("countdown"), QStringLiteral("00:39:00"));
  EXPECT_EQ(suggestions(), (QStringList{"short"}));
}

TEST_F(FreeTimeTest, WithoutANextEventNothingIsScheduledAndTimeDoesNotLimit) {
  todo("marathon", 300);
  // With no event ahead there is no limit, so even a 300-minute task is suggested.
  show(nullptr);
  EXPECT_EQ(text("freeTimeTitle"), QStringLiteral("Nothing scheduled"));
  EXPECT_TRUE(label("freeTimeIcon"));
  EXPECT_FALSE(label("countdown"));
  EXPECT_FALSE(startItNow());
  EXPECT_EQ(suggestions(), QStringList{"marathon"});
}

TEST_F(FreeTimeTest, OnlyASoftPersonalNextEventCanBeStartedNow) {
  // The source address and kind make this a synced calendar, whose events cannot be moved from
  // here.
  app.calendarStore().add(std::make_shared<Calendar>(
      Calendar::Args{.id = "feed", .name = "Feed", .sourceUrl = "https://example.org/cal.ics",
                     .sourceKind = "google"}));
  struct Case {
    const char* name;
    Event::Args args;
    bool startable;
  };
  const Case cases[] = {
      {"soft", {}, true},
      {"hard", {.isHard = true}, false},
      {"synced", {.calendarId = QStringLiteral("feed")}, false},
  };
  for (const Case& c : cases) {
    // Earlier cases stay in the store, but the event passed as next is the one the button depends
    // on.
    show(upcoming(c.name, at(14, 0), c.args));
    EXPECT_EQ(startItNow() != nullptr, c.startable) << c.name;
  }

  // The soft one moves to now in one step.
  const EventPtr soft = app.eventById(QStringLiteral("soft"));
  show(soft);
  QTest::mouseClick(startItNow(), Qt::LeftButton);
  // The stored event itself changes, so the pointer fetched before the click shows the new start.
  EXPECT_EQ(soft->start, at(13, 20));
  // With nothing to undo, `value_or` turns the missing label into an empty string, and the check
  // fails without throwing.
  EXPECT_EQ(app.undo().undoLabel().value_or(QString()), QStringLiteral("Start event now"));
}

TEST_F(FreeTimeTest, AHardEventAheadOffersToShortenTheNewEvent) {
  // Twelve minutes ahead, while a new event takes 30 and would run until 13:50. The gap from 13:20
  // to 13:32 is the length the dialog offers.
  const EventPtr meeting = upcoming("Board", at(13, 32), {.isHard = true});
  show(meeting);
  typeAndStart(QStringLiteral("Writing"));
  QDialog* dialog = shownDialog<QDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Runs into a locked event"));
  EXPECT_EQ(dialogButtons(dialog),
            (QStringList{"Cancel", "Overlap anyway", "Shorten to 12 min"}));
  QStringList texts;
  for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QString::fromUtf8(
      "\"Board\" is locked at 1:32 PM – 2:32 PM. A 30-minute event starting now would "
      "overlap it.")))
      << texts.join(u'|').toStdString();

  answer(dialog, QStringLiteral("Shorten to 12 min"));
  const EventPtr made = eventNamed(QStringLiteral("Writing"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->start, at(13, 20));
  EXPECT_EQ(made->durationMinutes, 12);
  EXPECT_FALSE(made->isHard);
  // The field is emptied only once the event exists; the next test shows that cancelling keeps the
  // text.
  EXPECT_EQ(field()->text(), QString());
  EXPECT_EQ(app.undo().undoLabel().value_or(QString()), QStringLiteral("Start event"));
}

TEST_F(FreeTimeTest, AHardEventUnderwayOffersOnlyCancelAndOverlap) {
  // Runs from 13:00 to 14:00, so it already covers 13:20 and there is no gap to shorten to.
  upcoming("Call", at(13, 0), {.isHard = true});
  // The view is told of no next event and the question still comes, so the overlap check does not
  // rely on that argument.
  show(nullptr);
  typeAndStart(QStringLiteral("Writing"));
  QDialog* dialog = shownDialog<QDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialogButtons(dialog), (QStringList{"Cancel", "Overlap anyway"}));

  // Cancelling keeps the text and makes nothing.
  answer(dialog, QStringLiteral("Cancel"));
  EXPECT_FALSE(eventNamed(QStringLiteral("Writing")));
  EXPECT_EQ(field()->text(), QStringLiteral("Writing"));

  // The name is still in the field after the cancel, so pressing start is enough; typing again
  // would double it.
  QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("createNowStart")),
                    Qt::LeftButton);
  dialog = shownDialog<QDialog>();
  ASSERT_TRUE(dialog);
  answer(dialog, QStringLiteral("Overlap anyway"));
  const EventPtr made = eventNamed(QStringLiteral("Writing"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->durationMinutes, 30);
  EXPECT_EQ(field()->text(), QString());
}

TEST_F(FreeTimeTest, TheFlowStopsQuietlyWhenTheViewWentAwayDuringTheQuestion) {
  upcoming("Call", at(13, 0), {.isHard = true});
  show(nullptr);
  typeAndStart(QStringLiteral("Writing"));
  QDialog* dialog = shownDialog<QDialog>();
  ASSERT_TRUE(dialog);
  // Takes the view away while its dialog stays open. From here `view` must not be used, and the
  // flow waiting on the answer has to notice as well.
  root->setScreen(nullptr);
  answer(dialog, QStringLiteral("Overlap anyway"));
  EXPECT_FALSE(eventNamed(QStringLiteral("Writing")));
}

TEST_F(FreeTimeTest, StartingWithNothingInTheWayAsksNothingAndABlankNameDoesNothing) {
  show(upcoming("Lunch", at(14, 0)));
  typeAndStart(QStringLiteral("   "));
  // The one live event is Lunch, so the blank name has added nothing.
  EXPECT_EQ(app.eventStore().live().size(), 1u);
  field()->clear();
  // The spaces around the name are trimmed before it is stored. The new event ends at 13:50, ahead
  // of Lunch, so no question is due.
  QTest::keyClicks(field(), QStringLiteral("  Inbox zero "));
  QTest::keyClick(field(), Qt::Key_Return);
  EXPECT_FALSE(shownDialog<QDialog>());
  const EventPtr made = eventNamed(QStringLiteral("Inbox zero"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->durationMinutes, 30);
  EXPECT_EQ(made->start, at(13, 20));
}

TEST_F(FreeTimeTest, DismissingASuggestionBringsTheNextEligibleOne) {
  // Two places for three tasks leave "c" waiting until a dismissal frees one.
  [[maybe_unused]] auto limit = root->settings().setDoNowSlots(2, /*mobile=*/false);
  QApplication::processEvents();
  todo("a", 10);
  todo("b", 10);
  todo("c", 10);
  show(nullptr);
  // Must hold before the lookup below, which follows the result of `findChild` without a null
  // check.
  ASSERT_EQ(suggestions(), (QStringList{"a", "b"}));
  auto* close = view->strip()->findChild<QWidget*>(QStringLiteral("suggestion-a"))
                    ->findChild<QToolButton*>(QStringLiteral("dismissSuggestion"));
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_EQ(dismissed, QSet<QString>{"a"});
  EXPECT_EQ(suggestions(), (QStringList{"b", "c"}));
}

TEST_F(FreeTimeTest, PressingASuggestionSchedulesItNow) {
  const TaskPtr task = todo("Tidy", 20);
  show(nullptr);
  QWidget* button = view->strip()->findChild<QWidget*>(QStringLiteral("suggestion-Tidy"));
  // On the name, clear of the close icon.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, button->height() / 2));
  QApplication::processEvents();
  // Stops the test here if nothing was scheduled, because `first()` needs a list that is not
  // empty.
  ASSERT_EQ(task->eventIds.size(), 1);
  EXPECT_EQ(app.eventById(task->eventIds.first())->start, at(13, 20));
  EXPECT_EQ(app.undo().undoLabel().value_or(QString()), QStringLiteral("Schedule task"));
  // The suggestions follow the change at the next tick.
  tick();
  EXPECT_EQ(suggestions(), QStringList());
}

TEST_F(FreeTimeTest, TicksKeepTheFieldsFocusCaretAndText) {
  todo("fits", 40);
  show(upcoming("Lunch", at(14, 0)));
  root->activateWindow();
  // A widget has keyboard focus only in an active window, so the checks on `hasFocus` would fail
  // without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  QTest::mouseClick(field(), Qt::LeftButton);
  QTest::keyClicks(field(), QStringLiteral("Draft"));
  // Two steps left move the caret from 5 to 3, away from the end, where a field whose text was set
  // again would leave it.
  QTest::keyClick(field(), Qt::Key_Left);
  QTest::keyClick(field(), Qt::Key_Left);
  QLineEdit* typed = field();
  ASSERT_TRUE(typed->hasFocus());
  // A full minute also drops the 40-minute task from the suggestions, so the field has to survive
  // that change as well as the countdown.
  tick(60);
  EXPECT_EQ(field(), typed);
  EXPECT_TRUE(typed->hasFocus());
  EXPECT_EQ(typed->cursorPosition(), 3);
  EXPECT_EQ(typed->text(), QStringLiteral("Draft"));
  EXPECT_EQ(text("countdown"), QStringLiteral("00:39:00"));
  // Typing once more shows that the caret really works: the letter lands after "Dra".
  QTest::keyClicks(typed, QStringLiteral("x"));
  EXPECT_EQ(typed->text(), QStringLiteral("Draxft"));
}

TEST_F(FreeTimeTest, Pictures) {
  // Only saves images for a person to look at, so it is skipped unless the folder variable is set.
  if (!std::getenv("LUMENFOLD_SNAPSHOT_DIR")) GTEST_SKIP() << "no snapshot folder";
  todo("Answer the landlord", 15);
  todo("Stretch", 10)->modeId = make.tag(QStringLiteral("m"), TagKind::Mode)->id;
  app.tagById(QStringLiteral("m"))->colorValue = 0xff4caf50;
  // Long enough to show how a suggestion copes with the 280 px width.
  todo("Plan the week's meals and write the shopping list", 30);
  const EventPtr lunch = upcoming("Lunch with Sam", at(14, 0), {.location = "Café Kranzler"});
  const EventPtr board = upcoming("Board review", at(13, 32), {.isHard = true});
  for (const bool dark : {false, true}) {
    [[maybe_unused]] auto mode = root->settings().setThemeMode(dark ? ThemeMode::dark
                                                                    : ThemeMode::light);
    QApplication::processEvents();
    for (const int width : {640, 280}) {
      const QString tail = QStringLiteral("-%1-%2").arg(dark ? "dark" : "light").arg(width);
      show(lunch, {width, 720});
      saveSnapshot(root->grab().toImage(), QStringLiteral("free_time_next") + tail);
      show(nullptr, {width, 720});
      saveSnapshot(root->grab().toImage(), QStringLiteral("free_time_none") + tail);
      // The locked-event dialog is pictured once per theme, at the wide size only.
      if (width != 640) continue;
      [[maybe_unused]] auto asking = askHardOverlap(view, *board);
      QDialog* dialog = shownDialog<QDialog>();
      ASSERT_TRUE(dialog);
      saveSnapshot(dialog->grab().toImage(), QStringLiteral("free_time_locked") + tail);
      // Closes the dialog, so that the next theme finds its own and not this one.
      answer(dialog, QStringLiteral("Cancel"));
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
