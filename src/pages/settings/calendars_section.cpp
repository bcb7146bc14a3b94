/*
 * Builds the calendars page and runs what its buttons and each row's menu start: import, export,
 * subscribe, connect, rename, mode, flatten and delete. The section looks up the app state and the
 * refresh service when it is reparented or polished, then makes one row per live calendar, again
 * whenever the calendars bus reports a change. A row keeps itself current by listening to the
 * refresh service. The longer actions are coroutines started by a click and left to run, so they
 * hold guarded pointers and test them again after a dialog or a network wait.
 */
#include "pages/settings/calendars_section.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/calendar.h"
#include "models/tag.h"
#include "models/task.h"
#include "pages/settings/calendar_dialogs.h"
#include "state/app_state/app_state.h"
#include "state/calendar_refresh/calendar_refresh_service.h"
#include "state/services/calendar_service.h"
#include "util/error.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/calendar_refresh_scope.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/context_menus.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/file_save_io.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/provider_badge.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kMarkSize = 14;
constexpr int kProviderMarkSize = 13;
constexpr int kProgressSize = 18;
constexpr int kModeRowHeight = 40;
constexpr int kModeDialogWidth = 280;

using std::chrono::hours;
using std::chrono::minutes;

QString quoted(const QString& name) { return QStringLiteral("\"") + name + QStringLiteral("\""); }

// Does nothing when no messenger is found for `context`, so callers need not look for one first.
void snack(QWidget* context, const QString& text) {
  if (SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(context))
    messenger->showSnackBar(text);
}

// The file name an export suggests: the calendar's name, or `fallback`.
QString exportName(const std::shared_ptr<Calendar>& calendar, const QString& fallback,
                   const QString& extension) {
  // A null calendar and a name made of spaces both end in the fallback: "  " with "calendar" and
  // ".ics" gives "calendar.ics", while " Work " gives "Work.ics".
  const QString name = calendar ? calendar->name.trimmed() : QString();
  return (name.isEmpty() ? fallback : name) + extension;
}

// One line of text, cut with an ellipsis where the room ends.
class CalendarNameLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // A minimum width of 0 lets the layout squeeze the label below the width of its text. QLabel's
  // own hint would hold the full name open and press on the mark and the menu button beside it.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  // The cut is worked out at each paint from the current width, so it follows a resize, while
  // text() keeps the whole name.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), Qt::ElideRight, width()));
  }
};

// One file with one of the extensions from the file dialogs above
// `context`; none when nothing was picked.
QCoro::Task<std::optional<PickedFile>> pickFile(QPointer<QWidget> context,
                                                QStringList extensions) {
  // A vanished context and a missing dialog scope both come back as none, the same as a cancelled
  // dialog, so callers have one case to handle.
  FileDialogs* dialogs = context ? FileDialogsScope::maybeOf(context) : nullptr;
  if (!dialogs) co_return std::nullopt;
  co_return co_await dialogs->pickToOpen(context, std::move(extensions));
}

// The parameters are taken by value because the coroutine may be suspended long after the caller's
// own strings are gone. Without a context or a dialog scope nothing is written.
QCoro::Task<> saveFile(QPointer<QWidget> context, QString fileName, QString text) {
  FileDialogs* dialogs = context ? FileDialogsScope::maybeOf(context) : nullptr;
  if (!dialogs) co_return;
  co_await dialogs->saveText(context, std::move(fileName), std::move(text));
}

// --- Flows started from the page.

QCoro::Task<> importIcsFlow(QPointer<QWidget> section, QPointer<AppState> app) {
  QCoro::Task<std::optional<PickedFile>> picking =
      pickFile(section, {QStringLiteral("ics")});
  const std::optional<PickedFile> picked = co_await picking;
  // The app state may have gone while the file dialog was open. The page itself is tested further
  // down, so leaving it does not stop the import.
  if (!picked || !app) co_return;
  // Decoding and encoding again turns malformed bytes into the replacement character, so
  // importCalendar is handed well-formed UTF-8 whatever the file held.
  const QString text = QString::fromUtf8(picked->bytes);
  const std::shared_ptr<Calendar> calendar = app->importCalendar(picked->name, text.toUtf8());
  // The import is already done here; if the page has been left, just the message is dropped.
  if (!calendar || !stillOnScreen(section)) co_return;
  const qsizetype items = calendar->items.size();
  // Chapters sit among the other items and are told apart by their kind. With 12 items of which 3
  // are chapters the message says 9 events + 3 chapters; with no chapters that part is left out.
  const qsizetype chapters =
      std::count_if(calendar->items.begin(), calendar->items.end(),
                    [](const CalendarItem& item) { return item.kind == QStringLiteral("chapter"); });
  // The name is filled in last, so a "%1" inside a calendar's name is not taken for a place
  // marker.
  snack(section, chapters > 0 ? QStringLiteral("Imported %1 events + %2 chapters from %3")
                                    .arg(items - chapters)
                                    .arg(chapters)
                                    .arg(calendar->name)
                              : QStringLiteral("Imported %1 events from %2")
                                    .arg(items)
                                    .arg(calendar->name));
}

