/*
 * Builds three settings columns whose controls read and write stored preferences through pointers
 * to getters and setters. The appearance and scheduling columns look up their controllers when
 * their parent changes and again on polish, connect to the change signals, and redraw from stored
 * values. A click or a choice starts a setter coroutine that is not awaited, and the display then
 * follows what the controller reports. The merge switch is the exception among the preferences, as
 * it lives in AppState. The reflect column holds no state of its own and only assembles
 * self-contained switches.
 */
#include "pages/settings/preference_sections.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "pages/settings/settings_kit.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/lumenfold_logo.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kSwatchSize = 36;
constexpr int kSwatchGap = 10;
constexpr int kSwatchBorder = 2;
constexpr int kCheckSize = 20;

// The mode buttons are built by index from this array, and showMode() maps the stored mode back
// through the same index, so its order is also the order on screen.
constexpr std::array<ThemeMode, 3> kModes{ThemeMode::system, ThemeMode::dark, ThemeMode::light};
// The spacings offered in the drop-down, in minutes. The read function of that drop-down also
// searches this array, so a value added here is both offered and shown as itself.
constexpr std::array<int, 6> kChainGaps{0, 5, 10, 15, 20, 30};
// What the chain drop-down shows for a stored gap it does not offer.
constexpr int kShownChainGap = 10;

using FlagRead = bool (SettingsController::*)() const;
using FlagWrite = QCoro::Task<> (SettingsController::*)(bool);

// Wraps the two member pointers in lambdas that take the controller as an argument, so the switch
// needs no controller when it is built. The pair must belong to the same preference, or the switch
// would show one setting and change another.
SettingSwitch* settingSwitch(const char* title, const char* subtitle, FlagRead read,
                             FlagWrite write, bool experimental = false) {
  return new SettingSwitch(
      QString::fromUtf8(title), QString::fromUtf8(subtitle),
      [read](const SettingsController& s) { return (s.*read)(); },
      [write](SettingsController& s, bool on) { return (s.*write)(on); }, experimental);
}

QVBoxLayout* sectionColumn(QWidget* host) { return bareColumn(host, tokens::kSpaceXl); }

}  // namespace

namespace preferences {

// One accent to pick: the product's logo for black, else a filled circle.
// Chosen follows the stored accent, never the click itself.
class AccentSwatch : public QAbstractButton {
 public:
  // The object name carries the colour as eight hex digits padded with zeros, so a seed of
  // 0xff102030 gives "accentSwatch-ff102030". Each swatch can be found by its colour that way.
  AccentSwatch(Argb seed, QWidget* parent) : QAbstractButton(parent), seed_(seed) {
    setObjectName(QStringLiteral("accentSwatch-%1").arg(seed, 8, 16, QLatin1Char('0')));
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves, which the underMouse() test
    // in paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    setFixedSize(kSwatchSize, kSwatchSize);
  }

  Argb seed() const { return seed_; }

 protected:
  // The base class would toggle the checked state on a click. Leaving this empty means that
  // clicked is still emitted but the mark moves only through setChecked() in
  // AppearanceSection::refresh().
  void nextCheckState() override {}

  // Return and Enter click at once, and returning here leaves the event accepted, so it does not
  // travel on to a parent such as a dialog with a default button. Other keys, Space among them,
  // keep the base behaviour.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      click();
      return;
    }
    QAbstractButton::keyPressEvent(event);
  }

  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath shape;
    if (isLogo()) {
      shape.addRoundedRect(box, tokens::kRadiusSm, tokens::kRadiusSm);
      // The clip keeps the logo inside the rounded corners. It is undone by restore() so that it
      // does not cut into the ring and the check mark drawn later.
      p.save();
      p.setClipPath(shape);
      LumenfoldLogoPainter::paint(p, box.size());
      p.restore();
    } else {
      shape.addEllipse(box);
      p.fillPath(shape, toQColor(seed_));
    }
    // Hover and focus share one tint, and a press takes precedence over both. It is laid over the
    // colour but under the ring and the check mark.
    if (underMouse() || hasFocus() || isDown())
      p.fillPath(shape, withAlpha(t.color(t.colors.onSurface), isDown() ? kPressedLayer : kHoverLayer));
    if (!isChecked()) return;
    // A pen is centred on its path, so a 2-pixel ring drawn on the edge would lose its outer half.
    // Moving the path in by 2 / 2.0 = 1 pixel keeps the whole stroke inside the 36-pixel box; the
    // corner radius of the logo's ring shrinks by the same amount to stay parallel to the shape.
    const double inset = kSwatchBorder / 2.0;
    const QRectF ring = box.adjusted(inset, inset, -inset, -inset);
    p.setPen(QPen(t.color(t.colors.onSurface), kSwatchBorder));
    p.setBrush(Qt::NoBrush);
    if (isLogo()) {
      p.drawRoundedRect(ring, tokens::kRadiusSm - inset, tokens::kRadiusSm - inset);
    } else {
      p.drawEllipse(ring);
    }
    // Centres the mark: (36 - 20) / 2 = 8 pixels are left free on each side.
    const QRect check((width() - kCheckSize) / 2, (height() - kCheckSize) / 2, kCheckSize,
                      kCheckSize);
    glyphIcon(Glyph::check, toQColor(kAccentCheck), kCheckSize).paint(&p, check);
  }

 private:
  bool isLogo() const { return seed_ == kOpaqueBlack; }

  Argb seed_;
};

