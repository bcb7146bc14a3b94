/*
 * Shows the reflection journal as one of three pages: a day's entries, a contents list of
 * chapters, or one chapter with its notes and goals. Nothing is built until attachScopes() has
 * found the app and theme; after that, item and settings changes ask build_ for a rebuild.
 * showView() discards the page and builds a new one, while rebuild() alone keeps the page and
 * replaces its header and rows. The build functions turn app state into keyed rows, and
 * KeyedColumn matches the keys so that a note field in use survives.
 */
#include "pages/reflection/journal_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

#include "models/chapter.h"
#include "models/event.h"
#include "models/goal.h"
#include "pages/reflection/journal_note_fields.h"
#include "pages/reflection/journal_parts.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "state/journal_toc.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/task_list_shared.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kWideGap = 28;
constexpr double kArrowOpacity = 0.45;
constexpr int kLinkChevron = 14;
constexpr int kGoalDot = 7;
constexpr int kNoteLines = 3;
constexpr std::chrono::milliseconds kGoalScroll{250};

QFont italic(QFont font) {
  font.setItalic(true);
  return font;
}

// A line over a note field indented below it.
class NoteRow : public QWidget {
 public:
  // Adding both widgets to the row's layouts makes them its children, so the pointers kept here
  // last as long as the row does.
  NoteRow(QLabel* line, JournalTextField* field) : line_(line), field_(field) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(line);
    auto* indented = new QHBoxLayout;
    indented->setContentsMargins(tokens::kSpaceXl, 0, 0, 0);
    indented->addWidget(field);
    column->addLayout(indented);
  }

  // A row kept across a rebuild shows the record's line as it is now.
  void refresh(const QString& line) {
    line_->setText(line);
    // The field reads its record again here, but one that has focus keeps the typed text and
    // follows just the look.
    field_->rebuild();
  }

 private:
  QLabel* line_;
  JournalTextField* field_;
};

// A goal's row in the contents: its colour dot and its name.
class GoalRow : public TapArea {
 public:
  GoalRow(std::function<void()> onTap, QString name, QFont font, QColor dot, QColor text)
      : TapArea(std::move(onTap)), dot_(dot) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(0);
    // Spacing does not follow a spacer: the dot's room and the gap in one.
    row->addSpacing(kGoalDot + tokens::kSpaceMd);
    row->addWidget(new ElidedText(std::move(name), italic(std::move(font)), text, 1), 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dot_);
    // Centred on the full row height. Dividing by 2.0 keeps the half pixel: in a row 20 high, the
    // dot of 7 starts at 6.5.
    p.drawEllipse(QRectF(0, (height() - kGoalDot) / 2.0, kGoalDot, kGoalDot));
  }

 private:
  QColor dot_;
};

// An event's line: its name and start time.
QString entryLine(const Event& event) {
  return event.name + QStringLiteral(" · ") + fmtTime(event.start.toLocal());
}

QString chapterLine(const Chapter& chapter) { return QStringLiteral("Chapter · ") + chapter.name; }

// Notes made of spaces or line breaks alone count as unwritten, so such an event is hidden along
// with the empty ones.
bool written(const Event& event) { return !event.notes.trimmed().isEmpty(); }

}  // namespace

// A list whose rows are identified by keys: a row whose key stays keeps its
// widget, and with it the state of the note field inside.
class JournalPanel::KeyedColumn : public QWidget {
 public:
  struct Row {
    // Must be unique within one list. A second row with the same key would be made anew and
    // replace the first in the lookup, leaving the first widget on screen with nothing to retire
    // it later.
    QString key;
    int gap = 0;
    // Called inside setRows(), never kept for later, which is why the builders may capture locals
    // such as the theme by reference.
    std::function<QWidget*()> make;
    // Brings a kept row up to date; without it the row is made anew.
    std::function<void(QWidget*)> update;
    // Takes the room left, for a centred message.
    bool fill = false;
  };