QCoro::Task<> importTaskListFlow(QPointer<QWidget> section, QPointer<AppState> app) {
  QCoro::Task<std::optional<PickedFile>> picking =
      pickFile(section, {QStringLiteral("lumenlist"), QStringLiteral("json")});
  const std::optional<PickedFile> picked = co_await picking;
  // Unlike the .ics import, this one is dropped altogether when the page was left while the file
  // dialog was open, because the test comes before the import.
  if (!picked || !app || !stillOnScreen(section)) co_return;
  std::shared_ptr<Calendar> calendar;
  try {
    calendar = app->importTaskList(QString::fromUtf8(picked->bytes));
  } catch (const FormatError& e) {
    snack(section, e.message());
    co_return;
  }
  if (!calendar) co_return;
  // importTaskList hands back the calendar alone, so the number is found by counting the live
  // tasks that carry its id after the import.
  qsizetype count = 0;
  for (const std::shared_ptr<Task>& task : app->taskStore().live())
    if (task->calendarId == calendar->id) ++count;
  // The name is joined on after arg() has run, so percent signs in it stay as they are.
  snack(section, QStringLiteral("Imported %1 tasks into ").arg(count) + quoted(calendar->name));
}

// The dialog does the subscribing and shows its own errors, so its answer is awaited but not used.
QCoro::Task<> subscribeFlow(QPointer<QWidget> section) {
  QCoro::Task<std::shared_ptr<Calendar>> running = showSubscribeDialog(section);
  co_await running;
}

// Holding the shared pointer keeps the calendar alive while the prompt is open, even if the row
// that started this is rebuilt.
QCoro::Task<> renameFlow(QPointer<QWidget> section, std::shared_ptr<Calendar> calendar) {
  PromptTextOptions options;
  options.initial = calendar->name;
  QCoro::Task<std::optional<QString>> asking =
      promptTextDialog(section, QStringLiteral("Rename calendar"), options);
  const std::optional<QString> name = co_await asking;
  // An empty name counts as cancelling, so the calendar keeps the one it has. The section is
  // tested because the app state is looked up through it on the next line.
  if (!name || name->isEmpty() || !section) co_return;
  AppScope::of(section).renameCalendar(calendar, *name);
}

// One option of the mode dialog: an optional colour dot, the name, and a
// check mark on the current choice.
QPushButton* modeOption(const QString& name, std::optional<std::optional<qint64>> dot, bool checked,
                        const Theme& theme) {
  auto* option = new QPushButton;
  option->setFlat(true);
  option->setAutoDefault(false);
  option->setObjectName(QStringLiteral("modeOption"));
  option->setAccessibleName(name);
  option->setMinimumHeight(kModeRowHeight);
  option->setCursor(Qt::PointingHandCursor);
  QHBoxLayout* row = bareRow(option, tokens::kSpaceLg);
  row->setContentsMargins(12, 0, 12, 0);
  // The outer optional says whether there is a dot at all, the inner one carries the colour. The
  // "None" row passes nullopt and gets no dot; a tag's row gets a dot even when its colour is
  // empty.
  if (dot) row->addWidget(new TagColorDot(*dot, 12));
  auto* label = new QLabel(name);
  // Tag names are free text; as plain text a name such as "<b>x</b>" is shown letter for letter
  // instead of as markup.
  label->setTextFormat(Qt::PlainText);
  row->addWidget(label, 1);
  if (checked) {
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("modeCheck"));
    mark->setPixmap(glyphIcon(Glyph::check, theme.color(theme.colors.primary)).pixmap(18, 18));
    row->addWidget(mark);
  }
  // The labels and the dot lie on top of the button and would otherwise take the pointer. This
  // must come after the last child is added, since findChildren sees just those present now.
  for (QWidget* child : option->findChildren<QWidget*>())
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
  return option;
}

// "none" for None, a tag id for a mode; none when dismissed.
QCoro::Task<std::optional<QString>> askMode(QWidget* context, const Calendar& calendar,
                                            const AppState& app) {
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("modeDialog"));
  const QString title = QStringLiteral("Mode for ") + quoted(calendar.name);
  dialog->setWindowTitle(title);
  QVBoxLayout* column = dialogColumn(dialog.get(), title);
  column->setSpacing(4);
  fitContentWidth(dialog.get(), column, kModeDialogWidth);
  const Theme& theme = ThemeScope::of(context);
  // The answer is shared with the click handlers, so they own what they write to instead of
  // pointing into this coroutine's frame.
  auto answer = std::make_shared<std::optional<QString>>();
  const auto add = [&](QPushButton* option, const QString& value) {
    column->addWidget(option);
    QObject::connect(option, &QPushButton::clicked, dialog.get(),
                     [answer, value, d = dialog.get()] {
                       *answer = value;
                       // The value is stored before the dialog closes, because askMode reads it as
                       // soon as the result is Accepted.
                       d->accept();
                     });
  };
  add(modeOption(QStringLiteral("None"), std::nullopt, !calendar.defaultModeId, theme),
      QStringLiteral("none"));
  // The modes follow "None" in the order the app state lists them, and the check mark goes to the
  // one equal to the calendar's default.
  for (const std::shared_ptr<Tag>& tag : app.tagsOfKind(TagKind::Mode)) {
    add(modeOption(tag->name, tag->colorValue, calendar.defaultModeId == tag->id, theme), tag->id);
  }
  // Neither `calendar` nor `app` is read once the dialog is running, so these references need not
  // outlive the wait.
  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  const std::optional<int> result = co_await running;
  // An empty result and a rejection both mean the dialog was dismissed, which the caller must tell
  // apart from the answer "none".
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *answer;
}