// A drop-down over a fixed list of numbers bound to one preference. Only
// a choice made in the list writes; closing it without one changes nothing.
class SettingChoice : public ChoiceBox {
 public:
  using Read = std::function<int(const SettingsController&)>;
  using Write = std::function<QCoro::Task<>(SettingsController&, int)>;

  // Each number is stored as the item's data, so reading and writing go by value and not by the
  // label or the position in the list.
  SettingChoice(const QString& name, const std::vector<std::pair<QString, int>>& entries, Read read,
                Write write)
      : read_(std::move(read)), write_(std::move(write)) {
    setAccessibleName(name);
    for (const auto& [label, value] : entries) addItem(label, value);
  }

  // findData() returns -1 for a value that is not in the list, and setCurrentIndex(-1) then leaves
  // the box with no selection. A preference that can hold unlisted values needs a read function
  // that maps them to a listed one, as the chain spacing does. Setting the index does not emit
  // activated, so nothing is written back.
  void showValue(const SettingsController& settings) {
    setCurrentIndex(findData(read_(settings)));
  }
  // Takes a row index, not a preference value. The task is dropped at once, but a QCoro coroutine
  // starts on the call and carries on without it.
  void choose(SettingsController& settings, int index) {
    [[maybe_unused]] QCoro::Task<> run = write_(settings, itemData(index).toInt());
  }

 private:
  Read read_;
  Write write_;
};

}  // namespace preferences

using preferences::AccentSwatch;
using preferences::SettingChoice;

namespace {

// A dense row of a title and its muted subtitle with `control` at its end.
QWidget* controlTile(QWidget* texts, QWidget* control, int indent = 0) {
  auto* tile = new QWidget;
  QHBoxLayout* row = bareRow(tile, tokens::kSpaceLg);
  // The indent is a left margin only, used to set the Do Now rows in beneath their shared title.
  row->setContentsMargins(indent, 0, 0, 0);
  row->addWidget(texts, 1);
  row->addWidget(control, 0, Qt::AlignVCenter);
  return tile;
}

// Both ends are included: 2 and 4 give the entries 2, 3 and 4. A low above high gives an empty
// list.
std::vector<std::pair<QString, int>> countEntries(int low, int high) {
  std::vector<std::pair<QString, int>> entries;
  for (int n = low; n <= high; ++n) entries.emplace_back(QString::number(n), n);
  return entries;
}

// Gives 13 entries for the hours 0 to 12. The two ends are written out because "0 AM" and "12 AM"
// would be wrong or misleading as labels for midnight and noon.
std::vector<std::pair<QString, int>> dayStartEntries() {
  std::vector<std::pair<QString, int>> entries{{QStringLiteral("Midnight"), 0}};
  for (int hour = 1; hour < 12; ++hour)
    entries.emplace_back(QStringLiteral("%1 AM").arg(hour), hour);
  entries.emplace_back(QStringLiteral("12 PM"), 12);
  return entries;
}

std::vector<std::pair<QString, int>> chainGapEntries() {
  std::vector<std::pair<QString, int>> entries;
  for (int gap : kChainGaps) entries.emplace_back(QStringLiteral("%1 min").arg(gap), gap);
  return entries;
}

}  // namespace