  KeyedColumn() : column_(new QVBoxLayout(this)) {
    // A click beside a note field takes the focus from it, which closes it.
    setFocusPolicy(Qt::ClickFocus);
    column_->setContentsMargins(0, 0, 0, tokens::kSpaceXl);
    column_->setSpacing(0);
  }

  // Rebuilds the layout from nothing while reusing widgets. Deleting the layout items leaves the
  // widgets themselves alive as children, so kept ones are added again in the new order. With old
  // keys a, b, c and new keys c, a, d, the widgets of c and a move, d is made and b is retired.
  void setRows(const QList<Row>& rows) {
    while (QLayoutItem* item = column_->takeAt(0)) delete item;
    QHash<QString, QWidget*> next;
    bool filled = false;
    for (const Row& row : rows) {
      // Taking the widget out of rows_ means that whatever is left there after the loop belongs to
      // rows that are gone.
      QWidget* widget = rows_.take(row.key);
      if (widget && row.update) {
        row.update(widget);
      } else {
        retireWidget(widget);
        widget = row.make();
      }
      // The gap is the widget's own top margin, on top of the margins its layout sets inside. It
      // is set on kept rows too, as a row may have become the first, or stopped being it.
      widget->setContentsMargins(0, row.gap, 0, 0);
      column_->addWidget(widget, row.fill ? 1 : 0);
      filled = filled || row.fill;
      next.insert(row.key, widget);
    }
    for (QWidget* old : std::as_const(rows_)) retireWidget(old);
    rows_ = std::move(next);
    // Without a row that fills the space, a stretch takes the spare height and the rows stay
    // together at the top.
    if (!filled) column_->addStretch(1);
  }

  QWidget* row(const QString& key) const { return rows_.value(key); }

 private:
  QVBoxLayout* column_;
  QHash<QString, QWidget*> rows_;
};

JournalPanel::JournalPanel(DateTime day, Callbacks callbacks, QWidget* parent)
    : QWidget(parent),
      day_(dateOnly(day)),
      callbacks_(std::move(callbacks)),
      build_(std::make_unique<QueuedBuild>(this, [this] { rebuild(); })),
      column_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("journalPanel"));
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
}

JournalPanel::~JournalPanel() = default;

bool JournalPanel::event(QEvent* e) {
  // A panel polished before it hung under the root (a stack shows its page
  // early) finds its scopes when it is shown.
  if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
    attachScopes();
  return QWidget::event(e);
}

void JournalPanel::attachScopes() {
  AppState* app = AppScope::maybeOf(this);
  ThemeScope* themes = ThemeScope::maybeOf(this);
  SettingsController* settings = SettingsScope::maybeOf(this);
  if (!app || !themes) return;
  // Several events lead here with the same scopes; going on would throw away the page and any note
  // being typed in it.
  if (app == app_ && themes == themes_ && settings == settings_) return;
  // The old connections go before the members are overwritten, as these pointers are the way to
  // reach them. The items bus is an object of its own, so disconnecting from the app state does
  // not cover it.
  for (QObject* old : {static_cast<QObject*>(app_.data()), static_cast<QObject*>(themes_.data()),
                       static_cast<QObject*>(settings_.data())})
    if (old) disconnect(old, nullptr, this, nullptr);
  if (app_) disconnect(&app_->itemsBus(), nullptr, this, nullptr);
  app_ = app;
  themes_ = themes;
  settings_ = settings;
  connect(&app->itemsBus(), &ChangeBus::changed, this, [this] { build_->request(); });
  // A new look is a new page: every label takes its font and colour anew.
  connect(themes, &ThemeScope::changed, this, [this] { showView(view_); });
  // Settings are optional. Where none are found, the build functions treat each of their journal
  // switches as on.
  if (settings)
    connect(settings, &SettingsController::changed, this, [this] { build_->request(); });
  showView(view_);
}