QCoro::Task<> setModeFlow(QPointer<QWidget> section, std::shared_ptr<Calendar> calendar) {
  QPointer<AppState> app = &AppScope::of(section);
  QCoro::Task<std::optional<QString>> asking = askMode(section, *calendar, *app);
  const std::optional<QString> answer = co_await asking;
  if (!answer || !app || !stillOnScreen(section)) co_return;
  // The calendar may have been deleted while the dialog was open. The shared pointer still keeps
  // the object alive, so the store has to be asked whether it is still listed.
  if (!app->calendarStore().live().contains(calendar.get())) co_return;
  std::optional<QString> mode;
  // From here on an empty `mode` means clearing the default, no longer that the dialog was
  // dismissed.
  if (*answer != QStringLiteral("none")) mode = *answer;
  // Choosing None where no default is set changes nothing and shows no message. Choosing the
  // current mode again does go through and applies it once more.
  if (!mode && !calendar->defaultModeId) co_return;
  const auto [events, chapters] = app->setCalendarDefaultMode(calendar, mode);
  snack(section, mode ? QStringLiteral("Mode applied to %1 events and %2 chapters")
                            .arg(events)
                            .arg(chapters)
                      : QStringLiteral("Default mode cleared — existing events keep theirs"));
}

QCoro::Task<> deleteFlow(QPointer<QWidget> section, std::shared_ptr<Calendar> calendar) {
  ConfirmOptions options;
  options.message = QStringLiteral(
      "This removes the calendar and its imported events. Your own events, tasks, and chapters "
      "just leave the calendar. Use Flatten to keep the imported events too.");
  QCoro::Task<bool> asking = confirmDialog(
      section, QStringLiteral("Delete ") + quoted(calendar->name) + QStringLiteral("?"), options);
  // Refusing and losing the page both leave the calendar untouched.
  if (!co_await asking || !section) co_return;
  AppScope::of(section).deleteCalendar(calendar);
}

// These texts are compared with Calendar::sourceKind and are also kept as the connect buttons'
// "provider" property, so the places that use them must agree.
const QString kGoogleKind = QStringLiteral("google");
const QString kOutlookKind = QStringLiteral("outlook");

QCoro::Task<> connectFlow(QPointer<QWidget> section, QPointer<AppState> app,
                          QPointer<CalendarRefreshService> service, QString kind) {
  if (!app || !service) co_return;
  // The messenger is found before the first wait, so a failure or a success can still be reported
  // after the user has left the page.
  QPointer<SnackBarMessenger> messenger = SnackBarMessenger::maybeOf(section);
  const bool outlook = kind == kOutlookKind;
  // This captures the coroutine's locals by reference, which holds because it is called within the
  // coroutine alone and never stored.
  const auto failed = [&](const QString& message) {
    if (messenger) {
      messenger->showSnackBar(QStringLiteral("Couldn't connect ") +
                              (outlook ? QStringLiteral("Outlook") : QStringLiteral("Google Calendar")) +
                              QStringLiteral(": ") + message);
    }
  };
  std::optional<ProviderConnect> offer;
  QString failure;
  try {
    QCoro::Task<std::optional<ProviderConnect>> connecting =
        outlook ? service->connectOutlook() : service->connectGoogle();
    offer = co_await connecting;
  } catch (const std::exception& e) {
    failure = errorMessage(e);
  }
  if (!failure.isEmpty()) co_return failed(failure);
  // An empty offer without an exception ends the flow quietly, with no picker and no message.
  if (!offer || !stillOnScreen(section) || !app || !service) co_return;

  QList<ProviderOffer> offered;
  for (const GoogleCalendarInfo& info : offer->calendars) offered.append({info.id, info.name, info.primary});
  // For calendars of this provider sourceUrl is matched against the offered ids, so those already
  // followed can be shown checked and locked. Calendars of another kind are left out even if their
  // source has the same text.
  QSet<QString> subscribed;
  for (const std::shared_ptr<Calendar>& calendar : app->calendarStore().live()) {
    if (calendar->sourceKind == kind) subscribed.insert(calendar->sourceUrl);
  }
  QCoro::Task<std::optional<ProviderPicks>> picking = showProviderPicker(section, offered, subscribed);
  const std::optional<ProviderPicks> answer = co_await picking;
  // Confirming with nothing picked is treated like cancelling. The page is not tested here, since
  // the rest needs the service and the messenger alone.
  if (!answer || answer->ids.isEmpty() || !service) co_return;
  // The picker returns ids, but the service wants the full records, so they are taken from the
  // offer again, in the offer's order.
  QList<GoogleCalendarInfo> picks;
  for (const GoogleCalendarInfo& info : offer->calendars) {
    if (answer->ids.contains(info.id)) picks.append(info);
  }
  try {
    QCoro::Task<> subscribing = outlook
                                    ? service->subscribeOutlookPicks(offer->tokens, picks, answer->ghost)
                                    : service->subscribeGooglePicks(offer->tokens, picks, answer->ghost);
    co_await subscribing;
  } catch (const std::exception& e) {
    failure = errorMessage(e);
  }
  if (!failure.isEmpty()) co_return failed(failure);
  if (!messenger) co_return;
  // A single calendar is named, several are counted: three picks give "Connected 3 calendars —
  // syncing now".
  messenger->showSnackBar(picks.size() == 1 ? QStringLiteral("Connected ") + quoted(picks[0].name) +
                                                  QStringLiteral(" — syncing now")
                                            : QStringLiteral("Connected %1 calendars — syncing now")
                                                  .arg(picks.size()));
}

