/*
 * Lets the user edit a set of filters in a modal dialog, and supplies the range picking and the
 * texts that go with it. The dialog works on its own copy, f_; a control changes that copy and
 * then calls rebuild, which empties the body and makes every section again from f_, so no control
 * is updated in place. Apply and Clear store an answer before accepting, and
 * showReflectionFilterDialog reads it once the dialog has finished. Ranges run from one midnight
 * up to another that is not included, while the picker deals in first and last days; lastDayOf and
 * pickRange convert between the two.
 */
#include "pages/reflection/reflection_filter_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <array>

#include "models/tag.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/date_range_picker.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kContentWidth = 400;
constexpr int kRangeHeight = 40;
// 40 / 2 - 1 = 19, just under half the button's height, which gives it rounded ends.
constexpr int kRangeRadius = kRangeHeight / 2 - 1;
const CalendarDay kFirstDay{2015, 1, 1};
const CalendarDay kLastDay{2100, 1, 1};
constexpr std::array<HitKind, 4> kKinds{HitKind::event, HitKind::task, HitKind::goal,
                                        HitKind::chapter};
constexpr std::array<std::pair<Completion, const char*>, 3> kCompletions{
    {{Completion::any, "Any"}, {Completion::complete, "Complete"},
     {Completion::incomplete, "Incomplete"}}};

// The day before the range's end: its last day, whatever a daylight-saving
// change did to that day's length.
CalendarDay lastDayOf(const DateRange& range) {
  // An end at midnight on Jan 8 gives Jan 7.
  return CalendarDay::of(dateOnly(range.end)).addDays(-1);
}

void toggle(OrderedIdSet& set, const QString& id) {
  // The result of remove tells whether the id was there, so one call flips membership and never
  // adds an id twice.
  if (!set.remove(id)) set.insert(id);
}

void toggle(QList<HitKind>& kinds, HitKind kind) {
  // A kind switched back on goes to the end, so the list follows the order of selection, not that
  // of kKinds.
  if (!kinds.removeOne(kind)) kinds.append(kind);
}

