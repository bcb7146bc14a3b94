/*
 * Gives the Reflect screen tests a running app, a page inside the root window and helpers that
 * read and click the journal the way a user would. A test adds its records and settings, calls
 * show() to put a new ReflectionPage on the root, then looks widgets up by object name or text.
 * The click helpers end in settle(), which runs pending events, deletions and a paint, so the next
 * check sees the finished screen. The lookups go through the page pointer, so it has to be set
 * before any of them is used. The counting database can stand in for real storage when a test
 * needs to know how often changed rows are written.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "models/calendar.h"
#include "pages/reflection/journal_note_fields.h"
#include "pages/reflection/journal_panel.h"
#include "pages/reflection/journal_parts.h"
#include "pages/reflection/reflection_page.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "state/database/record_database.h"
#include "widgets/agenda_harness.h"

namespace lumenfold::test {

// A database that keeps nothing and counts the writes of changed rows.
class CountingDatabase : public RecordDatabase {
 public:
  // The counter is shared with the test, which can read and reset it after the database itself has
  // been handed over as a unique_ptr.
  explicit CountingDatabase(std::shared_ptr<int> writes) : writes_(std::move(writes)) {}

  QCoro::Task<LoadedRecords> loadAll(const QString&) override { co_return LoadedRecords{}; }
  QCoro::Task<LoadedUsers> loadUsers() override { co_return LoadedUsers{}; }
  QCoro::Task<> saveChanges(const QString&, const RecordLists& records,
                            const RemovedIds&) override {
    // A save with no changed records adds nothing, even when it carries removed ids. A save of
    // five rows counts once, as one write.
    if (records.size() > 0) ++*writes_;
    co_return;
  }
  QCoro::Task<> saveAll(const QString&, const RecordLists&,
                        const std::vector<SkippedRow>&) override {
    co_return;
  }
  QCoro::Task<> saveUsers(const std::vector<std::shared_ptr<AppUser>>&,
                          const std::vector<SkippedRow>&) override {
    co_return;
  }
  QCoro::Task<> deleteOwnRows(const QString&) override { co_return; }
  QCoro::Task<> clearLocalCache() override { co_return; }
  QCoro::Task<> setMeta(const QString&, const QString&) override { co_return; }
  QCoro::Task<std::optional<QString>> getMeta(const QString&) override { co_return std::nullopt; }
  QCoro::Task<> deleteMetaWithPrefixes(const QStringList&) override { co_return; }

 private:
  std::shared_ptr<int> writes_;
};

// The production root in Berlin at noon on Tuesday 10 March 2026 with the
// Reflect screen set as its screen.
class JournalHarness : public AgendaHarness {
 protected:
  // Each call builds a new page, so pointers into the former page must not be used afterwards. The
  // window is activated because Qt gives keyboard focus only to widgets of the active window.
  void show(QSize size = {1280, 800}) {
    page = new ReflectionPage;
    root->resize(size);
    root->setScreen(page);
    root->show();
    root->activateWindow();
    settle();
  }
  // One handled event may post another, hence several rounds. Deferred deletes are sent by hand
  // because processEvents() alone may leave them waiting, and replaced widgets would still be
  // found by the lookups.
  void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    root->paintNow();
  }

  JournalPanel* journal() const { return page->panels().journal(); }

  // The shown widget of that name and type inside the journal.
  template <typename T = QWidget>
  T* shown(const QString& name) const {
    // Visibility is asked relative to the journal, so a hidden widget of the same name is passed
    // over whether or not the window itself is on screen.
    for (T* w : journal()->findChildren<T*>(name))
      if (w->isVisibleTo(journal())) return w;
    return nullptr;
  }
  // Every text shown in the journal, labels and cut texts alike.
  QStringList texts() const {
    // Labels come first and cut texts after them, so two positions in the list tell the order on
    // screen only for texts of the same kind.
    QStringList out;
    for (QLabel* l : journal()->findChildren<QLabel*>())
      if (l->isVisibleTo(journal()) && !l->text().isEmpty()) out << l->text();
    for (ElidedText* t : journal()->findChildren<ElidedText*>())
      if (t->isVisibleTo(journal())) out << t->text();
    return out;
  }
  QString title() const {
    QLabel* t = shown<QLabel>(QStringLiteral("journalTitle"));
    return t ? t->text() : QString();
  }
  QString link() const {
    QLabel* t = shown<QLabel>(QStringLiteral("journalLinkText"));
    return t ? t->text() : QString();
  }
  // A null point means the centre, and QPoint(0, 0) is null too, so the exact top left corner
  // cannot be asked for. A missing widget fails the test but returns only from this method; the
  // caller goes on.
  void click(QWidget* w, QPoint at = {}) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    settle();
  }
  void clickNamed(const QString& name) { click(shown(name)); }
  // Clicks a shown label of the journal; the list takes the focus.
  void clickText(const QString& text) {
    // The loop is left with the click, since settling may delete the other labels in the list.
    for (QLabel* l : journal()->findChildren<QLabel*>())
      if (l->isVisibleTo(journal()) && l->text() == text) return click(l);
    ADD_FAILURE() << "no label " << text.toStdString();
  }
  // The note field of a record shown in the journal.
  template <typename T>
  T* field(const QString& id) const {
    for (T* f : journal()->findChildren<T*>())
      if (f->recordId() == id && f->isVisibleTo(journal())) return f;
    return nullptr;
  }
  // Gives -1 when no scroll area is shown, which keeps that case apart from a list standing at the
  // top, 0.
  int scrollValue() const {
    auto* scroll = shown<QScrollArea>(QStringLiteral("journalScroll"));
    return scroll ? scroll->verticalScrollBar()->value() : -1;
  }

  // Both days are dates in March 2026 and both belong to the chapter: 4 and 4 make a chapter of
  // one day.
  std::shared_ptr<Chapter> chapter(const QString& name, int firstDay, int lastDay,
                                   QStringList goalIds = {}) {
    std::shared_ptr<Chapter> c = make.chapter(name);
    c->startDate = DateTime::local(2026, 3, firstDay);
    c->endDate = DateTime::local(2026, 3, lastDay);
    c->goalIds = std::move(goalIds);
    return c;
  }
  std::shared_ptr<Event> event(const QString& name, int day, int hour, const QString& notes = {},
                               std::optional<QString> calendarId = {}) {
    std::shared_ptr<Event> e = make.event(name, DateTime::local(2026, 3, day, hour),
                                          {.notes = notes, .calendarId = std::move(calendarId)});
    return e;
  }
  std::shared_ptr<Calendar> disabledCalendar() {
    auto c = std::make_shared<Calendar>(Calendar::Args{
        .id = QStringLiteral("off"), .name = QStringLiteral("Off"), .enabled = false});
    app.calendarStore().add(c);
    return c;
  }
  // Holds the task while the event loop runs, so that the change and the page's answer to it are
  // through before the next line of the test.
  void setting(QCoro::Task<> task) {
    [[maybe_unused]] QCoro::Task<> run = std::move(task);
    settle();
  }

  ModelRecords make{app};
  SettingsController& settings = root->settings();
  // Null until show() or the test itself sets it; journal() and the helpers built on it
  // dereference it unchecked.
  ReflectionPage* page = nullptr;
};

}  // namespace lumenfold::test