// A provider's glyph of `size` pixels centred in an icon of `canvas`
// pixels (at least `size`); `context` lends the theme.
QIcon providerIcon(const QString& kind, int size, QWidget* context, int canvas = 0) {
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  // The default canvas of 0 becomes `size` and leaves no inset. A glyph of 16 in a canvas of 20
  // gets an inset of 2 on each side.
  canvas = std::max(canvas, size);
  const qreal inset = (canvas - size) / 2.0;
  // The pixmap is made in device pixels and then told its ratio, so the drawing below can count in
  // logical pixels: at a ratio of 2 a canvas of 20 holds 40 by 40 pixels.
  QPixmap pixmap(QSize(canvas, canvas) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  if (kind == kOutlookKind) {
    // This glyph is a widget, so it is rendered into the pixmap without being shown. It is a child
    // of `context` just long enough to find the theme and is deleted right after, or one would
    // pile up there with each icon made.
    auto* glyph = new OutlookGlyph(size, context);
    glyph->setAttribute(Qt::WA_DontShowOnScreen);
    glyph->resize(size, size);
    // Leaving out the window background keeps the pixmap transparent around the glyph. An inset of
    // 2.5 is cut to 2 here, while the painter branch keeps the half.
    glyph->render(&pixmap, QPoint(int(inset), int(inset)), QRegion(), QWidget::DrawChildren);
    delete glyph;
  } else {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    GoogleGlyphPainter::paint(painter, QRectF(inset, inset, size, size));
  }
  return QIcon(pixmap);
}

// Starts with the widget itself and climbs its parents; null when it does not stand inside a
// section.
CalendarsSection* sectionOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* section = qobject_cast<CalendarsSection*>(w)) return section;
  return nullptr;
}

}  // namespace

QString calendarAge(DateTime now, DateTime then) {
  const auto age = now - then;
  // The division below drops the rest, so 59 seconds read "just now", 60 to 119 seconds "1m ago"
  // and 23 hours 59 minutes "23h ago". A `then` later than `now` gives a negative age and also
  // reads "just now".
  if (age < minutes(1)) return QStringLiteral("just now");
  if (age < minutes(60))
    return QString::number(std::chrono::duration_cast<minutes>(age).count()) +
           QStringLiteral("m ago");
  if (age < hours(24))
    return QString::number(std::chrono::duration_cast<hours>(age).count()) + QStringLiteral("h ago");
  // Whole days gone by on the calendar: the last day whose same clock time
  // is not after now.
  int days = CalendarDay::of(then).daysUntil(CalendarDay::of(now));
  // From Monday 18:00 to Wednesday 09:00 the dates are 2 days apart, but Monday plus 2 days is
  // Wednesday 18:00, still to come, so 1 day is counted.
  if (then.addDays(days) > now) --days;
  // The floor of 1 is for a day lengthened by a clock change: from 00:30 to 23:30 on a 25-hour day
  // 24 hours pass within one date, which would read "0d ago".
  return QString::number(std::max(days, 1)) + QStringLiteral("d ago");
}

// The line grows from left to right and stops at the first part that does not apply, as in "12
// events · updated 5m ago · connected on another device".
QString calendarStatusLine(const Calendar& calendar, DateTime now,
                           std::optional<GoogleConnection> connection, const QString& account) {
  // The number covers all the calendar's items, chapters among them.
  QString line = QString::number(calendar.items.size()) + QStringLiteral(" events");
  if (calendar.sourceUrl.isEmpty()) return line;
  line += calendar.lastFetchedAt
              ? QStringLiteral(" · updated ") + calendarAge(now, *calendar.lastFetchedAt)
              : QStringLiteral(" · never fetched");
  // No connection state leaves the line at its count and age, as when a row has no refresh
  // service.
  if (!connection) return line;
  switch (*connection) {
    case GoogleConnection::connectedHere:
      return account.isEmpty() ? line : line + QStringLiteral(" · ") + account;
    case GoogleConnection::connectedCloud:
      return line + QStringLiteral(" · synced via your account") +
             (account.isEmpty() ? QString() : QStringLiteral(" · ") + account);
    case GoogleConnection::connectedElsewhere:
      return line + QStringLiteral(" · connected on another device");
    case GoogleConnection::reconnectNeeded:
      return line + QStringLiteral(" · reconnect needed");
  }
  return line;
}