AppearanceSection::AppearanceSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("appearanceSection"));
  QVBoxLayout* column = sectionColumn(this);

  auto* modes = new QWidget(this);
  modes->setObjectName(QStringLiteral("themeModeChoice"));
  QHBoxLayout* modeRow = bareRow(modes);
  // Must stay in the same order as kModes: the loop below takes the label and glyph from here and
  // the mode from there by one index.
  const std::array<std::pair<const char*, Glyph>, 3> modeLabels{
      {{"System", Glyph::brightnessAuto}, {"Dark", Glyph::darkMode}, {"Light", Glyph::lightMode}}};
  for (size_t i = 0; i < kModes.size(); ++i) {
    QToolButton* segment = choiceSegment(QString::fromUtf8(modeLabels[i].first), {}, modes);
    modeRow->addWidget(segment);
    segments_.emplace_back(segment, modeLabels[i].second);
    // The mode is captured by value, since the loop variable is gone when the click comes.
    // showMode() then highlights the mode the controller holds, whether or not it is the one just
    // clicked.
    connect(segment, &QToolButton::clicked, this, [this, mode = kModes[i]] {
      if (!settings_) return;
      [[maybe_unused]] QCoro::Task<> run = settings_->setThemeMode(mode);
      showMode();
    });
  }
  modeRow->addStretch(1);
  column->addWidget(modes);

  trueBlack_ = settingSwitch("True black", "Inky AMOLED background in dark mode instead of grey",
                             &SettingsController::trueBlackEnabled,
                             &SettingsController::setTrueBlackEnabled);
  // Hidden until refresh() knows the stored accent, because the row is not offered for black.
  trueBlack_->setVisible(false);
  column->addWidget(trueBlack_);

  auto* accents = new QWidget(this);
  QVBoxLayout* accentColumn = bareColumn(accents, tokens::kSpaceMd);
  accentColumn->addWidget(new QLabel(QStringLiteral("Accent"), accents));
  auto* swatches = new QWidget(accents);
  swatches->setObjectName(QStringLiteral("accentSwatches"));
  auto* flow = new FlowLayout(swatches, kSwatchGap);
  flow->setContentsMargins(0, 0, 0, 0);
  for (Argb seed : kAccentSeeds) {
    auto* swatch = new AccentSwatch(seed, swatches);
    flow->addWidget(swatch);
    swatches_.push_back(swatch);
    // No mark is moved here: the controller's changed signal leads to refresh(), which checks the
    // matching swatch. Picking a colour that is not stored therefore leaves the marks as they
    // were.
    connect(swatch, &QAbstractButton::clicked, this, [this, seed] {
      if (!settings_) return;
      [[maybe_unused]] QCoro::Task<> run = settings_->setSeed(seed);
    });
  }
  accentColumn->addWidget(swatches);
  column->addWidget(accents);
}

// The lookup on a parent change tolerates a missing scope, as the section may not yet be in its
// final tree. The one on polish, which comes before the first show, is made as required.
bool AppearanceSection::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) attach(false);
  if (event->type() == QEvent::Polish) attach(true);
  return QWidget::event(event);
}

void AppearanceSection::changeEvent(QEvent* event) {
  // The segments hold colours copied from the theme they were last shown
  // in, and a new style sheet puts back older ones; the row they copy from
  // has the new palette only after this event.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
    QMetaObject::invokeMethod(this, &AppearanceSection::showMode, Qt::QueuedConnection);
  QWidget::changeEvent(event);
}

// When rebind() returns false, neither a connection nor a redraw is made, so repeated events do
// not pile up connections. The binding can also end up null, hence the test before connecting.
void AppearanceSection::attach(bool required) {
  if (!rebind(settings_, SettingsScope::lookUp(this, required), this)) return;
  if (settings_) connect(settings_, &SettingsController::changed, this, [this] { refresh(); });
  refresh();
}

// Without a controller, or with a mode missing from kModes, chosen stays null and no segment is
// passed as the selected one.
void AppearanceSection::showMode() {
  QToolButton* chosen = nullptr;
  if (settings_) {
    for (size_t i = 0; i < kModes.size(); ++i)
      if (kModes[i] == settings_->themeMode()) chosen = segments_[i].first;
  }
  showSegments(segments_, chosen);
}

void AppearanceSection::refresh() {
  showMode();
  if (!settings_) return;
  const Argb seed = settings_->seed();
  // The true-black row is shown for any accent but black. Hiding it changes only the display; the
  // stored switch value is not written.
  trueBlack_->setVisible(seed != kOpaqueBlack);
  // Every swatch is set, so the earlier mark is cleared in the same pass. A stored colour that
  // matches no swatch leaves them all unmarked.
  for (AccentSwatch* swatch : swatches_) swatch->setChecked(swatch->seed() == seed);
}

