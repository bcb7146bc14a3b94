/*
 * Builds and paints the switch, switch row, drop-down and segments that forms share.
 * paintToggleSwitch draws for the widget and for painted views alike, so the two match. A
 * SwitchTile takes the mouse over its texts and hands a completed click to its switch, which holds
 * the on/off state. Segments do not exclude one another by themselves: showSegments has to run
 * after each change of choice.
 */
#include "widgets/kit/form_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kChoiceArrowSize = 18;

}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(kWidth, kHeight);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintToggleSwitch(p, QRectF(rect()), isChecked(), ThemeScope::of(this));
}

void paintToggleSwitch(QPainter& p, const QRectF& box, bool on, const Theme& t) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = box.adjusted(1, 1, -1, -1);
  const double radius = track.height() / 2;
  p.setPen(on ? Qt::NoPen : QPen(t.color(t.colors.outline), 1.5));
  p.setBrush(t.color(on ? t.colors.primary : t.colors.surfaceContainerHighest));
  p.drawRoundedRect(track, radius, radius);
  const double thumb = on ? radius - 3 : radius - 6;
  // In a 40 by 24 box the track is 38 by 22 with radius 11, so the thumb's centre moves from x =
  // 12 when off to x = 28 when on, and its radius grows from 5 to 8.
  const QPointF centre(on ? track.right() - radius : track.left() + radius, track.center().y());
  p.setPen(Qt::NoPen);
  p.setBrush(t.color(on ? t.colors.onPrimary : t.colors.outline));
  p.drawEllipse(centre, thumb, thumb);
  p.restore();
}

QLabel* tileTitle(const QString& title) {
  auto* heading = new QLabel(title);
  heading->setTextFormat(Qt::PlainText);
  heading->setWordWrap(true);
  return heading;
}

QWidget* tileTexts(QWidget* title, const QString& subtitle) {
  auto* texts = new QWidget;
  QVBoxLayout* column = bareColumn(texts, 0);
  column->addWidget(title);
  auto* below = new QLabel(subtitle);
  below->setWordWrap(true);
  below->setTextFormat(Qt::PlainText);
  below->setFont(scaledFont(below->font(), 0.9));
  // A role rather than a colour, so that an open page follows a theme change.
  below->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(below);
  texts->setAttribute(Qt::WA_TransparentForMouseEvents);
  return texts;
}

SwitchTile::SwitchTile(const QString& title, const QString& subtitle, bool on, QWidget* parent)
    : SwitchTile(tileTitle(title), subtitle, on, parent) {
  // The switch has no text of its own, so assistive tools get the title as its name.
  switch_->setAccessibleName(title);
}

SwitchTile::SwitchTile(QWidget* title, const QString& subtitle, bool on, QWidget* parent)
    : QWidget(parent), switch_(new ToggleSwitch) {
  setCursor(Qt::PointingHandCursor);
  QHBoxLayout* row = bareRow(this, tokens::kSpaceLg);
  row->addWidget(tileTexts(title, subtitle), 1);
  // Set before a caller can connect to the switch, so the starting value is not reported as a
  // change.
  switch_->setChecked(on);
  row->addWidget(switch_, 0, Qt::AlignVCenter);
}

// An accepted press makes the tile receive the release too; QWidget's default would ignore it and
// pass it to the parent.
void SwitchTile::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SwitchTile::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the tile cancels the click. Going through click() emits the same signals as
  // pressing the switch itself.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    switch_->click();
}

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void ChoiceBox::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  QPainter p(this);
  // Centred in height and 6 pixels from the right edge: in a 120 by 30 box the arrow starts at x =
  // 96, y = 6.
  const QRect box(width() - kChoiceArrowSize - 6, (height() - kChoiceArrowSize) / 2,
                  kChoiceArrowSize, kChoiceArrowSize);
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  glyphIcon(Glyph::expandMore, palette().color(group, QPalette::Text), kChoiceArrowSize)
      .paint(&p, box);
}

QToolButton* choiceSegment(const QString& label, const QString& tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(label);
  button->setToolTip(tip);
  button->setCheckable(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  return button;
}

void showSegments(const std::vector<std::pair<QToolButton*, Glyph>>& segments,
                  const QToolButton* chosen) {
  for (const auto& [segment, glyph] : segments) {
    const bool on = segment == chosen;
    segment->setChecked(on);
    // Runs before the icon is made, because the glyph is drawn in the button text colour read from
    // the segment's palette just after.
    paintSelected(segment, on);
    segment->setIcon(
        glyphIcon(glyph, segment->palette().color(QPalette::ButtonText), tokens::kIconMd));
  }
}

}  // namespace lumenfold