QCoro::Task<> exportIcsFlow(QWidget* contextArgument, std::shared_ptr<Calendar> calendar) {
  // The raw pointer is wrapped before the first wait; after that just the guarded one may be used,
  // as the page can be destroyed while the dialog is open.
  const QPointer<QWidget> context(contextArgument);
  const QPointer<AppState> app(&AppScope::of(contextArgument));
  QCoro::Task<std::optional<ExportOptions>> asking = showExportDialog(
      context, calendar ? std::optional<QString>(calendar->name) : std::nullopt);
  const std::optional<ExportOptions> chosen = co_await asking;
  if (!chosen || !app || !context) co_return;
  IcsExportOptions options;
  // With a null calendar the id stays unset and the export is not tied to one calendar, which is
  // how the page's own button calls this.
  if (calendar) options.calendarId = calendar->id;
  options.windowStart = chosen->rangeStart;
  // The end is excluded: choosing 1 to 3 March gives a window from 1 March 00:00 to 4 March 00:00.
  options.windowEnd = chosen->rangeEnd;
  options.includeSoft = chosen->softEvents;
  options.includeHard = chosen->hardEvents;
  options.includeChapters = chosen->chapters;
  options.expandRecurring = chosen->expandRecurring;
  options.tagIds = chosen->tagIds;
  // The text is made before the save dialog opens, so changes made while that dialog is up do not
  // reach the file.
  const QString text = app->exportIcs(options);
  QCoro::Task<> saving =
      saveFile(context, exportName(calendar, QStringLiteral("calendar"), QStringLiteral(".ics")),
               text);
  co_await saving;
}

QCoro::Task<> exportTaskListFlow(QWidget* contextArgument, std::shared_ptr<Calendar> calendar) {
  const QPointer<QWidget> context(contextArgument);
  const QPointer<AppState> app(&AppScope::of(contextArgument));
  QCoro::Task<std::optional<TaskListExportChoice>> asking = showTaskListExportDialog(
      context, calendar ? std::optional<QString>(calendar->name) : std::nullopt);
  const std::optional<TaskListExportChoice> chosen = co_await asking;
  if (!chosen || !app || !context) co_return;
  // The tag choice is passed on as it stands, where an empty optional means every tag, not an
  // empty selection.
  const QString text = calendar ? app->exportCalendarTaskList(*calendar, chosen->tagIds)
                                : app->exportAllTasksList(chosen->tagIds);
  QCoro::Task<> saving =
      saveFile(context,
               exportName(calendar, QStringLiteral("tasks"), QStringLiteral(".lumenlist")), text);
  co_await saving;
}

// --- The tile.

CalendarTile::CalendarTile(std::shared_ptr<Calendar> calendar, CalendarRefreshService* service,
                           QWidget* parent)
    : QWidget(parent), calendar_(std::move(calendar)), refresh_(service) {
  setObjectName(QStringLiteral("calendarTile"));
  QHBoxLayout* row = bareRow(this, tokens::kSpaceLg);
  row->setContentsMargins(0, 4, 0, 4);
  enabled_ = new QCheckBox;
  enabled_->setAccessibleName(calendar_->name);
  row->addWidget(enabled_, 0, Qt::AlignVCenter);

  auto* texts = new QWidget;
  QVBoxLayout* column = bareColumn(texts, 2);
  auto* titleRow = new QWidget;
  QHBoxLayout* titleLine = bareRow(titleRow, 6);
  title_ = new CalendarNameLabel;
  title_->setObjectName(QStringLiteral("calendarName"));
  titleLine->addWidget(title_);
  mark_ = new QLabel;
  mark_->setObjectName(QStringLiteral("feedMark"));
  titleLine->addWidget(mark_, 0, Qt::AlignVCenter);
  // The mark follows the name; the name gives way when room runs out.
  titleLine->addStretch(1);
  column->addWidget(titleRow);
  status_ = mutedLine(QString());
  status_->setObjectName(QStringLiteral("calendarStatus"));
  column->addWidget(status_);
  // The error line shares the column with the status line and takes its place, so both use one
  // font; refresh() shows one of the two at a time.
  error_ = new ErrorText;
  error_->setObjectName(QStringLiteral("calendarError"));
  error_->setFont(status_->font());
  column->addWidget(error_);
  row->addWidget(texts, 1);

  menu_ = new QToolButton;
  menu_->setObjectName(QStringLiteral("calendarMenuButton"));
  menu_->setAutoRaise(true);
  menu_->setFixedSize(tokens::kIconButtonSm, tokens::kIconButtonSm);
  menu_->setCursor(Qt::PointingHandCursor);
  row->addWidget(menu_, 0, Qt::AlignVCenter);
  // The circle and the menu button take turns at the row's end, also decided in refresh().
  progress_ = new ProgressCircle(kProgressSize, 2);
  progress_->setObjectName(QStringLiteral("calendarProgress"));
  row->addWidget(progress_, 0, Qt::AlignVCenter);

  // This listens to clicked and not to toggled, because refresh() calls setChecked(), which emits
  // toggled but not clicked. The user's own clicks alone are thus written to the app state.
  connect(enabled_, &QCheckBox::clicked, this, [this](bool on) {
    if (AppState* app = AppScope::maybeOf(this)) app->setCalendarEnabled(calendar_, on);
  });
  connect(menu_, &QToolButton::clicked, this, &CalendarTile::openMenu);
  // The service may be null; the row then shows neither errors, progress nor a connection state.
  if (refresh_) connect(refresh_, &CalendarRefreshService::changed, this, &CalendarTile::refresh);
  refresh();
}