void JournalPanel::setDay(DateTime day) {
  day = dateOnly(day);
  // Both sides have had the time of day cut off, so 09:00 and 17:00 on the same date leave the
  // page alone.
  if (day == day_) return;
  day_ = day;
  // The day journal's entries belong to the day; the other views show it
  // only in their back link.
  if (view_ == JournalView::diary) {
    // A new page also starts scrolled to the top, where a kept one would hold the offset of the
    // previous day.
    showView(view_);
  } else {
    rebuild();
  }
}

// Keeps the id and name, not the chapter itself. The page looks the chapter up again at each
// rebuild, and the name still gives it a title once the record can no longer be found.
void JournalPanel::openChapter(const Chapter& chapter, std::optional<QString> focusGoalId) {
  chapterId_ = chapter.id;
  chapterName_ = chapter.name;
  focusGoalId_ = std::move(focusGoalId);
  showView(JournalView::chapter);
}

void JournalPanel::pickDay(DateTime day) {
  // The owner is told first, so a setDay() it makes in the callback is already in place when the
  // day page is built. The panel does not change day_ here; without such a call the page opens on
  // the day it already had.
  if (callbacks_.onOpenDay) callbacks_.onOpenDay(day);
  showView(JournalView::diary);
}

// Lists the chapter's goals in its own order, leaving out ids that find nothing. Links are
// resolved before the check for duplicates, so if ids a, b and c are listed and c is a link to a,
// the result is a, b. The chapter page relies on this, as it uses the goal ids as row keys.
std::vector<std::shared_ptr<Goal>> JournalPanel::chapterGoals(AppState& app,
                                                              const Chapter& chapter) {
  std::vector<std::shared_ptr<Goal>> goals;
  QSet<QString> seen;
  for (const QString& id : chapter.goalIds) {
    std::shared_ptr<Goal> goal = app.goalById(id);
    if (!goal) continue;
    goal = app.resolveGoalLink(goal);
    if (!goal || seen.contains(goal->id)) continue;
    seen.insert(goal->id);
    goals.push_back(std::move(goal));
  }
  return goals;
}

void JournalPanel::showView(JournalView view) {
  view_ = view;
  // list_ and scroll_ live inside the page and are cleared with it. A null page_ is what tells the
  // build functions to make a new one. Before the scopes are found, rebuild() does nothing and the
  // view chosen here waits for attachScopes().
  retireWidget(std::exchange(page_, nullptr));
  list_ = nullptr;
  scroll_ = nullptr;
  rebuild();
}

void JournalPanel::rebuild() {
  if (!app_ || !themes_) return;
  switch (view_) {
    case JournalView::diary:
      return buildDiary();
    case JournalView::toc:
      return buildToc();
    case JournalView::chapter:
      return buildChapterPage();
  }
}

QWidget* JournalPanel::header(QWidget* title, QWidget* link) {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("journalHeader"));
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(tokens::kSpaceXl, 8, tokens::kSpaceXl, 12);
  column->setSpacing(0);
  column->addWidget(link, 0, Qt::AlignLeft);
  column->addWidget(title);
  return header;
}

void JournalPanel::makeListPage(const QString& name) {
  page_ = new QWidget;
  page_->setObjectName(name);
  auto* column = new QVBoxLayout(page_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new QWidget);  // the header's place
  list_ = new KeyedColumn;
  list_->setContentsMargins(tokens::kSpaceXl, 0, tokens::kSpaceXl, 0);
  scroll_ = scrollArea(list_);
  column->addWidget(scroll_, 1);
  column_->addWidget(page_);
}

void JournalPanel::replaceHeader(QWidget* header) {
  // Counts on the header being the first item in the page's layout, where both kinds of page put a
  // blank widget when they are made. replaceWidget() returns the old layout item for the caller to
  // delete; the widget it held is retired separately.
  QWidget* previous = page_->layout()->itemAt(0)->widget();
  delete page_->layout()->replaceWidget(previous, header);
  retireWidget(previous);
}

