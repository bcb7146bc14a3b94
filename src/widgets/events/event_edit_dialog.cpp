/*
 * Runs the editor of one calendar event, from building its fields to saving, sharing or deleting
 * it, and the flow that creates a new event. The constructor copies the event's values into fields
 * and members; draft() gathers them again and save() hands them to the model as one command. The
 * tag and task sections get the event itself instead. Changes in the app state come back through
 * refreshShared(), which renews the share line and the repeat section. save() and remove() can
 * wait on further dialogs, so they check that this one still exists before going on.
 */
#include "widgets/events/event_edit_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "models/calendar.h"
#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "state/controllers/settings_controller.h"
#include "state/services/record_drafts.h"
#include "util/dates.h"
#include "widgets/events/event_editor_sections.h"
#include "widgets/events/event_time_cells.h"
#include "widgets/events/map_pin_button.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/cloud_services_scope.h"
#include "widgets/kit/dialog_actions_row.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/provider_badge.h"
#include "widgets/kit/recurrence_field.h"
#include "widgets/kit/series_scope_dialog.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/task_sharing.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/tags/tag_fields.h"

namespace lumenfold {

namespace {

constexpr int kNotesMinLines = 2;
constexpr int kNotesMaxLines = 4;
const QString kNewEventName = QStringLiteral("New event");
const QString kShareExplanation = QStringLiteral(
    "Moves this event into a shared space you own. People you invite see it previewed on their "
    "calendar and accept or decline it right there; once they accept, they see the same event "
    "live. You choose each invitee's role — viewers watch the event, editors can move it too.");
const QString kShareRepeatNote = QStringLiteral(
    "\n\nThis event repeats: only THIS occurrence is shared — it leaves the series, which keeps "
    "repeating without it.");

// The last answer covers every other kind, including the empty one that an event without sync has;
// its source button then reads "Open in your calendar feed".
QString providerLabelOf(const QString& kind) {
  if (kind == QStringLiteral("google")) return QStringLiteral("Google Calendar");
  if (kind == QStringLiteral("outlook")) return QStringLiteral("Outlook");
  return QStringLiteral("your calendar feed");
}

// Without a settings scope around the context, ghosting counts as off.
bool ghostingEnabled(const QWidget* context) {
  const SettingsController* settings = SettingsScope::maybeOf(context);
  return settings && settings->ghostToggleEnabled();
}

// The rounded panel that says where a synced event comes from.
class SyncedPanel : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.color(theme.colors.surfaceContainerHighest));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
};

QToolButton* iconButton(QWidget* parent, const QString& name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  return button;
}

}  // namespace