bool CalendarTile::event(QEvent* event) {
  // The icons need the theme, which is looked up from the row's place in the widget tree. The
  // constructor runs before the layout has given the row its parent, while Polish arrives before
  // the first showing.
  if (event->type() == QEvent::Polish) {
    const Theme& t = ThemeScope::of(this);
    menu_->setIcon(glyphIcon(Glyph::moreVert, t.color(t.colors.onSurfaceVariant)));
    const QString kind = calendar_->sourceKind;
    if (CalendarRefreshService::isOauthKind(kind)) {
      mark_->setPixmap(providerIcon(kind, kProviderMarkSize, this).pixmap(kProviderMarkSize, kProviderMarkSize));
    } else {
      mark_->setPixmap(glyphIcon(Glyph::rssFeed, t.color(t.colors.onSurfaceVariant), kMarkSize)
                           .pixmap(kMarkSize, kMarkSize));
    }
  }
  return QWidget::event(event);
}

// isHidden() tells whether the circle was hidden on its own account, so the answer also holds
// while the whole page is off screen.
bool CalendarTile::showsProgress() const { return !progress_->isHidden(); }

QString CalendarTile::subtitle() const { return showsError_ ? error_->text() : status_->text(); }

// Copies the state of the calendar and the service into the widgets; it runs at the end of the
// constructor and at each change of the service. It keeps nothing from earlier runs except what it
// overwrites, so it can be called at any time.
void CalendarTile::refresh() {
  const Calendar& c = *calendar_;
  enabled_->setChecked(c.enabled);
  title_->setText(c.name);
  title_->setToolTip(c.name);
  const bool provider = CalendarRefreshService::isOauthKind(c.sourceKind);
  // Provider calendars and feeds carry a mark; a calendar with neither a provider kind nor a
  // source address has none.
  mark_->setVisible(provider || !c.sourceUrl.isEmpty());
  const std::optional<QString> error = refresh_ ? refresh_->errorFor(c.id) : std::nullopt;
  showsError_ = error.has_value();
  error_->setText(error.value_or(QString()));
  error_->setVisible(showsError_);
  const std::optional<GoogleConnection> connection =
      refresh_ ? refresh_->providerConnection(c) : std::nullopt;
  // The age is worked out at this moment, so "5m ago" stands still until the next refresh of the
  // row.
  status_->setText(calendarStatusLine(c, Clock::now(), connection,
                                      refresh_ ? refresh_->providerAccountFor(c) : QString()));
  status_->setVisible(!showsError_);
  // While the calendar is being refreshed its menu is hidden, so a second refresh cannot be
  // started from this row.
  const bool busy = refresh_ && refresh_->refreshing().contains(c.id);
  progress_->setVisible(busy);
  menu_->setVisible(!busy);
}

void CalendarTile::openMenu() {
  CalendarsSection* section = sectionOf(this);
  CalendarRefreshService* service = refresh_;
  if (!section) return;
  // The flows get the section and not this row, because a change to the calendars rebuilds the
  // list and may remove the row while a dialog is still open.
  const QPointer<QWidget> context(section);
  const std::shared_ptr<Calendar> calendar = calendar_;
  // Turns a flow into a plain menu callback. The task is dropped at once, but the coroutine goes
  // on running by itself; the flow's pointers are copied into the callback, so it does not lean on
  // this method's locals.
  const auto run = [](auto flow) {
    return [flow] { [[maybe_unused]] QCoro::Task<> running = flow(); };
  };
  ContextMenuSlots rows;
  if (!calendar->sourceUrl.isEmpty()) {
    rows.push_back(ContextMenuEntry{
        QStringLiteral("Refresh now"), [service = QPointer(service), calendar] {
          // Not awaited: the row shows how it goes.
          if (service) {
            [[maybe_unused]] QCoro::Task<CalendarRefreshService::Counts> running =
                service->refreshOne(calendar);
          }
        }});
  }
  const bool outlook = calendar->sourceKind == kOutlookKind;
  // Reconnecting is offered just while the service reports that this provider calendar needs it.
  if (service && CalendarRefreshService::isOauthKind(calendar->sourceKind) &&
      service->providerConnection(*calendar) == GoogleConnection::reconnectNeeded) {
    rows.push_back(ContextMenuEntry{
        outlook ? QStringLiteral("Reconnect Outlook…") : QStringLiteral("Reconnect Google…"),
        [service = QPointer(service), calendar] {
          if (service) [[maybe_unused]] QCoro::Task<bool> running = service->reconnectProvider(calendar);
        }});
  }
  rows.push_back(ContextMenuEntry{QStringLiteral("Export .ics…"), run([context, calendar] {
                                    return exportIcsFlow(context, calendar);
                                  })});
  rows.push_back(ContextMenuEntry{QStringLiteral("Export task list…"), run([context, calendar] {
                                    return exportTaskListFlow(context, calendar);
                                  })});
  rows.push_back(ContextMenuEntry{QStringLiteral("Rename"), run([context, calendar] {
                                    return renameFlow(context, calendar);
                                  })});
  rows.push_back(ContextMenuEntry{QStringLiteral("Set mode…"), run([context, calendar] {
                                    return setModeFlow(context, calendar);
                                  })});
  // Flattening happens at once, without a question and without a wait, so it needs no coroutine;
  // the section is still tested because the menu can outlast it.
  rows.push_back(ContextMenuEntry{QStringLiteral("Flatten (keep events)"), [context, calendar] {
                                    if (context) AppScope::of(context).flattenCalendar(calendar);
                                  }});
  rows.push_back(ContextMenuEntry{QStringLiteral("Delete"), run([context, calendar] {
                                    return deleteFlow(context, calendar);
                                  })});
  // The menu opens from the button's lower left corner, given in screen coordinates, and this
  // method returns without waiting for it.
  [[maybe_unused]] QCoro::Task<> showing =
      showCardContextMenu(menu_, menu_->mapToGlobal(menu_->rect().bottomLeft()), std::move(rows));
}

