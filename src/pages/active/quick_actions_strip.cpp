/*
 * Draws a row of template chips that scrolls sideways, and logs a template when its chip is
 * clicked. The strip finds the app state once it sits in a widget tree, builds its chips from it,
 * and asks for a rebuild whenever the items or tags bus reports a change. A chip knows nothing of
 * the app: it emits a signal, and the strip looks the template up by id and logs it. With no chips
 * the strip shrinks to zero height.
 */
#include "pages/active/quick_actions_strip.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "models/template.h"
#include "state/app_state/app_state.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr double kTopBorderOpacity = 0.40;
constexpr double kDoneFill = 0.14;

constexpr int kChipHeight = 30;
constexpr int kAvatar = 18;
constexpr int kChipLead = 6;
constexpr int kChipTrail = 10;

}  // namespace

// --- QuickActionChip

QuickActionChip::QuickActionChip(QString templateId, QString name, int count, bool startsNow,
                                 QWidget* parent)
    : ThemedView(parent),
      templateId_(std::move(templateId)),
      label_(count > 0 ? name + QStringLiteral("  ") + QString::number(count) : name),
      count_(count),
      startsNow_(startsNow) {
  setObjectName(QStringLiteral("quickActionChip-") + templateId_);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(label_);
}

Glyph QuickActionChip::glyph() const {
  // Done is tested first, so a finished template shows the check even when it is one that starts
  // now.
  if (done()) return Glyph::checkCircle;
  return startsNow_ ? Glyph::playCircleOutlined : Glyph::plus;
}

QFont QuickActionChip::labelFont() const { return theme().font(theme().text.labelLarge); }

QSize QuickActionChip::sizeHint() const {
  const double text = QFontMetricsF(labelFont()).horizontalAdvance(label_);
  // Must add up the same offsets that paintEvent draws with. The text width is rounded up, so 52.3
  // takes 53 pixels and the last letter is not cut.
  return QSize(kChipLead + kAvatar + tokens::kSpaceSm + int(std::ceil(text)) + kChipTrail,
               kChipHeight);
}

void QuickActionChip::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  const ColorScheme& c = t.colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it crisp and
  // inside the widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens::kRadiusSm,
                       tokens::kRadiusSm);
  if (done()) p.fillPath(shape, withAlpha(habitGreen(t), kDoneFill));
  // Laid over the done tint, so a finished chip still reacts to hover and press; the outline comes
  // last, on top of both.
  if (down_ || hovered())
    p.fillPath(shape, withAlpha(t.color(c.onSurface), down_ ? kPressedLayer : kHoverLayer));
  p.setPen(QPen(t.color(c.outlineVariant), 1));
  p.drawPath(shape);

  const QColor ink = done() ? habitGreen(t) : t.color(c.primary);
  const QRect avatar(kChipLead, (height() - kAvatar) / 2, kAvatar, kAvatar);
  glyphIcon(glyph(), ink, kAvatar).paint(&p, avatar);

  p.setFont(labelFont());
  p.setPen(t.color(c.onSurfaceVariant));
  // QRect::right() is the last column inside the rectangle, hence the extra one: 6 + 18 - 1 = 23,
  // and the gap starts at 24.
  const int x = avatar.right() + 1 + tokens::kSpaceSm;
  p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
}

void QuickActionChip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  down_ = true;
  update();
}

void QuickActionChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !down_) return;
  down_ = false;
  update();
  // Letting go outside the chip cancels the click. The pressed state is cleared either way, before
  // any listener runs.
  if (rect().contains(event->position().toPoint())) emit pressed();
}

// --- QuickActionsStrip