// Holds the edited copy f_ apart from answer_, which stays empty until finish runs; leaving by
// Cancel therefore yields no filters, whatever was changed.
class ReflectionFilterDialog : public ModalDialog {
 public:
  ReflectionFilterDialog(QWidget* context, AppState& app, ReflectionFilters filters)
      : ModalDialog(context), app_(&app), f_(std::move(filters)) {
    setObjectName(QStringLiteral("reflectionFilterDialog"));
    QVBoxLayout* outer = dialogColumn(this, QStringLiteral("Filter"));
    fitContentWidth(this, outer, kContentWidth);
    // Must be set before the rebuild call below, which fills it. The button row goes into the
    // outer layout instead, so rebuilding leaves it alone.
    body_ = scrollingColumn(this, outer);
    body_->setSpacing(0);
    QPushButton* clear = textButton(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("clearButton"));
    QPushButton* cancel = textButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* apply = filledButton(QStringLiteral("Apply"));
    apply->setObjectName(QStringLiteral("applyButton"));
    outer->addLayout(dialogButtonRow({clear, cancel, apply}));
    // Clear does not just reset the controls: it closes the dialog at once with default filters as
    // the answer.
    connect(clear, &QPushButton::clicked, this, [this] { finish(ReflectionFilters{}); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(apply, &QPushButton::clicked, this, [this] { finish(f_); });
    rebuild();
  }

  const std::optional<ReflectionFilters>& answer() const { return answer_; }

 private:
  void finish(ReflectionFilters filters) {
    // Stored before accept, because the answer is read after the dialog reports acceptance.
    answer_ = std::move(filters);
    accept();
  }

  void rebuild() {
    // Without this the new sections would be added below the old ones. The spacings and the final
    // stretch are removed too, so they do not pile up.
    dropLater(body_);
    const Theme& t = ThemeScope::of(this);
    section(t, QStringLiteral("Date range"), rangeRow(t, false));
    section(t, QStringLiteral("Due date range"), rangeRow(t, true));
    section(t, QStringLiteral("Completion"), completionRow());
    section(t, QStringLiteral("Item type"), kindChips());
    section(t, QStringLiteral("Modes"), tagChips(t, TagKind::Mode, f_.modeIds, true,
                                                 QStringLiteral("No modes defined.")));
    section(t, QStringLiteral("Labels"), tagChips(t, TagKind::Label, f_.labelIds, false,
                                                  QStringLiteral("No labels defined.")));
    section(t, QStringLiteral("Projects"), tagChips(t, TagKind::Path, f_.pathIds, true,
                                                    QStringLiteral("No projects defined.")));
    body_->addStretch(1);
  }

  void section(const Theme& t, const QString& heading, QWidget* controls) {
    // The first section finds the body empty and gets no gap above it; this relies on rebuild
    // having emptied the layout.
    if (body_->count() > 0) body_->addSpacing(tokens::kSpaceXl);
    auto* label = new QLabel(heading);
    label->setObjectName(QStringLiteral("filterHeading"));
    label->setFont(t.font(t.text.labelSmall));
    label->setForegroundRole(QPalette::PlaceholderText);
    body_->addWidget(label);
    body_->addSpacing(tokens::kSpaceMd);
    body_->addWidget(controls);
  }

  QWidget* rangeRow(const Theme& t, bool due) {
    // Refers straight into f_, for use while the row is built. The click handlers capture `due`
    // and choose the range again when they run.
    std::optional<DateRange>& range = due ? f_.dueRange : f_.dateRange;
    auto* row = new QWidget;
    QHBoxLayout* layout = bareRow(row, 4);
    auto* button = new QPushButton(
        range ? rangeChipLabel(*range)
              : (due ? QStringLiteral("Any due date") : QStringLiteral("Any date")));
    button->setObjectName(due ? QStringLiteral("dueRangeButton") : QStringLiteral("dateRangeButton"));
    // Outlined: no fill, a thin line in the theme's outline colour.
    const QColor hover = withAlpha(t.color(t.colors.primary), kHoverLayer);
    // Each arg call fills the lowest marker left: outline colour, radius, hover colour, height.
    // The inner rgba text is completed before it is inserted, so its own markers do not mix with
    // the outer ones. The minimum height excludes the border: 38 plus two 1-pixel lines makes 40.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: transparent; border-style: solid;"
                       " border-width: 1px; border-color: %1; border-radius: %2px;"
                       " min-height: %4px; padding: 0 16px; }"
                       "QPushButton:hover { background-color: %3; }")
            .arg(t.color(t.colors.outline).name())
            .arg(kRangeRadius)
            .arg(QStringLiteral("rgba(%1, %2, %3, %4)")
                     .arg(hover.red())
                     .arg(hover.green())
                     .arg(hover.blue())
                     .arg(hover.alphaF()))
            .arg(kRangeHeight - 2));
    button->setIcon(glyphIcon(Glyph::dateRange, t.color(t.colors.primary), tokens::kIconMd));
    layout->addWidget(button, 1);
    // A QCoro task starts at once and carries on after its Task object is gone, so the click
    // handler returns while the picker is still open.
    connect(button, &QPushButton::clicked, this,
            [this, due] { [[maybe_unused]] QCoro::Task<> run = chooseRange(due); });
    // The clear button exists only while there is a range to remove; the rebuild after a reset
    // leaves it out.
    if (range) {
      auto* clear = new QToolButton;
      clear->setObjectName(due ? QStringLiteral("clearDueRange") : QStringLiteral("clearDateRange"));
      clear->setAutoRaise(true);
      clear->setToolTip(QStringLiteral("Clear"));
      clear->setIcon(glyphIcon(Glyph::close, t.color(t.colors.onSurfaceVariant), tokens::kIconMd));
      layout->addWidget(clear);
      connect(clear, &QToolButton::clicked, this, [this, due] {
        (due ? f_.dueRange : f_.dateRange).reset();
        rebuild();
      });
    }
    return row;
  }

  QCoro::Task<> chooseRange(bool due) {
    // The dialog can be destroyed while the picker is open, so this guarded pointer is checked
    // after the wait before any member is touched.
    QPointer<ReflectionFilterDialog> self(this);
    const std::optional<DateRange> current = due ? f_.dueRange : f_.dateRange;
    QCoro::Task<std::optional<DateRange>> picking = pickRange(this, current);
    const std::optional<DateRange> picked = co_await picking;
    // A cancelled picker ends here, leaving the earlier range as it was.
    if (!self || !picked) co_return;
    (due ? f_.dueRange : f_.dateRange) = picked;
    rebuild();
  }

  QWidget* completionRow() {
    auto* row = new QWidget;
    QHBoxLayout* layout = bareRow(row);
    for (const auto& [completion, label] : kCompletions) {
      QToolButton* segment = choiceSegment(QString::fromLatin1(label), {}, row);
      segment->setChecked(f_.completion == completion);
      paintSelected(segment, f_.completion == completion);
      layout->addWidget(segment);
      // Clicking the segment already chosen stores the same value and still rebuilds, so the row
      // again shows what f_ holds.
      connect(segment, &QToolButton::clicked, this, [this, c = completion] {
        f_.completion = c;
        rebuild();
      });
    }
    layout->addStretch(1);
    return row;
  }