// --- The page.

CalendarsSection::CalendarsSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("calendarsSection"));
  QVBoxLayout* column = bareColumn(this, tokens::kSpaceMd);
  // The order of the calls below matters: retint() picks the glyphs of the first five buttons by
  // their position in buttons_. A new plain button must go before the provider buttons and needs
  // its glyph at the same position there.
  const auto add = [&](const QString& text, bool tonal, std::function<void()> action) {
    auto* button = new QPushButton(buttonText(text));
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty(tonal ? "tonal" : "outlinedAction", true);
    column->addWidget(button, 0, Qt::AlignLeft);
    buttons_.append(button);
    connect(button, &QPushButton::clicked, this, std::move(action));
  };
  add(QStringLiteral("Export to .ics"), false, [this] {
    [[maybe_unused]] QCoro::Task<> run = exportIcsFlow(this, nullptr);
  });
  // app_ is read at the click and not here, where it is still null; attach() fills it in later.
  add(QStringLiteral("Import .ics"), true, [this] {
    [[maybe_unused]] QCoro::Task<> run = importIcsFlow(this, app_);
  });
  add(QStringLiteral("Export task list (.lumenlist)"), false, [this] {
    [[maybe_unused]] QCoro::Task<> run = exportTaskListFlow(this, nullptr);
  });
  add(QStringLiteral("Import task list (.lumenlist)"), true, [this] {
    [[maybe_unused]] QCoro::Task<> run = importTaskListFlow(this, app_);
  });
  add(QStringLiteral("Subscribe to a calendar URL"), true, [this] {
    [[maybe_unused]] QCoro::Task<> run = subscribeFlow(this);
  });
  for (const QString& kind : {kGoogleKind, kOutlookKind}) {
    add(kind == kOutlookKind ? QStringLiteral("Connect Outlook Calendar")
                             : QStringLiteral("Connect Google Calendar"),
        true, [this, kind] {
          [[maybe_unused]] auto run = connectFlow(this, app_, refresh_, kind);
        });
    // This must directly follow add(), since last() is the button just made. retint() and
    // showConfiguration() know a provider button by this property.
    buttons_.last()->setProperty("provider", kind);
    // Without a client in this build the row says so instead of failing.
    QLabel* note = mutedLine(kind == kOutlookKind
                                 ? QStringLiteral("Outlook isn't configured in this build.")
                                 : QStringLiteral("Google Calendar isn't configured in this build."));
    // Hidden until showConfiguration() has asked the service.
    note->hide();
    column->addWidget(note);
    notConfigured_.insert(kind, note);
  }
  column->addSpacing(tokens::kSpaceXl - tokens::kSpaceMd);
  auto* list = new QWidget;
  list_ = bareColumn(list, 0);
  column->addWidget(list);
}

bool CalendarsSection::event(QEvent* event) {
  // On a change of parent the scopes may not be in reach yet, so finding none is accepted. By the
  // time of polishing they are required.
  if (event->type() == QEvent::ParentChange) attach(false);
  if (event->type() == QEvent::Polish) attach(true);
  return QWidget::event(event);
}

void CalendarsSection::attach(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  CalendarRefreshService* refresh = CalendarRefreshScope::lookUp(this, required);
  const bool moved = rebind(app_, app, this);
  // Compared before refresh_ is overwritten on the next line, or a change would never be seen.
  const bool serviceMoved = refresh != refresh_.data();
  refresh_ = refresh;
  // attach() runs more than once, so connections are made just when the object has changed;
  // otherwise one change would rebuild the list several times.
  if (moved && app_) connect(&app_->calendarsBus(), &ChangeBus::changed, this, [this] { rebuild(); });
  if (serviceMoved && refresh_) {
    connect(refresh_, &CalendarRefreshService::changed, this, &CalendarsSection::showConfiguration);
  }
  showConfiguration();
  if (ThemeScope* themes = ThemeScope::maybeOf(this)) {
    // UniqueConnection lets this run again for the same theme scope without doubling the call. It
    // works with a member function such as retint, but not with a lambda.
    connect(themes, &ThemeScope::changed, this, &CalendarsSection::retint, Qt::UniqueConnection);
  }
  retint();
  // The rows receive the service when they are made, so a new service needs new rows even if the
  // calendars are the same.
  if (moved || serviceMoved) rebuild();
}

