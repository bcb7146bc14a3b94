/*
 * Shows the history search: a text field, removable chips for the active filters, and a grouped
 * result list that grows as it is scrolled. A user's change is made on a clone of the panel's
 * filters and sent through the callback; the panel's own copy moves only when setFilters brings a
 * value in, which then updates field, results and chips together. App state and theme are looked
 * up on a parent change and on polish, and the list builds nothing until it has both. Data
 * changes, theme changes and scrolling queue one rebuild, which searches again and makes row
 * widgets up to the current limit.
 */
#include "pages/reflection/search_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "models/chapter.h"
#include "models/event.h"
#include "models/tag.h"
#include "models/task.h"
#include "pages/reflection/reflection_filter_dialog.h"
#include "state/analytics/history_search.h"
#include "state/app_state/app_state.h"
#include "util/format.h"
#include "widgets/dialogs/chapter_edit_dialog.h"
#include "widgets/events/event_edit_dialog.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/tasks/task_edit_dialog.h"

namespace lumenfold {

namespace {

// Counts rows, not section headers. With 70 rows the limit goes 30, 60, 90, and the list shows 30,
// 60 and then all 70.
constexpr int kPage = 30;
// How near the end a scroll has to come to show the next page.
constexpr int kLoadMoreReach = 80;
constexpr int kListFoot = 24;
constexpr int kUnderEventIndent = 40;

// One line of the results: a hit, how far in it sits and the section it
// counts under.
struct ResultRow {
  SearchHit hit;
  int indent;
  // A task placed under an event has section event while its hit keeps kind task. So it opens no
  // new header, yet still gets the task glyph and the task editor.
  HitKind section;
};

// The rows in display order, with the number for each section header. Events are counted without
// the tasks nested under them: two events with three nested tasks give five rows under a header
// that says 2.
struct ResultRows {
  std::vector<ResultRow> rows;
  QHash<HitKind, int> counts;
};

// Events newest first, each followed by its matching tasks not yet shown
// under a newer one; then the other tasks, goals and chapters.
ResultRows resultRows(AppState& app, const std::vector<SearchHit>& hits) {
  // Sorted as pointers: the hits stay where runSearch put them.
  using Hits = std::vector<const SearchHit*>;
  // These point into `hits`, which must stay unchanged until the function returns. The rows take
  // copies, so the result does not depend on `hits` afterwards.
  Hits events, tasks, goals, chapters;
  for (const SearchHit& hit : hits) {
    switch (hit.kind) {
      case HitKind::event: events.push_back(&hit); break;
      case HitKind::task: tasks.push_back(&hit); break;
      case HitKind::goal: goals.push_back(&hit); break;
      case HitKind::chapter: chapters.push_back(&hit); break;
    }
  }
  // Stable, so hits that shownBefore does not tell apart keep the order they had in `hits`.
  const auto sort = [](Hits& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const SearchHit* a, const SearchHit* b) { return shownBefore(*a, *b); });
  };
  // Tasks are left out here because the nested ones follow their event's own list; only the loose
  // ones are sorted, further down.
  for (Hits* list : {&events, &goals, &chapters}) sort(*list);
  // Maps a task id to its index in `tasks`, and `placed` uses the same index. Reordering `tasks`
  // after this point would mark and show the wrong rows.
  QHash<QString, std::size_t> taskAt;
  for (std::size_t i = 0; i < tasks.size(); ++i) taskAt.insert(tasks[i]->id, i);
  std::vector<bool> placed(tasks.size(), false);