// The event must not be null. The parameter is moved away here, so the later initializers read
// event_; they run in the order of the header's declarations, where event_ has to stay ahead of
// the members computed from it.
EventEditDialog::EventEditDialog(std::shared_ptr<Event> event, bool isNew, QWidget* context)
    : ModalDialog(context),
      app_(AppScope::of(context)),
      cloud_(CloudServicesScope::maybeOf(context)),
      event_(std::move(event)),
      isNew_(isNew),
      synced_(app_.eventIsSynced(*event_)),
      dateMovable_(isNew || !app_.eventInSeries(*event_)),
      seededNotes_(app_.displayNotesFor(*event_)),
      isHard_(event_->isHard),
      reminders_(event_->reminders),
      recurrence_(event_->recurrence),
      isInstance_(event_->seriesId.has_value() && !event_->recurrence.repeats()) {
  setObjectName(QStringLiteral("eventEditDialog"));
  // Sorts the working copy only, nearest reminder first: 30, 5, 10 becomes 5, 10, 30. Reminders
  // with equal minutes keep their order.
  std::stable_sort(reminders_.begin(), reminders_.end(),
                   [](const Reminder& a, const Reminder& b) { return a.minutesBefore < b.minutesBefore; });
  // A synced event always ends up with a kind: "ics" stands in when it has no calendar id, the
  // calendar is not found, or the calendar names no kind.
  if (synced_) {
    const std::shared_ptr<Calendar> calendar =
        event_->calendarId ? app_.calendarById(*event_->calendarId) : nullptr;
    sourceKind_ = calendar && !calendar->sourceKind.isEmpty() ? calendar->sourceKind
                                                               : QStringLiteral("ics");
  }
  providerLabel_ = providerLabelOf(sourceKind_);
  // While the editor is open, sync leaves the event alone.
  hold_ = SyncHold(app_, event_->id);

  const QString title = isNew_ ? kNewEventName : QStringLiteral("Edit event");
  setWindowTitle(title);
  auto* outer = dialogColumn(this, QString());
  fitContentWidth(this, outer, kWidth);
  outer->addWidget(titleRow(title));
  // The sections go into this column, while the title and the action row are added to the outer
  // one.
  column_ = scrollingColumn(this, outer, tokens::kDialogMaxHeight);
  column_->parentWidget()->setObjectName(QStringLiteral("eventEditContent"));
  column_->setSpacing(tokens::kSpaceLg);

  if (synced_) {
    auto* panel = new SyncedPanel;
    panel->setObjectName(QStringLiteral("syncedPanel"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(10, 8, 10, 8);
    row->addWidget(new ProviderBadge(sourceKind_, tokens::kIconMd), 0, Qt::AlignTop);
    row->addWidget(mutedLine(QStringLiteral("Synced from ") + providerLabel_ +
                             QStringLiteral(" — name, time, notes and location follow the "
                                            "source. Tags and reminders are yours.")),
                   1);
    column_->addWidget(panel);
  }

  // A new event is already stored under a default name; the field starts blank instead of showing
  // it.
  name_ = new QLineEdit(isNew_ ? QString() : event_->name);
  name_->setObjectName(QStringLiteral("eventName"));
  name_->setReadOnly(synced_);
  column_->addWidget(captioned(QStringLiteral("Name"), name_));
  connect(name_, &QLineEdit::returnPressed, this, [this] { save(); });

  column_->addWidget(new TagFields({.record = event_, .showMode = true, .showLabels = false}));

  notes_ = new QPlainTextEdit(seededNotes_);
  notes_->setObjectName(QStringLiteral("eventNotes"));
  notes_->setReadOnly(synced_);
  notes_->setTabChangesFocus(true);
  setLineRange(notes_, kNotesMinLines, kNotesMaxLines);
  column_->addWidget(captioned(QStringLiteral("Notes"), notes_));
  column_->addWidget(locationRow());

  // Has to be created before the task section and the repeat section, since both ask it for the
  // date.
  times_ = new EventTimeFields({.start = event_->start,
                                .minutes = event_->durationMinutes,
                                .dateMovable = dateMovable_,
                                .readOnly = synced_});
  connect(times_, &EventTimeFields::durationSubmitted, this, [this] { save(); });
  if (synced_) {
    // A synced event has no lock, so the badge takes the ghosting callback; with ghosting off it
    // gets an empty one.
    const auto ghost = [this] { toggleEventGhostWithNotice(this, app_, event_); };
    times_->timeRow()->addWidget(
        new ProviderBadge(sourceKind_, tokens::kIconMd, std::nullopt,
                          ghostingEnabled(this) ? std::function<void()>(ghost) : nullptr),
        0, Qt::AlignBottom);
  } else {
    lock_ = iconButton(this, QStringLiteral("lockButton"));
    connect(lock_, &QToolButton::clicked, this, [this] {
      // The press that ghosted the event is not also a tap.
      if (std::exchange(longPressed_, false)) return;
      // Flips the working copy only; the event keeps its old state until Save.
      isHard_ = !isHard_;
      showLock();
    });
    // A hold works in this order: the press starts the timer, the timeout ghosts the event and
    // sets longPressed_, and the click that follows the release finds the flag, clears it and
    // leaves the lock alone. A release before the timeout stops the timer, so the click toggles
    // the lock as usual.
    if (ghostingEnabled(this)) {
      auto* hold = new QTimer(lock_);
      hold->setObjectName(QStringLiteral("lockHold"));
      hold->setSingleShot(true);
      hold->setInterval(ProviderBadge::kLongPress);
      connect(lock_, &QToolButton::pressed, hold, [hold, this] {
        // Leaving the button before letting go gives no click to clear the flag. Without this
        // reset, the next short tap would be swallowed.
        longPressed_ = false;
        hold->start();
      });
      connect(lock_, &QToolButton::released, hold, &QTimer::stop);
      connect(hold, &QTimer::timeout, this, [this] {
        longPressed_ = true;
        toggleEventGhostWithNotice(this, app_, event_);
      });
    }
    showLock();
    times_->timeRow()->addWidget(lock_, 0, Qt::AlignBottom);
  }
  // Depends on the source address alone, not on whether the event is synced.
  if (event_->sourceUrl) {
    openSource_ = iconButton(this, QStringLiteral("openSourceButton"));
    openSource_->setToolTip(QStringLiteral("Open in ") + providerLabel_);
    openSource_->setIcon(
        glyphIcon(Glyph::openInNew, palette().color(QPalette::PlaceholderText), tokens::kIconMd));
    connect(openSource_, &QToolButton::clicked, this, &EventEditDialog::openSource);
    times_->timeRow()->addWidget(openSource_, 0, Qt::AlignBottom);
  }
  column_->addWidget(times_);

  // Tasks attach on the day the dialog shows, saved or not.
  tasks_ = new EventTasksSection(event_, [this] { return times_->times().date(); });
  column_->addWidget(tasks_);
  column_->addWidget(new TagFields({.record = event_, .showMode = false, .showLabels = true}));
  if (event_->batchId) column_->addWidget(new BatchLinkRow(event_));
  // This box and the repeat box below are lasting holders: their content can be replaced later
  // without losing its place in the column.
  shareBox_ = new QWidget;
  shareBox_->setObjectName(QStringLiteral("eventShareBox"));
  bareColumn(shareBox_);
  column_->addWidget(shareBox_);
  rebuildShare();
  repeatBox_ = new QWidget;
  bareColumn(repeatBox_)->addWidget(repeatSection());
  column_->addWidget(repeatBox_);
  // Goes through the queued build instead of calling refreshShared() straight from the signal,
  // which may fire while one of the replaced widgets is still at work.
  connect(&app_, &AppState::changed, this, [this] { refreshLater_.request(); });
  remindersSection_ = new RemindersSection(reminders_);
  connect(remindersSection_, &RemindersSection::changed, this,
          [this] { reminders_ = remindersSection_->reminders(); });
  column_->addWidget(remindersSection_);

  save_ = filledButton(isNew_ ? QStringLiteral("Add") : QStringLiteral("Save"));
  save_->setObjectName(QStringLiteral("confirmButton"));
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // For a new event delete_ stays null and the action row is built without it; cancelling is what
  // takes such an event back. The caption is chosen once, from the share as known when the editor
  // opens.
  if (!isNew_) {
    const bool leaves = sharedDeleteLeaves(shares(), eventShare());
    delete_ = destructiveTextButton(leaves ? QStringLiteral("Leave") : QStringLiteral("Delete"));
    delete_->setObjectName(QStringLiteral("deleteButton"));
    connect(delete_, &QPushButton::clicked, this, [this] { remove(); });
  }
  outer->addWidget(new DialogActionsRow(delete_, {cancel, save_}));
  if (!synced_) name_->setFocus();
}

EventEditDialog::~EventEditDialog() = default;

QWidget* EventEditDialog::titleRow(const QString& title) {
  auto* row = new QWidget;
  QHBoxLayout* line = bareRow(row);
  line->addWidget(dialogTitle(title), 1);
  if (!isNew_) {
    more_ = iconButton(row, QStringLiteral("moreActionsButton"));
    more_->setToolTip(QStringLiteral("More actions"));
    more_->setIcon(
        glyphIcon(Glyph::moreVert, palette().color(QPalette::ButtonText), tokens::kIconMd));
    connect(more_, &QToolButton::clicked, this, [this] {
      // The menu can outlive the editor, hence the guarded pointer. Closing as rejected keeps the
      // working copies from being saved over what a menu action did.
      showEventEditorMenu(more_, app_, event_, [self = QPointer<EventEditDialog>(this)] {
        if (self) self->done(QDialog::Rejected);
      });
    });
    line->addWidget(more_);
  }
  return row;
}

QWidget* EventEditDialog::locationRow() {
  location_ = new QLineEdit(event_->location);
  location_->setObjectName(QStringLiteral("eventLocation"));
  location_->setReadOnly(synced_);
  // The layout sits inside the line edit, and the stretch pushes the pin to its end. It must be in
  // place before placeMapPin(), which adds the pin to it.
  auto* inner = new QHBoxLayout(location_);
  inner->setContentsMargins(0, 0, 2, 0);
  inner->addStretch(1);
  placeMapPin();
  connect(location_, &QLineEdit::textChanged, this, [this] { placeMapPin(); });
  return captioned(QStringLiteral("Location"), location_);
}

// The pin opens the place as typed now, and goes while the text is blank.
void EventEditDialog::placeMapPin() {
  // deleteLater() removes the old pin only once control is back in the event loop, so it is hidden
  // first; otherwise two pins could show for a moment.
  if (mapPin_) {
    mapPin_->hide();
    mapPin_->deleteLater();
  }
  auto* pin = new MapPinButton(location_->text(), tokens::kIconMd, location_, opener_);
  pin->setObjectName(QStringLiteral("mapPin"));
  mapPin_ = pin;
  location_->layout()->addWidget(pin);
  // Keeps typed text from running under the pin: a pin 24 wide reserves 28. With no button in the
  // pin, the text gets the full width back.
  location_->setTextMargins(0, 0, pin->button() ? pin->sizeHint().width() + 4 : 0, 0);
}

// Answers either a note or the field. The first reason that holds wins, so a synced event that is
// also shared names the source calendar. It runs again from refreshShared(), so it must read the
// current state each time.
QWidget* EventEditDialog::repeatSection() {
  std::optional<QString> note;
  if (synced_)
    note = QStringLiteral("Repeats follow the source calendar.");
  else if (event_->shareId)
    note = QStringLiteral("Shared events can't repeat.");
  else if (isInstance_)
    note = QStringLiteral("Part of a repeating series.");
  if (note) {
    repeatNote_ = mutedLine(*note);
    repeatNote_->setObjectName(QStringLiteral("repeatNote"));
    return repeatNote_;
  }
  repeatField_ = new RecurrenceField(recurrence_, times_->times().date());
  connect(repeatField_, &RecurrenceField::changed, this,
          [this](const Recurrence& rule) { recurrence_ = rule; });
  return repeatField_;
}

// Runs after any change of the app state, so it rebuilds the share line only if the share id or
// the shareable state differs from what is shown. If the event is gone from the model, the editor
// stays as it is.
void EventEditDialog::refreshShared() {
  const std::shared_ptr<Event> live = app_.eventById(event_->id);
  if (!live) return;
  if (live->shareId != shownShareId_ || AppState::shareableEvent(*live) != shownShareable_)
    rebuildShare();
  if (live->shareId && repeatField_) {
    // Sharing took the event out of its series; Save must not put the rule back.
    recurrence_ = live->recurrence;
    retireWidget(repeatField_);
    // Cleared so that the next state change does not retire the same field again and repeatField()
    // answers null beside the note.
    repeatField_ = nullptr;
    repeatBox_->layout()->addWidget(repeatSection());
  }
}

// Records what it is about to show, which refreshShared() later compares with the stored event.
// Once the services are gone, the box is emptied and hidden.
void EventEditDialog::rebuildShare() {
  shownShareId_ = event_->shareId;
  shownShareable_ = AppState::shareableEvent(*event_);
  clearLayout(shareBox_->layout());
  shareBox_->setVisible(cloud_ != nullptr);
  if (!cloud_) return;
  shareBox_->layout()->addWidget(shareSectionRow(
      this, shownShareable_, QStringLiteral("Shared — manage members"),
      [this] { [[maybe_unused]] auto run = shareEvent(); }, shares(), event_->shareId,
      QStringLiteral("Invite people")));
}

QCoro::Task<> EventEditDialog::shareEvent() {
  if (!cloud_) co_return;
  QPointer<EventEditDialog> self(this);
  EventSharing* sharing = cloud_->eventSharing();
  const std::optional<QString> owner = shares() ? shares()->uid() : std::nullopt;
  // The session, owner and event are copied into locals so that the share step never reaches into
  // the dialog, which may close while the flow waits.
  const std::shared_ptr<Event> event = event_;
  QString explanation = kShareExplanation;
  // Covers both an occurrence of a series and the event that carries the rule.
  if (event->seriesId || event->recurrence.repeats()) explanation += kShareRepeatNote;
  QCoro::Task<> flow = shareRecordFlow(
      this, explanation,
      [self] {
        if (self) self->refreshShared();
      },
      shares(),
      [sharing, owner, event] {
        return createRecordShare(sharing, &EventSharing::shareEvent, event, owner, QStringLiteral("event"));
      },
      QStringLiteral("Invite people to “") + event->name + QStringLiteral("”?"));
  co_await flow;
}

// Call it after every change of isHard_, and only when lock_ exists, so not for a synced event.
// The tip mentions the long press under the same setting that installs the hold timer.
void EventEditDialog::showLock() {
  const Theme& theme = ThemeScope::of(this);
  lock_->setIcon(glyphIcon(
      isHard_ ? Glyph::lockClosed : Glyph::lockOpen,
      isHard_ ? theme.color(theme.colors.primary) : theme.color(theme.colors.onSurfaceVariant),
      tokens::kIconMd));
  QString tip = isHard_ ? QStringLiteral("Locked in place (hard event) — tap to unlock")
                        : QStringLiteral("Tap to lock in place (hard event)");
  if (ghostingEnabled(this)) tip += QStringLiteral(" · long-press to ghost");
  lock_->setToolTip(tip);
}

// Only web addresses: a feed may put anything into the source address.
void EventEditDialog::openSource() {
  if (!event_->sourceUrl || !opener_) return;
  // Strict parsing rejects a malformed address instead of repairing it. The checks below then need
  // a host and one of two schemes, so a file: or mailto: address does nothing.
  const QUrl url(event_->sourceUrl->trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
    return;
  opener_(url);
}

// The scope stays empty for an event outside any series. Cancelling the scope question returns to
// the open editor with its working copies intact.
QCoro::Task<> EventEditDialog::save() {
  QPointer<EventEditDialog> self(this);
  if (refuseViewOnly(this, app_, event_->shareId)) co_return;
  std::optional<SeriesScope> scope;
  if (app_.eventInSeries(*event_)) {
    scope = co_await showSeriesScopeDialog(this, false, false);
    if (!scope) co_return;
  }
  // The question above may have been answered after the editor went away. This has to come before
  // any use of a member.
  if (!stillOnScreen(QPointer<QWidget>(self.data()))) co_return;
  // Looked up again by id, because the event may have been deleted while the question was open;
  // then there is nothing to edit and the dialog closes as rejected.
  const std::shared_ptr<Event> live = app_.eventById(event_->id);
  if (!live) co_return done(QDialog::Rejected);
  runCommand(app_, cmd::editEvent, {.events = {live}, .scope = scope, .eventDraft = draft()});
  accept();
}

// Every field but the notes is passed on whether edited or not. Notes are compared without outer
// whitespace, so adding just a line break at the end counts as untouched and leaves them out.
EventDraft EventEditDialog::draft() const {
  const QString notes = notes_->toPlainText();
  // Untouched notes never copy a task's description into the event.
  const bool notesEdited = notes.trimmed() != seededNotes_.trimmed();
  return EventDraft{.name = name_->text(),
                    .notes = notesEdited ? std::optional(notes) : std::nullopt,
                    .start = times_->startMoment(),
                    .durationMinutes = times_->times().minutes(),
                    .isHard = isHard_,
                    .location = location_->text(),
                    .reminders = reminders_,
                    .recurrence = recurrence_};
}

ShareSession* EventEditDialog::shares() const { return cloud_ ? cloud_->shares() : nullptr; }

std::optional<ShareHead> EventEditDialog::eventShare() const {
  ShareSession* session = shares();
  if (!session || !event_->shareId) return std::nullopt;
  return session->shareById(*event_->shareId);
}

// Takes exactly one of three ways: the share flow for a known share, a scoped delete for an event
// in a series, or a plain delete. The share comes first, so a shared event is never asked about
// its series.
QCoro::Task<> EventEditDialog::remove() {
  QPointer<EventEditDialog> self(this);
  if (const std::optional<ShareHead> share = eventShare()) {
    const bool gone = co_await deleteOrLeaveShareFlow(
        this,
        QStringLiteral("“") + event_->name +
            QStringLiteral("” is shared. Deleting it removes it from every member's schedule."),
        shares(), *share);
    // Tests the dialog before the answer matters: if it is gone, done() must not run; if the flow
    // did not go through, the editor stays open.
    if (!self || !gone) co_return;
  } else if (app_.eventInSeries(*event_)) {
    const std::optional<SeriesScope> scope = co_await showSeriesScopeDialog(this, true, false);
    if (!scope || !stillOnScreen(QPointer<QWidget>(self.data()))) co_return;
    app_.deleteEventScoped(event_, *scope);
  } else {
    app_.deleteEvent(event_->id);
  }
  // Rejected, so that callers do not take a deleted event for a saved one.
  done(QDialog::Rejected);
}

QCoro::Task<> showEventEditDialog(QWidget* context, std::shared_ptr<Event> event) {
  if (!context || !event) co_return;
  DialogHandle<EventEditDialog> dialog(new EventEditDialog(std::move(event), false, context));
  co_await runModal(dialog.get());
}

DateTime newEventStart(DateTime day, DateTime now) {
  const DateTime today = dateOnly(now);
  if (dateOnly(day) != today) {
    const DateTime d = dateOnly(day);
    return DateTime::local(d.year(), d.month(), d.day(), 9, 0);
  }
  const DateTime local = now.toLocal();
  const int minutes = local.hour() * 60 + local.minute();
  // Rounds up to a quarter hour by whole minutes: 10:07 is 607, plus 14 is 621, which gives 615 or
  // 10:15. Exactly 10:15 stays, as 629 also gives 615. 23:50 gives 1440.
  const int rounded = (minutes + 14) / 15 * 15;
  // Field overflow: minute 1440 is the next day's midnight.
  return DateTime::local(local.year(), local.month(), local.day(), 0, rounded);
}

// The event is added to the model before the editor opens, so tags and tasks have a stored record
// to act on. Anything but Accepted removes it again and answers null.
QCoro::Task<std::shared_ptr<Event>> showNewEventDialog(QWidget* context, DateTime day) {
  AppState& app = AppScope::of(context);
  const std::shared_ptr<Event> event =
      app.addEvent(60, kNewEventName, newEventStart(day, Clock::now()));
  if (!event) co_return std::shared_ptr<Event>();
  // Read right after the add, while the newest undo step is still the one that added the event.
  const std::optional<qint64> token = app.undo().lastToken();
  const QString id = event->id;
  std::optional<int> result;
  {
    // The inner block destroys the dialog, and with it the hold on sync, before the event is
    // looked up or taken back.
    DialogHandle<EventEditDialog> dialog(new EventEditDialog(event, true, context));
    result = co_await runModal(dialog.get());
  }
  if (result == QDialog::Accepted) co_return app.eventById(id);
  // Taken back: the step itself while it is the newest; else only this
  // event goes, never the events of tasks that wait on its tasks.
  if (!(token && app.undo().undoIfTop(*token)) && app.eventById(id)) app.deleteSingleEvent(id);
  // Reached whichever way the event went, even if it was already gone from the model.
  app.purgeUnsyncedTombstone(id);
  co_return std::shared_ptr<Event>();
}

}  // namespace lumenfold