void CalendarsSection::retint() {
  const ThemeScope* themes = ThemeScope::maybeOf(this);
  if (!themes) return;
  const Theme& t = themes->theme();
  // One glyph for each of the first five buttons, in the order the constructor adds them. The
  // provider buttons come after these and leave the loop body early, so the index stays within the
  // array.
  const Glyph glyphs[] = {Glyph::fileUploadOutlined, Glyph::fileDownloadOutlined, Glyph::playlist,
                          Glyph::playlistAdd, Glyph::rssFeed};
  for (qsizetype i = 0; i < buttons_.size(); ++i) {
    QPushButton* button = buttons_[i];
    const bool tonal = button->property("tonal").toBool();
    if (const QString kind = button->property("provider").toString(); !kind.isEmpty()) {
      // The glyph at its own size, in the room the other buttons' icons take.
      button->setIcon(providerIcon(kind, tokens::kIconSm, this, tokens::kIconMd));
      button->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
      button->setStyleSheet(QStringLiteral("QPushButton { padding: 10px 24px 10px 16px; }"));
      continue;
    }
    const QColor ink = t.color(tonal ? t.colors.onSecondaryContainer : t.colors.primary);
    button->setIcon(glyphIcon(glyphs[i], ink, tokens::kIconMd));
    button->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
    // Each padding is one pixel less than on a tonal button to make room for the border: 9 + 1 =
    // 10 above and below, 23 + 1 = 24 on the right, 15 + 1 = 16 on the left. Both kinds of button
    // keep the same size.
    if (!tonal) {
      // An outlined button: the accent on no fill, inside a thin outline.
      button->setStyleSheet(
          QStringLiteral("QPushButton { background-color: transparent; color: %1;"
                         " border: 1px solid %2; padding: 9px 23px 9px 15px; }"
                         " QPushButton:hover { background-color: %3; }")
              .arg(t.color(t.colors.primary).name(), t.color(t.colors.outline).name(),
                   withAlpha(t.color(t.colors.primary), kHoverLayer).name(QColor::HexArgb)));
    } else {
      button->setStyleSheet(QStringLiteral("QPushButton { padding: 10px 24px 10px 16px; }"));
    }
  }
}

void CalendarsSection::showConfiguration() {
  for (QPushButton* button : buttons_) {
    const QString kind = button->property("provider").toString();
    if (kind.isEmpty()) continue;
    // Without a service no provider counts as configured, so the button is disabled and its note
    // shown.
    const bool configured = refresh_ && refresh_->providerConfigured(kind);
    button->setEnabled(configured);
    notConfigured_.value(kind)->setVisible(!configured);
  }
}

QLabel* CalendarsSection::notConfiguredNote(const QString& kind) const {
  QLabel* note = notConfigured_.value(kind);
  // A note that is hidden is reported as null; isHidden() gives the same answer while the page is
  // not on screen.
  return note && !note->isHidden() ? note : nullptr;
}

void CalendarsSection::rebuild() {
  clearLayout(list_);
  // The label belonged to the list just cleared, so the pointer must be dropped before any way out
  // of this method.
  empty_ = nullptr;
  // Without an app state the list stays bare, without even the text for no calendars.
  if (!app_) return;
  const auto& calendars = app_->calendarStore().live();
  if (calendars.empty()) {
    // The small body style in the muted colour.
    empty_ = mutedLine(QStringLiteral("No imported calendars."));
    empty_->setObjectName(QStringLiteral("noCalendars"));
    list_->addWidget(empty_);
    return;
  }
  // The rows are made anew each time, so a pointer to a row must not be kept across a rebuild.
  for (const std::shared_ptr<Calendar>& calendar : calendars)
    list_->addWidget(new CalendarTile(calendar, refresh_));
}

QPushButton* CalendarsSection::button(const QString& text) const {
  // The labels went through buttonText() when the buttons were made, so the text asked for must go
  // through it too before comparing.
  for (QPushButton* b : buttons_)
    if (b->text() == buttonText(text)) return b;
  return nullptr;
}

QList<CalendarTile*> CalendarsSection::tiles() const {
  QList<CalendarTile*> out;
  for (int i = 0; i < list_->count(); ++i) {
    // The list may hold the text for no calendars instead of rows; the cast leaves it out.
    if (auto* tile = qobject_cast<CalendarTile*>(list_->itemAt(i)->widget())) out.append(tile);
  }
  return out;
}

CalendarTile* CalendarsSection::tile(const QString& calendarName) const {
  // Names need not be unique; the first row from the top wins.
  for (CalendarTile* t : tiles())
    if (t->calendar()->name == calendarName) return t;
  return nullptr;
}

// Null while there are calendars to list, and also before an app state is found.
QLabel* CalendarsSection::emptyText() const { return empty_; }

}  // namespace lumenfold