QScrollArea* JournalPanel::scrollArea(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("journalScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The content grows to the size of the viewport, which gives a row that fills the space the
  // visible height to centre its message in.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  return scroll;
}

namespace {

// The small italic link over a title's top-left corner.
TapArea* cornerLink(const Theme& theme, const QString& text, bool chevron,
                    std::function<void()> onTap) {
  const QColor muted = theme.color(theme.colors.onSurfaceVariant);
  auto* link = new TapArea(std::move(onTap));
  link->setObjectName(QStringLiteral("journalLink"));
  auto* row = new QHBoxLayout(link);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(2);
  if (chevron) {
    auto* icon = new QLabel;
    icon->setPixmap(glyphIcon(Glyph::chevronLeft, muted, kLinkChevron).pixmap(kLinkChevron));
    row->addWidget(icon);
  }
  QLabel* label = journalLabel(text, italic(theme.font(theme.text.bodySmall)), muted);
  label->setObjectName(QStringLiteral("journalLinkText"));
  row->addWidget(label);
  return link;
}

QLabel* pageTitle(const Theme& theme, const QString& text) {
  QLabel* title =
      journalLabel(text, theme.font(theme.text.titleLarge), theme.color(theme.colors.onSurface));
  title->setObjectName(QStringLiteral("journalTitle"));
  title->setAlignment(Qt::AlignHCenter);
  title->setWordWrap(true);
  return title;
}

QLabel* message(const Theme& theme, const QString& text) {
  QLabel* label = journalLabel(text, theme.font(theme.text.bodyMedium),
                               theme.color(theme.colors.onSurfaceVariant));
  label->setObjectName(QStringLiteral("journalMessage"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

void JournalPanel::buildDiary() {
  const Theme& theme = themes_->theme();
  AppState& app = *app_;
  const QColor muted = theme.color(theme.colors.onSurfaceVariant);
  // The arrows and the list are made once per page and outlast a rebuild, which keeps the scroll
  // position and the note fields. The header and rows below are redone each time.
  if (!page_) {
    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("journalDiary"));
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new QWidget);  // the header's place
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    const QColor arrow = withAlpha(muted, kArrowOpacity);
    QToolButton* prev = compactIconButton(Glyph::chevronLeft, arrow, QString());
    QToolButton* next = compactIconButton(Glyph::chevronRight, arrow, QString());
    prev->setObjectName(QStringLiteral("journalPrevDay"));
    next->setObjectName(QStringLiteral("journalNextDay"));
    for (QToolButton* button : {prev, next})
      button->setIconSize({tokens::kIconXl, tokens::kIconXl});
    // The arrows just notify the owner. The panel stays on its day until setDay() is called.
    connect(prev, &QToolButton::clicked, this, [this] {
      if (callbacks_.onPrevDay) callbacks_.onPrevDay();
    });
    connect(next, &QToolButton::clicked, this, [this] {
      if (callbacks_.onNextDay) callbacks_.onNextDay();
    });
    list_ = new KeyedColumn;
    scroll_ = scrollArea(list_);
    row->addWidget(prev, 0, Qt::AlignVCenter);
    row->addWidget(scroll_, 1);
    row->addWidget(next, 0, Qt::AlignVCenter);
    column->addLayout(row, 1);
    column_->addWidget(page_);
  }

  // The title and the link to the contents.
  auto* title = new TapArea([this] {
    if (callbacks_.onPickDay) callbacks_.onPickDay();
  });
  title->setObjectName(QStringLiteral("journalDayTitle"));
  auto* titleColumn = new QVBoxLayout(title);
  titleColumn->setContentsMargins(0, 0, 0, 0);
  titleColumn->addWidget(pageTitle(theme, fmtJournalDate(day_)));
  // The link names the chapter around this day if there is one, but it opens the contents list in
  // both cases.
  const std::shared_ptr<Chapter> containing = app.chapterContaining(day_);
  TapArea* link = cornerLink(theme, containing ? containing->name : QStringLiteral("Contents"),
                             false, [this] { showView(JournalView::toc); });
  QWidget* fresh = header(title, link);
  replaceHeader(fresh);

  // The entries.
  const bool showEmpty = !settings_ || settings_->journalShowEmpty();
  QList<std::shared_ptr<Event>> events;
  for (const std::shared_ptr<Event>& event : app.eventsOn(day_))
    if (showEmpty || written(*event)) events.append(event);
  const auto chapters = app.chaptersOn(day_);
  QList<KeyedColumn::Row> rows;
  const QFont body = theme.font(theme.text.bodyMedium);
  // Also reached when the day has events but all of them are unwritten and the setting hides them.
  if (events.isEmpty() && chapters.empty()) {
    // With no update function, the message is made again on each rebuild, which costs nothing as
    // it holds no state.
    rows.append({QStringLiteral("empty"),
                 0,
                 [&theme] { return message(theme, QStringLiteral("No notes for this day.")); },
                 {},
                 true});
  }
  for (const std::shared_ptr<Event>& event : events) {
    const QString line = entryLine(*event);
    // The update function needs just the new line of text, because the note field finds its event
    // by id. The first row has no gap above it; later ones have 28.
    rows.append({event->id, rows.isEmpty() ? 0 : kWideGap,
                 [=] {
                   return new NoteRow(journalLabel(line, body, muted),
                                      new JournalNoteField(event->id));
                 },
                 [line](QWidget* w) { static_cast<NoteRow*>(w)->refresh(line); }});
  }
  // Chapters do not pass through the showEmpty filter, so a day with a chapter offers its note
  // field even when that is blank. The key prefix keeps chapter ids apart from the bare event ids
  // used above.
  for (const std::shared_ptr<Chapter>& chapter : chapters) {
    const QString line = chapterLine(*chapter);
    rows.append({QStringLiteral("chnote-") + chapter->id, rows.isEmpty() ? 0 : kWideGap,
                 [=] {
                   return new NoteRow(journalLabel(line, italic(body), muted),
                                      new ChapterNoteField(chapter->id));
                 },
                 [line](QWidget* w) { static_cast<NoteRow*>(w)->refresh(line); }});
  }
  list_->setRows(rows);
}

void JournalPanel::buildToc() {
  const Theme& theme = themes_->theme();
  AppState& app = *app_;
  const QColor muted = theme.color(theme.colors.onSurfaceVariant);
  const QColor text = theme.color(theme.colors.onSurface);
  if (!page_) makeListPage(QStringLiteral("journalContents"));
  QWidget* fresh =
      header(pageTitle(theme, QStringLiteral("Chapters")),
             cornerLink(theme, fmtDate(day_), true, [this] { showView(JournalView::diary); }));
  replaceHeader(fresh);

  QList<std::shared_ptr<Event>> events;
  // Events of hidden calendars are dropped before grouping, so they cannot make a chapter count as
  // having events or add days to the list.
  for (const std::shared_ptr<Event>& event : app.events())
    if (app.calendarVisible(event->calendarId)) events.append(event);
  // Without settings all three filters apply and the list is at its shortest.
  const bool hideEventless = !settings_ || settings_->journalHideEventlessChapters();
  const bool hideFuture = !settings_ || settings_->journalHideFutureChapters();
  const bool hideOther = !settings_ || settings_->journalHideNonChapterDays();
  const QList<JournalTocGroup> groups =
      buildJournalToc(app.chaptersChronological(), events, hideEventless, hideFuture, hideOther);

  QList<KeyedColumn::Row> rows;
  if (groups.isEmpty()) {
    rows.append({QStringLiteral("empty"),
                 0,
                 [&theme] {
                   return message(
                       theme, QStringLiteral("No chapters to show — drag across day numbers in the "
                                             "month view to create one, or loosen the Contents "
                                             "settings under Settings → Reflect."));
                 },
                 {},
                 true});
  }
  const QFont small = theme.font(theme.text.bodySmall);
  for (int i = 0; i < groups.size(); ++i) {
    const JournalTocGroup& group = groups[i];
    const std::shared_ptr<Chapter> chapter = group.chapter;
    // The group and chapter are copied, while theme and app are references. That holds because
    // setRows() runs this before buildToc() returns.
    const auto make = [=, this, &theme, &app]() -> QWidget* {
      auto* block = new QWidget;
      block->setObjectName(QStringLiteral("tocGroup"));
      auto* column = new QVBoxLayout(block);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(2);
      // A group without a chapter collects the other days; it gets a plain heading that cannot be
      // tapped, and no goals.
      if (!chapter) {
        column->addWidget(journalLabel(QStringLiteral("Other days"),
                                       italic(theme.font(theme.text.titleMedium)), muted));
      } else {
        auto* heading = new TapArea([this, chapter] { openChapter(*chapter); });
        heading->setObjectName(QStringLiteral("tocChapter-") + chapter->id);
        auto* headingColumn = new QVBoxLayout(heading);
        headingColumn->setContentsMargins(0, 0, 0, 0);
        headingColumn->setSpacing(2);
        auto* nameRow = new QHBoxLayout;
        nameRow->setSpacing(8);
        auto* name = new ElidedText(chapter->name, theme.font(theme.text.titleMedium), text, 1);
        name->setObjectName(QStringLiteral("tocChapterName"));
        // A chapter that starts and ends on the same date shows that date once instead of as a
        // range.
        const bool oneDay = dateOnly(chapter->startDate) == dateOnly(chapter->endDate);
        const QString dates = oneDay ? fmtDate(chapter->startDate)
                                     : fmtDate(chapter->startDate) + QStringLiteral(" – ") +
                                           fmtDate(chapter->endDate);
        QLabel* datesLabel = journalLabel(dates, theme.font(theme.text.labelSmall), muted);
        datesLabel->setObjectName(QStringLiteral("tocChapterDates"));
        // The name gives way first, so the dates stay readable.
        QSizePolicy namePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        namePolicy.setHorizontalStretch(0);
        name->setSizePolicy(namePolicy);
        nameRow->addWidget(name, 0, Qt::AlignBottom);
        nameRow->addWidget(datesLabel, 0, Qt::AlignBottom);
        // Takes the spare width, so the dates follow right after a short name rather than sitting
        // at the far edge.
        nameRow->addStretch(1);
        headingColumn->addLayout(nameRow);
        const QString note = chapter->note.trimmed();
        if (!note.isEmpty())
          headingColumn->addWidget(new ElidedText(note, small, muted, kNoteLines));
        column->addWidget(heading);
      }
      for (const DateTime& day : group.days) {
        auto* row = new TapArea([this, day] { pickDay(day); });
        row->setObjectName(QStringLiteral("tocDay"));
        auto* inner = new QHBoxLayout(row);
        inner->setContentsMargins(tokens::kSpaceXl, 2, 0, 2);
        inner->addWidget(journalLabel(fmtJournalDate(day), small, muted));
        column->addWidget(row);
      }
      if (chapter) {
        for (const std::shared_ptr<Goal>& goal : chapterGoals(app, *chapter)) {
          const std::optional<QColor> color = goalColor(app, *goal);
          // Opens the chapter's page and passes the goal's id, which makes that page scroll to the
          // goal once it is built. A goal without a colour gets a dot in the muted text colour.
          auto* row = new GoalRow([this, chapter, id = goal->id] { openChapter(*chapter, id); },
                                  goal->name, small, color.value_or(muted), muted);
          row->setObjectName(QStringLiteral("tocGoal-") + goal->id);
          auto* indented = new QHBoxLayout;
          indented->setContentsMargins(tokens::kSpaceXl, 0, 0, 0);
          indented->addWidget(row);
          column->addLayout(indented);
        }
      }
      return block;
    };
    // Keys go by position and there is no update function, so all groups are made anew on each
    // rebuild. Nothing is lost by it, as they hold no note fields. The gap between groups is 28 -
    // 8 = 20.
    rows.append({QStringLiteral("group-%1").arg(i), i == 0 ? 0 : kWideGap - 8, make, {}});
  }
  list_->setRows(rows);
}

void JournalPanel::buildChapterPage() {
  const Theme& theme = themes_->theme();
  AppState& app = *app_;
  const QColor muted = theme.color(theme.colors.onSurfaceVariant);
  if (!page_) makeListPage(QStringLiteral("journalChapter"));
  const std::shared_ptr<Chapter> chapter = app.chapterById(chapterId_);
  QWidget* fresh = header(
      pageTitle(theme, chapter ? chapter->name : chapterName_),
      cornerLink(theme, QStringLiteral("Contents"), true, [this] { showView(JournalView::toc); }));
  replaceHeader(fresh);

  QList<KeyedColumn::Row> rows;
  // A deleted chapter may be missing altogether or still be found with its flag set. Both end in a
  // single message row, which also retires the note fields shown before.
  if (!chapter || chapter->deleted) {
    rows.append({QStringLiteral("deleted"),
                 0,
                 [&theme] { return message(theme, QStringLiteral("This chapter was deleted.")); },
                 {},
                 true});
    list_->setRows(rows);
    return;
  }

  const bool showEmpty = !settings_ || settings_->journalShowEmpty();
  std::map<CalendarDay, QList<std::shared_ptr<Event>>> byDate;
  for (const std::shared_ptr<Event>& event : app.events()) {
    if (!app.calendarVisible(event->calendarId)) continue;
    // An event is filed under the local day it starts on, and the chapter check looks at the start
    // too. One from 23:30 to 00:30 appears once, under the first day.
    const DateTime start = event->start.toLocal();
    if (!chapter->contains(start) || (!showEmpty && !written(*event))) continue;
    byDate[CalendarDay::of(start)].append(event);
  }
  for (auto& [date, events] : byDate) {
    std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
      // Equal start times fall back to the id. std::sort does not keep the order of equal items,
      // so without this two such events could swap places between rebuilds.
      return a->start != b->start ? a->start < b->start : a->id < b->id;
    });
  }

  const QFont body = theme.font(theme.text.bodyMedium);
  const QString noteLine = chapterLine(*chapter);
  // The chapter's own note comes first and is there even when blank, whatever showEmpty says.
  rows.append({QStringLiteral("chpage-note-") + chapter->id, 0,
               [=] {
                 return new NoteRow(journalLabel(noteLine, italic(body), muted),
                                    new ChapterNoteField(chapter->id));
               },
               [noteLine](QWidget* w) { static_cast<NoteRow*>(w)->refresh(noteLine); }});
  const CalendarDay first = CalendarDay::of(chapter->startDate);
  const CalendarDay last = CalendarDay::of(chapter->endDate);
  // Walks the chapter day by day with the last day included, and skips days without a listed
  // event. A chapter from the 1st to the 5th with events on the 2nd and 4th gets two date
  // headings.
  for (CalendarDay date = first; date <= last; date = date.addDays(1)) {
    const auto found = byDate.find(date);
    if (found == byDate.end()) continue;
    const DateTime day = date.toLocalMidnight();
    // The heading is made anew each time, but the event rows under it have an update function and
    // keep their note fields.
    rows.append({QStringLiteral("date-") + dayKey(day), kWideGap, [=, this, &theme] {
                   auto* header = new TapArea([this, day] { pickDay(day); });
                   header->setObjectName(QStringLiteral("chapterDate"));
                   auto* inner = new QVBoxLayout(header);
                   inner->setContentsMargins(0, 0, 0, 0);
                   inner->addWidget(journalLabel(fmtJournalDate(day),
                                                 theme.font(theme.text.titleSmall),
                                                 theme.color(theme.colors.onSurface)));
                   return header;
                 }});
    for (const std::shared_ptr<Event>& event : found->second) {
      const QString line = entryLine(*event);
      rows.append({QStringLiteral("chpage-") + event->id, tokens::kSpaceMd,
                   [=] {
                     return new NoteRow(journalLabel(line, body, muted),
                                        new JournalNoteField(event->id));
                   },
                   [line](QWidget* w) { static_cast<NoteRow*>(w)->refresh(line); }});
    }
  }

  const std::vector<std::shared_ptr<Goal>> goals = chapterGoals(app, *chapter);
  // The heading depends on the resolved list, so a chapter whose goal ids all find nothing does
  // not show it.
  if (!goals.empty()) {
    rows.append({QStringLiteral("goals"), kWideGap, [&theme, muted] {
                   return journalLabel(QStringLiteral("Goals"),
                                       italic(theme.font(theme.text.titleSmall)), muted);
                 }});
  }
  for (const std::shared_ptr<Goal>& goal : goals) {
    const QString line = QStringLiteral("Goal · ") + goal->name;
    // scrollToGoal() builds this same key to find the block, so the two must change together.
    rows.append({QStringLiteral("goal-") + goal->id, tokens::kSpaceLg,
                 [=] {
                   auto* block = new NoteRow(journalLabel(line, italic(body), muted),
                                             new GoalDescriptionField(goal->id));
                   block->setObjectName(QStringLiteral("goalBlock-") + goal->id);
                   return block;
                 },
                 [line](QWidget* w) { static_cast<NoteRow*>(w)->refresh(line); }});
  }
  list_->setRows(rows);

  if (focusGoalId_) {
    // Taking the id out of focusGoalId_ makes the scroll happen once; later rebuilds leave the
    // reader's position alone. The list is the timer's context object, so the call is dropped if
    // the page is destroyed first.
    const QString goalId = *std::exchange(focusGoalId_, std::nullopt);
    // Once the page is laid out and drawn.
    QTimer::singleShot(0, list_, [this, goalId] { scrollToGoal(goalId); });
  }
}

void JournalPanel::scrollToGoal(const QString& goalId) {
  // The call comes from a timer, and the view may have changed since it was set.
  if (!list_ || !scroll_) return;
  QWidget* block = list_->row(QStringLiteral("goal-") + goalId);
  // The goal may have left the chapter's rows in the meantime, in which case the page stays where
  // it is.
  if (!block) return;
  // The rows just made, then the scroll area around them, lay out in turn.
  for (int pass = 0; pass < 3; ++pass)
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QScrollBar* bar = scroll_->verticalScrollBar();
  // The block's y is measured within the scrolled content, so as a scroll value it brings the
  // block to the top. It is capped at the end of the range: a block at 900 with a maximum of 620
  // scrolls to 620 and appears lower in the view.
  const int target = std::min(block->y(), bar->maximum());
  const int duration = animation::scaledMs(kGoalScroll);
  // The scaled duration can come out as zero, and then the page jumps straight to the goal.
  if (duration <= 0) {
    bar->setValue(target);
    return;
  }
  // The scroll bar owns the animation, so it cannot outlive the bar it moves; otherwise it deletes
  // itself when it stops.
  auto* glide = new QVariantAnimation(bar);
  glide->setStartValue(bar->value());
  glide->setEndValue(target);
  glide->setDuration(duration);
  glide->setEasingCurve(QEasingCurve::InOutCubic);
  connect(glide, &QVariantAnimation::valueChanged, bar,
          [bar](const QVariant& value) { bar->setValue(value.toInt()); });
  glide->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace lumenfold