  ResultRows out;
  for (const SearchHit* hit : events) {
    out.rows.push_back({*hit, tokens::kSpaceMd, HitKind::event});
    const auto event = app.eventById(hit->id);
    // An event the app cannot resolve keeps its row but brings no tasks; its matching tasks can
    // still appear under another event or in the loose section.
    if (!event) continue;
    for (const QString& taskId : event->taskIds) {
      const auto at = taskAt.constFind(taskId);
      // Skips linked tasks that are not hits and those an earlier event already took. If event A
      // links t1 and t2, event B links t2 and t3, and all three match, the rows are A, t1, t2, B,
      // t3.
      if (at == taskAt.cend() || placed[*at]) continue;
      placed[*at] = true;
      out.rows.push_back({*tasks[*at], kUnderEventIndent, HitKind::event});
    }
  }
  Hits loose;
  for (std::size_t i = 0; i < tasks.size(); ++i)
    if (!placed[i]) loose.push_back(tasks[i]);
  sort(loose);
  for (const SearchHit* hit : loose) out.rows.push_back({*hit, tokens::kSpace2xl, HitKind::task});
  for (const SearchHit* hit : goals) out.rows.push_back({*hit, tokens::kSpaceMd, HitKind::goal});
  for (const SearchHit* hit : chapters)
    out.rows.push_back({*hit, tokens::kSpaceMd, HitKind::chapter});
  // Only loose tasks count here, so the task header agrees with the rows below it. A kind without
  // hits gets 0 but no header, since rebuild makes headers from rows.
  out.counts = {{HitKind::event, int(events.size())},
                {HitKind::task, int(loose.size())},
                {HitKind::goal, int(goals.size())},
                {HitKind::chapter, int(chapters.size())}};
  return out;
}

Glyph kindGlyph(HitKind kind) {
  switch (kind) {
    case HitKind::event: return Glyph::event;
    case HitKind::task: return Glyph::checkCircleOutlined;
    case HitKind::goal: return Glyph::flagOutlined;
    case HitKind::chapter: return Glyph::bookmarkOutlined;
  }
  return Glyph::event;
}

// Plain text keeps markup in a string from being rendered. Font and colour are fixed when the
// label is made, so a theme change reaches it only through a rebuild. The label has no parent
// until a layout takes it.
QLabel* styledLabel(const QString& text, const Theme& t, const TextStyle& style) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setFont(t.font(style));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, t.color(t.colors.onSurfaceVariant));
  label->setPalette(palette);
  return label;
}

// A dense row for one hit; a tap opens the record's editor, except for goals.
class HitRow : public ThemedView {
 public:
  static constexpr int kOneLine = 40;
  static constexpr int kTwoLines = 48;
  static constexpr int kDot = 12;

  // Editors open over `context`, which outlives the rows it rebuilds.
  HitRow(AppState& app, QWidget* context, SearchHit hit, int indent)
      : app_(&app), context_(context), hit_(std::move(hit)), indent_(indent) {
    setObjectName(QStringLiteral("hitRow"));
    // The class is local to this file, so the id and indent are also published as dynamic
    // properties, which can be read through a plain QWidget pointer.
    setProperty("hitId", hit_.id);
    setProperty("indent", indent_);
    // Must test the same condition as paintEvent, which draws the second line only for a hit with
    // a date.
    setFixedHeight(hit_.date ? kTwoLines : kOneLine);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (tappable()) {
      setCursor(Qt::PointingHandCursor);
      // Makes Qt repaint the row when the pointer enters or leaves, which the hover layer in
      // paintEvent depends on.
      setAttribute(Qt::WA_Hover);
    }
  }

  const SearchHit& hit() const { return hit_; }
  int indent() const { return indent_; }