QuickActionsStrip::QuickActionsStrip(QWidget* parent) : ThemedView(parent) {
  setObjectName(QStringLiteral("quickActionsStrip"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(this);
  // One more pixel on top for the border line.
  column->setContentsMargins(tokens::kSpaceLg, tokens::kSpaceMd + 1, tokens::kSpaceLg,
                             tokens::kSpaceMd);
  column->setSpacing(0);

  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFixedHeight(kListHeight);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->viewport()->setAutoFillBackground(false);
  // Wheel events over the row reach the viewport first, so eventFilter has to watch it rather than
  // the scroll area.
  scroll_->viewport()->installEventFilter(this);
  auto* strip = new QWidget;
  strip->setAutoFillBackground(false);
  row_ = new QHBoxLayout(strip);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(tokens::kSpaceMd);
  // This trailing stretch keeps the chips packed to the left; buildBody inserts them in front of
  // it.
  row_->addStretch();
  scroll_->setWidget(strip);
  column->addWidget(scroll_);
  // Nothing shows until the templates are known.
  setFixedHeight(0);
}

bool QuickActionsStrip::event(QEvent* event) {
  // A lookup on a parent change may come before the strip is part of the full tree, so finding no
  // app is accepted here; by polish it is required.
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return ThemedView::event(event);
}

void QuickActionsStrip::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  // Both events can occur more than once. Stopping at an app already attached avoids connecting to
  // the buses twice.
  if (!app || app == app_) return;
  app_ = app;
  for (const ChangeBus* bus : {&app->itemsBus(), &app->tagsBus()})
    connect(bus, &ChangeBus::changed, this, [this] { rebuildLater_.request(); });
  buildBody();
}

void QuickActionsStrip::buildBody() {
  if (!app_) return;
  std::vector<std::shared_ptr<Template>> templates = app_->quickAccessTemplates();
  // Names are compared without regard to case, and equal ones keep the order the app gave them.
  std::stable_sort(templates.begin(), templates.end(), [](const auto& a, const auto& b) {
    return a->name.toLower() < b->name.toLower();
  });
  for (QuickActionChip* chip : chips_) {
    row_->removeWidget(chip);
    chip->hide();
    // Deletion waits for the event loop, so a chip still handling its own signal stays valid.
    // Hiding it first keeps it from showing beside its replacement.
    chip->deleteLater();
  }
  chips_.clear();
  for (const std::shared_ptr<Template>& tmpl : templates) {
    auto* chip = new QuickActionChip(tmpl->id, tmpl->name, app_->templateCompletedTodayCount(*tmpl),
                                     tmpl->quickAccessStartsNow);
    // The click handler holds the id, not the template, so each click logs what the app has under
    // that id at that time.
    const QString id = tmpl->id;
    connect(chip, &QuickActionChip::pressed, this, [this, id] { log(id); });
    // The count before appending is the next free slot: 0 for the first chip, 1 for the second,
    // with the stretch staying last.
    row_->insertWidget(int(chips_.size()), chip);
    chips_ << chip;
  }
  setFixedHeight(chips_.isEmpty() ? 0 : tokens::kSpaceMd + 1 + kListHeight + tokens::kSpaceMd);
  update();
}

void QuickActionsStrip::log(const QString& templateId) {
  if (!app_) return;
  if (std::shared_ptr<Template> tmpl = app_->templateById(templateId)) app_->logTemplate(tmpl);
}

bool QuickActionsStrip::eventFilter(QObject* watched, QEvent* event) {
  // A mouse wheel turns the row sideways.
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->angleDelta();
    // Input that already has a sideways part is left to the scroll area.
    if (delta.x() == 0 && delta.y() != 0) {
      QScrollBar* bar = scroll_->horizontalScrollBar();
      // One usual wheel notch is 120 units, which makes three single steps: with a step of 20, 120
      // * 20 / 40 = 60 pixels. Turning the wheel up moves towards the start, and the bar clamps at
      // both ends.
      bar->setValue(bar->value() - delta.y() * bar->singleStep() / 40);
      return true;
    }
  }
  return ThemedView::eventFilter(watched, event);
}

void QuickActionsStrip::paintEvent(QPaintEvent*) {
  if (chips_.isEmpty()) return;
  QPainter p(this);
  p.fillRect(QRect(0, 0, width(), 1),
             withAlpha(theme().color(theme().colors.outlineVariant), kTopBorderOpacity));
}

}  // namespace lumenfold