SchedulingSection::SchedulingSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("schedulingSection"));
  QVBoxLayout* column = sectionColumn(this);
  // Builds a drop-down and records it in choices_, which is how refresh() reaches it. A box made
  // without this helper would neither write its choice nor follow later changes.
  const auto choice = [this](const QString& name, std::vector<std::pair<QString, int>> entries,
                             SettingChoice::Read read, SettingChoice::Write write) {
    auto* box = new SettingChoice(name, entries, std::move(read), std::move(write));
    // activated reports a choice made by the user, even of the entry already shown, and stays
    // silent when showValue() sets the index. The controller is looked up at that moment through
    // settings_, so the box may be built before one exists.
    connect(box, &QComboBox::activated, this, [this, box](int index) {
      if (settings_) box->choose(*settings_, index);
    });
    choices_.push_back(box);
    return box;
  };
  // Only the finished row is returned, as its box stays reachable through choices_. The capture by
  // reference is valid because the helper is called only inside this constructor.
  const auto tile = [&](const char* title, const char* subtitle,
                        std::vector<std::pair<QString, int>> entries, SettingChoice::Read read,
                        SettingChoice::Write write) {
    const QString name = QString::fromUtf8(title);
    SettingChoice* box = choice(name, std::move(entries), std::move(read), std::move(write));
    return controlTile(tileTexts(tileTitle(name), QString::fromUtf8(subtitle)), box);
  };

  merge_ = new SwitchTile(
      QStringLiteral("Merge duration on drop"),
      QStringLiteral("Dropping a task onto an event adds the task's estimate to the event's duration"),
      false);
  // This value belongs to app_, so the switch is wired by hand instead of through settingSwitch().
  // showMerge() afterwards sets the toggle to what the model holds.
  connect(merge_->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
    if (!app_) return;
    [[maybe_unused]] QCoro::Task<> run = app_->setMergeDurationOnDrop(on);
    showMerge();
  });
  column->addWidget(merge_);

  column->addWidget(settingSwitch(
      "Scheduling plans the day too",
      "Dropping a backlog task on the schedule also moves it into that day’s bin",
      &SettingsController::dropSchedulingAssignsDay,
      &SettingsController::setDropSchedulingAssignsDay));
  // On other platforms the row is not created at all, rather than hidden.
  if (kTouchPlatform) {
    column->addWidget(settingSwitch(
        "One-finger scrolling (touch)",
        "Scroll the schedule with one finger; hold to draw a new event or move one. Off: two "
        "fingers scroll, one finger acts immediately.",
        &SettingsController::oneFingerScroll, &SettingsController::setOneFingerScroll));
  }

  column->addWidget(tile(
      "Day starts at",
      "The Day schedule runs from this hour to the same hour next day — for staying up past "
      "midnight. Task rollover follows it too.",
      dayStartEntries(), [](const SettingsController& s) { return s.dayStartHour(); },
      [](SettingsController& s, int hour) { return s.setDayStartHour(hour); }));

  column->addWidget(tile(
      "Chain drag spacing",
      "Minimum gap kept when a chain drag picks up or pushes other events, or hops one over a "
      "locked event.",
      chainGapEntries(),
      [](const SettingsController& s) {
        // The store may hold a gap outside the list: 7 is shown as 10, while 15 is shown as 15.
        // Only the display is mapped, and the stored 7 stays until the user picks an entry.
        const int gap = s.chainMinGap();
        return std::ranges::find(kChainGaps, gap) != kChainGaps.end() ? gap : kShownChainGap;
      },
      [](SettingsController& s, int gap) { return s.setChainMinGap(gap); }));

  plannerDays_ = tile(
      "Days in Plan",
      "How many days the Plan tab shows when the backlog and day bins are up, each with its own "
      "bin. The day task list stays one day. More days mean narrower columns.",
      countEntries(SettingsController::kMinPlannerDays, SettingsController::kMaxPlannerDays),
      [](const SettingsController& s) { return s.plannerDays(); },
      [](SettingsController& s, int days) { return s.setPlannerDays(days); });
  // Stays hidden until showLayout() has found a mobile layout.
  plannerDays_->setVisible(false);
  column->addWidget(plannerDays_);

  auto* doNow = new QWidget(this);
  QVBoxLayout* doNowColumn = bareColumn(doNow, tokens::kSpaceMd);
  doNowColumn->addWidget(
      tileTexts(tileTitle(QStringLiteral("Do Now suggestions")),
                QStringLiteral("How many tasks the Do Now panel offers to start when nothing is "
                               "happening.")));
  // The first pass makes the wide-layout box and the second the narrow one. Each lambda keeps its
  // own copy of the flag, so a box reads and writes the count of its own layout.
  for (const bool mobile : {false, true}) {
    const QString name =
        mobile ? QStringLiteral("Narrow layout (phone)") : QStringLiteral("Wide layout");
    SettingChoice* box = choice(
        name, countEntries(SettingsController::kMinDoNowSlots, SettingsController::kMaxDoNowSlots),
        [mobile](const SettingsController& s) {
          return mobile ? s.doNowSlotsMobile() : s.doNowSlotsDesktop();
        },
        [mobile](SettingsController& s, int count) { return s.setDoNowSlots(count, mobile); });
    doNowColumn->addWidget(controlTile(new QLabel(name), box, tokens::kSpaceXl));
  }
  column->addWidget(doNow);

  column->addWidget(settingSwitch(
      "Ghosting",
      "Long-press an event’s lock or badge to ghost it — shown as outline only, skipped by "
      "analytics and Do Now",
      &SettingsController::ghostToggleEnabled, &SettingsController::setGhostToggleEnabled));
  // The last argument marks this switch as experimental.
  column->addWidget(settingSwitch("Drag to batch",
                                  "Hold a dragged task over another to chain them into a batch",
                                  &SettingsController::batchDragEnabled,
                                  &SettingsController::setBatchDragEnabled, true));
  column->addWidget(settingSwitch(
      "Batch link lines", "Show the line and lock button between batched events on the schedule",
      &SettingsController::batchLinksEnabled, &SettingsController::setBatchLinksEnabled));
}