 protected:
  // Works inwards from both edges: the glyph sits at the indent, the mode's dot at the right, and
  // the text gets what is left between them. The dot is centred, so in a 48 pixel row its top is
  // (48 - 12) / 2 = 18.
  void paintEvent(QPaintEvent*) override {
    const Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = t.color(t.colors.onSurface);
    if (tappable() && (hovered() || down_))
      p.fillRect(rect(), withAlpha(ink, down_ ? kPressedLayer : kHoverLayer));
    const int left = indent_ + tokens::kSpaceMd;
    glyphIcon(kindGlyph(hit_.kind), t.color(t.colors.onSurfaceVariant), tokens::kIconMd)
        .paint(&p, QRect(left, (height() - tokens::kIconMd) / 2, tokens::kIconMd, tokens::kIconMd));

    int right = width() - tokens::kSpaceLg;
    if (app_) {
      // Without a mode that resolves, no dot is drawn and `right` stays put, so the title runs on
      // into that space.
      if (const auto mode = app_->tagById(hit_.modeId)) {
        paintTagColorDot(p, QRectF(right - kDot, (height() - kDot) / 2.0, kDot, kDot),
                         mode->colorValue, t);
        right -= kDot + tokens::kSpaceXl;
      }
    }
    const int textLeft = left + tokens::kIconMd + tokens::kSpaceXl;
    const QFont titleFont = t.font(t.text.bodyMedium);
    const QFontMetrics titleMetrics(titleFont);
    // A narrow row with a deep indent can make the difference negative; the clamp gives an empty
    // text box instead of an inverted one.
    const int textWidth = std::max(0, right - textLeft);
    p.setFont(titleFont);
    p.setPen(ink);
    const QString title = titleMetrics.elidedText(hit_.title, Qt::ElideRight, textWidth);
    if (!hit_.date) {
      p.drawText(QRect(textLeft, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
      return;
    }
    const QFont subFont = t.font(t.text.bodySmall);
    const int titleHeight = titleMetrics.height();
    const int subHeight = QFontMetrics(subFont).height();
    // Centres title and date as one block, so both font heights count.
    const int top = (height() - titleHeight - subHeight) / 2;
    p.drawText(QRect(textLeft, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               title);
    p.setFont(subFont);
    p.setPen(t.color(t.colors.onSurfaceVariant));
    p.drawText(QRect(textLeft, top + titleHeight, textWidth, subHeight),
               Qt::AlignLeft | Qt::AlignVCenter, fmtDate(*hit_.date));
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !tappable()) return;
    down_ = true;
    update();
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!down_) return;
    down_ = false;
    update();
    // Letting go outside the row cancels the tap: the pressed state is already cleared and nothing
    // opens.
    if (rect().contains(event->position().toPoint())) open();
  }

 private:
  bool tappable() const { return hit_.kind != HitKind::goal; }

  // Opens the editor of the record, when it still exists.
  void open() {
    if (!app_ || !context_) return;
    switch (hit_.kind) {
      case HitKind::event:
        // The record is fetched again at the tap, because the hit is only a copy from the last
        // search. The editor is not waited for: a QCoro task starts at once and carries on after
        // its handle is dropped.
        if (auto event = app_->eventById(hit_.id)) {
          [[maybe_unused]] QCoro::Task<> run = showEventEditDialog(context_, std::move(event));
        }
        break;
      case HitKind::task:
        if (auto task = app_->taskById(hit_.id)) {
          [[maybe_unused]] QCoro::Task<> run = showTaskEditDialog(context_, std::move(task));
        }
        break;
      case HitKind::chapter:
        if (auto chapter = app_->chapterById(hit_.id)) {
          [[maybe_unused]] QCoro::Task<> run = showChapterEditDialog(context_, std::move(chapter));
        }
        break;
      case HitKind::goal:
        break;
    }
  }

  QPointer<AppState> app_;
  QPointer<QWidget> context_;
  SearchHit hit_;
  int indent_;
  bool down_ = false;
};

}  // namespace

// The active filters as chips that remove them.
class ActiveFilterChips : public QWidget {
 public:
  explicit ActiveFilterChips(std::function<void(ReflectionFilters)> emitFilters)
      : emit_(std::move(emitFilters)) {
    setObjectName(QStringLiteral("activeFilterChips"));
    new FlowLayout(this, tokens::kChipGap);
  }

  // `app` may be null; tag chips then show their fallback word. SearchPanel::attach calls this
  // again once the app state is found, which puts the real names in.
  void showFilters(AppState* app, const ReflectionFilters& f) {
    // This call can come from inside a chip's own deletePressed handler, by way of the callback
    // and setFilters, so the old chips must not be destroyed on the spot.
    dropLater(layout());
    if (f.dateRange)
      add(QStringLiteral("In ") + rangeChipLabel(*f.dateRange), f, [](ReflectionFilters& c) { c.dateRange.reset(); });
    if (f.dueRange)
      add(QStringLiteral("Due ") + rangeChipLabel(*f.dueRange), f, [](ReflectionFilters& c) { c.dueRange.reset(); });
    if (f.completion != Completion::any)
      add(f.completion == Completion::complete ? QStringLiteral("Completed")
                                               : QStringLiteral("Incomplete"),
          f, [](ReflectionFilters& c) { c.completion = Completion::any; });
    for (HitKind kind : f.kinds)
      add(kindLabel(kind), f, [kind](ReflectionFilters& c) { c.kinds.removeOne(kind); });
    // One lambda serves the three id sets through a pointer to member. The click handler copies
    // `set` and `id`, since both are gone by the time a chip is pressed.
    const auto tagChips = [&](OrderedIdSet ReflectionFilters::* set, const QString& fallback) {
      for (const QString& id : (f.*set).ids()) {
        const auto tag = app ? app->tagStore().byId(id) : nullptr;
        add(tag ? tag->name : fallback, f, [set, id](ReflectionFilters& c) { (c.*set).remove(id); });
      }
    };
    tagChips(&ReflectionFilters::modeIds, QStringLiteral("Mode"));
    tagChips(&ReflectionFilters::labelIds, QStringLiteral("Label"));
    tagChips(&ReflectionFilters::pathIds, QStringLiteral("Project"));
  }