  // The box must already have its layout, since the chip is added through it. The toggle runs
  // before rebuild, which reads the changed state to draw the chips.
  Chip* filterChip(QWidget* box, Chip::Look look, std::function<void()> onToggle) {
    look.checkWhenSelected = true;
    auto* chip = new Chip(std::move(look), box);
    chip->setObjectName(QStringLiteral("filterChip"));
    box->layout()->addWidget(chip);
    connect(chip, &Chip::pressed, this, [this, onToggle = std::move(onToggle)] {
      onToggle();
      rebuild();
    });
    return chip;
  }

  QWidget* kindChips() {
    auto* box = new QWidget;
    new FlowLayout(box, tokens::kChipGap);
    for (HitKind kind : kKinds)
      filterChip(box, {.label = kindLabel(kind), .selected = f_.kinds.contains(kind)},
                 [this, kind] { toggle(f_.kinds, kind); });
    return box;
  }

  // The set must be a member of f_, because the chips' handlers keep a reference to it after this
  // method returns. An id in the set with no matching tag gets no chip but stays in the set.
  QWidget* tagChips(const Theme& t, TagKind kind, OrderedIdSet& set, bool dot,
                    const QString& none) {
    // If the app state has gone, the tags count as none and the section shows its "none defined"
    // line.
    const std::vector<std::shared_ptr<Tag>> tags = app_ ? app_->tagsOfKind(kind)
                                                        : std::vector<std::shared_ptr<Tag>>{};
    if (tags.empty()) {
      QLabel* empty = mutedLine(none);
      empty->setFont(t.font(t.text.bodySmall));
      return empty;
    }
    auto* box = new QWidget;
    new FlowLayout(box, tokens::kChipGap);
    for (const auto& tag : tags)
      filterChip(box,
                 {.label = tag->name,
                  .dot = dot,
                  .dotColor = tag->colorValue,
                  .selected = set.contains(tag->id)},
                 [&set, id = tag->id] { toggle(set, id); });
    return box;
  }

  QPointer<AppState> app_;
  ReflectionFilters f_;
  QVBoxLayout* body_;
  std::optional<ReflectionFilters> answer_;
};

}  // namespace

void dropLater(QLayout* layout) {
  // takeAt hands over the item, which must be deleted here; deleting it does not delete its
  // widget. Only widgets placed directly in the layout are handled, not those inside a nested
  // layout.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}

QString kindLabel(HitKind kind) {
  // With no default case, a compiler that checks enum switches can point out a kind added later.
  switch (kind) {
    case HitKind::event:
      return QStringLiteral("Events");
    case HitKind::task:
      return QStringLiteral("Tasks");
    case HitKind::goal:
      return QStringLiteral("Goals");
    case HitKind::chapter:
      return QStringLiteral("Chapters");
  }
  return {};
}

QString rangeChipLabel(const DateRange& range) {
  const CalendarDay last = lastDayOf(range);
  // From midnight on Jan 5 to midnight on Jan 6 the last day is Jan 5 as well, so one date is
  // shown.
  if (CalendarDay::of(dateOnly(range.start)) == last) return fmtDate(range.start);
  return fmtDate(range.start) + QStringLiteral(" – ") + fmtDate(last.toLocalMidnight());
}

// Picking Jan 5 to Jan 7 gives midnight on Jan 5 to midnight on Jan 8; when that range is passed
// back in, lastDayOf turns its end into Jan 7 again. The extra day is added to the calendar date
// before the time is taken, so the end is a midnight even when a day is not 24 hours long.
QCoro::Task<std::optional<DateRange>> pickRange(QWidget* context,
                                                std::optional<DateRange> current) {
  std::optional<DayRange> initial;
  if (current) initial = DayRange{CalendarDay::of(dateOnly(current->start)), lastDayOf(*current)};
  QCoro::Task<std::optional<DayRange>> picking =
      pickDayRange(context, kFirstDay, kLastDay, initial);
  const std::optional<DayRange> days = co_await picking;
  if (!days) co_return std::nullopt;
  co_return DateRange{days->first.toLocalMidnight(), days->last.addDays(1).toLocalMidnight()};
}

QCoro::Task<std::optional<ReflectionFilters>> showReflectionFilterDialog(
    QWidget* context, AppState& app, ReflectionFilters filters) {
  DialogHandle<ReflectionFilterDialog> dialog(
      new ReflectionFilterDialog(context, app, std::move(filters)));
  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  const std::optional<int> result = co_await running;
  // An empty result also differs from Accepted, so it counts as a cancel. The handle is checked
  // because the dialog may have been destroyed during the wait.
  if (result != QDialog::Accepted || !dialog) co_return std::nullopt;
  co_return dialog->answer();
}

}  // namespace lumenfold