bool SchedulingSection::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) attach(false);
  if (event->type() == QEvent::Polish) attach(true);
  return QWidget::event(event);
}

// The three sources are bound independently, so a missing one does not hold up the others. The
// order in each condition matters: rebind() must run first, as it updates the pointer that is
// tested next. The layout lookup ignores the required flag because the section can do without it.
// All three redraws run each time, and each copes with a null source.
void SchedulingSection::attach(bool required) {
  if (rebind(settings_, SettingsScope::lookUp(this, required), this) && settings_)
    connect(settings_, &SettingsController::changed, this, [this] { refresh(); });
  if (rebind(app_, AppScope::lookUp(this, required), this) && app_)
    connect(app_, &AppState::changed, this, [this] { showMerge(); });
  if (rebind(layout_, LayoutScope::maybeOf(this), this) && layout_)
    connect(layout_, &LayoutScope::mobileChanged, this, [this] { showLayout(); });
  refresh();
  showMerge();
  showLayout();
}

// Updates only the drop-downs kept in choices_. The switches built by settingSwitch() are not
// tracked here, and the merge switch has its own redraw.
void SchedulingSection::refresh() {
  if (!settings_) return;
  for (SettingChoice* box : choices_) box->showValue(*settings_);
}

void SchedulingSection::showMerge() {
  if (app_) merge_->toggle()->setChecked(app_->mergeDurationOnDrop());
}

// With no layout scope above the section, the row counts as not mobile and stays hidden.
void SchedulingSection::showLayout() { plannerDays_->setVisible(layout_ && layout_->isMobile()); }

// Needs no lookup or refresh of its own, because each switch is given the getter and setter it
// works with. A new row needs only another matching pair; a trailing true, as on the first switch,
// marks it as experimental.
ReflectSection::ReflectSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("reflectSection"));
  QVBoxLayout* column = sectionColumn(this);
  column->addWidget(settingSwitch(
      "Markdown in notes",
      "Live bullets, checkboxes, headings, bold and italic, and $math$ in note fields",
      &SettingsController::markdownNotesEnabled, &SettingsController::setMarkdownNotesEnabled,
      true));
  column->addWidget(settingSwitch("Show events without notes",
                                  "List every event of the day in the journal, ready for a note "
                                  "— off shows only events that already have one",
                                  &SettingsController::journalShowEmpty,
                                  &SettingsController::setJournalShowEmpty));
  column->addWidget(settingSwitch("Contents: hide days outside chapters",
                                  "Skip the \"Other days\" group of note-days in no chapter",
                                  &SettingsController::journalHideNonChapterDays,
                                  &SettingsController::setJournalHideNonChapterDays));
  column->addWidget(settingSwitch(
      "Contents: hide empty chapters",
      "Skip chapters with no events — one with a written note always shows",
      &SettingsController::journalHideEventlessChapters,
      &SettingsController::setJournalHideEventlessChapters));
  column->addWidget(settingSwitch("Contents: hide upcoming chapters",
                                  "Skip chapters that haven't started yet",
                                  &SettingsController::journalHideFutureChapters,
                                  &SettingsController::setJournalHideFutureChapters));
}

}  // namespace lumenfold