 private:
  void add(const QString& label, const ReflectionFilters& f,
           std::function<void(ReflectionFilters&)> remove) {
    auto* chip = new Chip({.label = label, .deleteGlyph = Glyph::close}, this);
    chip->setObjectName(QStringLiteral("activeFilterChip"));
    layout()->addWidget(chip);
    // Each chip holds its own copy of the whole filters value and removes just its part from a
    // clone. With kinds event and task plus one mode, closing the task chip sends event and the
    // mode.
    connect(chip, &Chip::deletePressed, this, [this, f, remove = std::move(remove)] {
      ReflectionFilters less = f.clone();
      remove(less);
      emit_(std::move(less));
    });
  }

  std::function<void(ReflectionFilters)> emit_;
};

// The hits, grouped, a page at a time; widgets only for the rows shown.
class SearchResults : public QScrollArea {
 public:
  SearchResults() {
    setObjectName(QStringLiteral("searchResults"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    column_ = bareColumn(content);
    setWidget(content);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &SearchResults::scrolled);
  }

  // The row limit, not the number of rows on screen, so it can exceed total(): 45 rows scrolled
  // once give 60 here against 45.
  int shown() const { return shown_; }
  int total() const { return total_; }

  void attach(AppState* app, ThemeScope* themes) {
    app_ = app;
    themes_ = themes;
    rebuild();
  }

  // A new filters value starts again from the first page.
  void setFilters(const ReflectionFilters& filters) {
    filters_ = filters;
    shown_ = kPage;
    // From the top, or the old scroll position would count as a scroll.
    verticalScrollBar()->setValue(0);
    rebuild();
  }

  // Merges a burst of changes into one search: while a rebuild is queued, further calls do
  // nothing. The flag is cleared before rebuild runs, so a change arriving during it can queue
  // another. Qt drops the queued call if this widget is destroyed first.
  void rebuildLater() {
    if (queued_) return;
    queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          queued_ = false;
          rebuild();
        },
        Qt::QueuedConnection);
  }

  void rebuild() {
    // Filters set before attach are kept in filters_ and used by the first rebuild that gets past
    // this test.
    if (!app_ || !themes_) return;
    const Theme& t = themes_->theme();
    dropLater(column_);
    const std::vector<SearchHit> hits = runSearch(*app_, filters_);
    if (hits.empty()) {
      // With a total of zero, scrolled() has nothing more to load and returns early.
      total_ = 0;
      QLabel* empty = styledLabel(filters_.isEmpty() ? QStringLiteral("Search your history")
                                                     : QStringLiteral("No matches"),
                                  t, t.text.bodyMedium);
      empty->setObjectName(QStringLiteral("resultsEmpty"));
      empty->setAlignment(Qt::AlignCenter);
      column_->addWidget(empty, 1);
      return;
    }
    const ResultRows built = resultRows(*app_, hits);
    total_ = int(built.rows.size());
    // shown_ itself is not lowered, so the reached limit survives a rebuild in which the results
    // shrink and then grow again.
    const int shown = std::min(shown_, total_);
    // An empty optional differs from any kind, so the first row always gets a header. The header's
    // number covers the whole section, even where the limit cuts it: 50 events show "(50)" above
    // 30 rows.
    std::optional<HitKind> section;
    for (int i = 0; i < shown; ++i) {
      const ResultRow& row = built.rows[std::size_t(i)];
      if (row.section != section) {
        section = row.section;
        column_->addSpacing(tokens::kSpaceLg);
        QLabel* header = styledLabel(
            kindLabel(row.section) + QStringLiteral(" (") + QString::number(built.counts.value(row.section)) + u')',
            t, t.text.labelSmall);
        header->setObjectName(QStringLiteral("sectionHeader"));
        header->setContentsMargins(tokens::kSpaceMd, 0, 0, 0);
        column_->addWidget(header);
        column_->addSpacing(tokens::kSpaceXs);
      }
      column_->addWidget(new HitRow(*app_, this, row.hit, row.indent));
    }
    if (shown_ < total_) {
      QLabel* footer = styledLabel(QStringLiteral("Showing ") + QString::number(shown_) + QStringLiteral(" of ") +
                                       QString::number(total_) + QStringLiteral(" — scroll for more"),
                                   t, t.text.bodySmall);
      footer->setObjectName(QStringLiteral("resultsFooter"));
      footer->setAlignment(Qt::AlignCenter);
      column_->addSpacing(tokens::kSpaceMd);
      column_->addWidget(footer);
    }
    column_->addSpacing(kListFoot);
    // Takes up the spare height, so a short list stays at the top.
    column_->addStretch(1);
  }

 private:
  void scrolled(int value) {
    // With a maximum of 1000, a value of 920 or more loads the next page. The queued_ test matters
    // because one drag sends many values; without it each would add another 30 before the list is
    // rebuilt.
    if (queued_ || shown_ >= total_ || value < verticalScrollBar()->maximum() - kLoadMoreReach) return;
    shown_ += kPage;
    rebuildLater();
  }

  QPointer<AppState> app_;
  QPointer<ThemeScope> themes_;
  ReflectionFilters filters_;
  QVBoxLayout* column_;
  int shown_ = kPage;
  int total_ = 0;
  bool queued_ = false;
};

SearchPanel::SearchPanel(ReflectionFilters filters,
                         std::function<void(ReflectionFilters)> onChanged, QWidget* parent)
    : QWidget(parent), filters_(std::move(filters)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("searchPanel"));
  QVBoxLayout* column = bareColumn(this);

  auto* top = new QWidget;
  QHBoxLayout* row = bareRow(top, tokens::kSpaceMd);
  field_ = new QLineEdit(filters_.name);
  field_->setObjectName(QStringLiteral("searchField"));
  field_->setPlaceholderText(QStringLiteral("Search events, tasks, goals, chapters"));
  row->addWidget(field_, 1);
  filtersButton_ = new QPushButton(QStringLiteral("Filters"));
  filtersButton_->setObjectName(QStringLiteral("filtersButton"));
  // In a dialog, an auto-default button would be pressed by Enter in the search field.
  filtersButton_->setAutoDefault(false);
  filtersButton_->setCursor(Qt::PointingHandCursor);
  filtersButton_->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  row->addWidget(filtersButton_);
  column->addWidget(top);

  chips_ = new ActiveFilterChips([this](ReflectionFilters f) { emitFilters(std::move(f)); });
  // The chips bring their gap along, so none is left while they are away.
  auto* chipsBox = new QWidget;
  bareColumn(chipsBox)->setContentsMargins(0, tokens::kSpaceMd, 0, 0);
  chipsBox->layout()->addWidget(chips_);
  column->addWidget(chipsBox);
  column->addSpacing(tokens::kSpaceMd);
  results_ = new SearchResults;
  column->addWidget(results_, 1);

  debounce_ = new QTimer(this);
  debounce_->setObjectName(QStringLiteral("typingDebounce"));
  debounce_->setSingleShot(true);
  debounce_->setInterval(kTypingDebounce);
  // textEdited fires for the user's edits only, so the setText in setFilters starts no new search.
  // Each keystroke restarts the timer.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    typed_ = text;
    debounce_->start();
  });
  connect(debounce_, &QTimer::timeout, this, [this] {
    // The clone is taken when the timer fires, so a filter changed during the wait is kept. typed_
    // holds the user's words even if setFilters has rewritten the field meanwhile.
    ReflectionFilters typed = filters_.clone();
    typed.name = typed_;
    emitFilters(std::move(typed));
  });
  connect(filtersButton_, &QPushButton::clicked, this,
          [this] { [[maybe_unused]] QCoro::Task<> run = openFilters(); });
  results_->setFilters(filters_);
  showFilters();
}

SearchPanel::~SearchPanel() = default;

bool SearchPanel::event(QEvent* event) {
  // On a parent change the new parent may not sit under the scopes yet, so a failed lookup is
  // accepted. Polish comes just before the first show, when the panel must be in place.
  if (event->type() == QEvent::ParentChange) attach(false);
  if (event->type() == QEvent::Polish) attach(true);
  return QWidget::event(event);
}

// Runs more than once in the panel's life, so signals are connected only when rebind returns true;
// connecting on each call would stack duplicates. The results are attached last, once both
// pointers are set.
void SearchPanel::attach(bool required) {
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  if (themes && rebind(themes_, themes, this)) {
    connect(themes, &ThemeScope::changed, this, [this] {
      restyle();
      results_->rebuildLater();
    });
    restyle();
  }
  AppState* app = AppScope::lookUp(this, required);
  if (app && rebind(app_, app, this)) {
    for (const ChangeBus* bus : {&app->itemsBus(), &app->projectsBus(), &app->tagsBus()})
      connect(bus, &ChangeBus::changed, this, [this] {
        results_->rebuildLater();
        // A renamed or deleted tag changes a chip.
        showFilters();
      });
    showFilters();
  }
  if (themes_ && app_) results_->attach(app_, themes_);
}

void SearchPanel::restyle() {
  if (!themes_) return;
  const Theme& t = themes_->theme();
  field_->setFont(t.font(t.text.bodyMedium));
  // actions() returns a copy of the list, so removing inside the loop does not disturb it. Without
  // the removal, each theme change would add one more search icon.
  for (QAction* action : field_->actions()) field_->removeAction(action);
  field_->addAction(glyphIcon(Glyph::search, t.color(t.colors.onSurfaceVariant), tokens::kIconMd),
                    QLineEdit::LeadingPosition);
  showFilters();
}

void SearchPanel::setFilters(ReflectionFilters filters) {
  filters_ = std::move(filters);
  // setText moves the cursor to the end, so it is skipped when the text already matches, as it
  // does when the user's own typing comes back from the host.
  if (filters_.name != field_->text()) field_->setText(filters_.name);
  results_->setFilters(filters_);
  showFilters();
}

// filters_ is left alone here; with an empty callback the change goes nowhere.
void SearchPanel::emitFilters(ReflectionFilters filters) {
  if (onChanged_) onChanged_(std::move(filters));
}

// The name is left out because the field already shows it. This decides whether the chips are
// visible, so a new kind of filter needs a test here as well as a chip in ActiveFilterChips.
bool SearchPanel::hasNonNameFilters() const {
  const ReflectionFilters& f = filters_;
  return f.dateRange || f.dueRange || f.completion != Completion::any || !f.kinds.isEmpty() ||
         !f.modeIds.isEmpty() || !f.labelIds.isEmpty() || !f.pathIds.isEmpty();
}

void SearchPanel::showFilters() {
  const bool active = hasNonNameFilters();
  filtersButton_->setFlat(!active);
  filtersButton_->setProperty("tonal", active);
  // Style sheet rules that select on a property are not evaluated again when it changes; unpolish
  // and polish make the style read "tonal" anew.
  filtersButton_->style()->unpolish(filtersButton_);
  filtersButton_->style()->polish(filtersButton_);
  if (themes_) {
    const Theme& t = themes_->theme();
    const Argb ink = active ? t.colors.onSecondaryContainer : t.colors.primary;
    filtersButton_->setIcon(glyphIcon(Glyph::filterList, t.color(ink), tokens::kIconMd));
  }
  chips_->parentWidget()->setVisible(active);
  // With no active filter the hidden chips are left as they are; the next call with one replaces
  // them.
  if (active) chips_->showFilters(app_, filters_);
}

QCoro::Task<> SearchPanel::openFilters() {
  if (!app_) co_return;
  QPointer<SearchPanel> self(this);
  QCoro::Task<std::optional<ReflectionFilters>> showing =
      showReflectionFilterDialog(this, *app_, filters_.clone());
  std::optional<ReflectionFilters> chosen = co_await showing;
  // The panel may be destroyed while the dialog is open, so `self` is tested before any member is
  // used. An empty result leaves the filters unchanged.
  if (!self || !chosen) co_return;
  emitFilters(std::move(*chosen));
}

}  // namespace lumenfold
