/*
 * Lays out, paints and hit-tests the cards of a goal canvas. layOutGoalCard does the measuring up
 * front and stores fonts, colours, prepared texts and rectangles relative to the card's corner.
 * paintGoalCard only shifts these to the card's place and draws them with icons built once for a
 * theme. The hit tests read the same layout, so a control answers where it is drawn. A changed
 * goal, theme or flag therefore shows only after a new layout is made.
 */
#include "widgets/goals/goal_card_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>

#include "models/goal.h"
#include "state/app_state/app_state.h"
#include "widgets/goals/goal_card_metrics.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr double kCheckboxWidth = 26;
constexpr double kCheckboxGlyph = tokens::kIconMd;
constexpr double kLinkIconSize = tokens::kIconXs;
constexpr double kLinkIconGap = 3;
constexpr double kAssigneeRadius = 8;
constexpr double kAssigneeSpacing = 2;
constexpr double kAssigneeGap = 4;
constexpr double kMoreAssigneesSize = 11;
constexpr int kBaseNameLines = 2;
constexpr double kDescriptionHeight = 26;
constexpr double kDescriptionSize = 10.5;
constexpr double kDescriptionLineHeight = 1.2;
constexpr int kDescriptionLines = 2;
constexpr double kFooterHeight = 20;
constexpr double kChipFontSize = 9;
constexpr double kButtonSize = 20;
constexpr double kButtonIcon = tokens::kIconXs;
constexpr double kSubcanvasRowHeight = 24;
constexpr double kSubcanvasIcon = 13;
constexpr double kSubcanvasFontSize = 11;
constexpr double kSubcanvasPadding = tokens::kSpaceXs;
constexpr double kActiveBorderAlpha = 0.75;
constexpr double kActiveLightAlpha = 0.05;
// Icons are rasterised this much finer than drawn, for zoomed-in cards.
constexpr double kIconDetail = 3;

QPixmap iconPixmap(Glyph glyph, const QColor& color, double size) {
  // The size is cut to whole units, and the pixmap is asked for at three times that: an icon of 13
  // is requested with 39 pixels a side.
  return glyphIcon(glyph, color, int(size)).pixmap(QSize(int(size), int(size)), kIconDetail);
}

QColor orSurface(const Theme& t, Argb role) {
  // A role of zero counts as unset and falls back to the surface colour.
  return t.color(role ? role : t.colors.surface);
}

std::vector<std::pair<QPointF, QStaticText>> placeLines(const QStringList& lines,
                                                        const QFont& font, QPointF at,
                                                        double lineHeight) {
  std::vector<std::pair<QPointF, QStaticText>> placed;
  // Each line sits centred in its line box, as the text style's height asks.
  const QFontMetricsF metrics(font);
  // With a line box of 20 and a font height of 16, each text starts 2 below the top of its box. A
  // font taller than the box gives a negative lead, while the lines still advance by the box
  // height.
  const double lead = (lineHeight - metrics.height()) / 2;
  for (const QString& line : lines) {
    placed.emplace_back(at + QPointF(0, lead), staticLine(line, font));
    at.ry() += lineHeight;
  }
  return placed;
}

}  // namespace

QStringList wrapLines(QString text, const QFont& font, double width, std::optional<int> maxLines) {
  // QTextLayout breaks lines at the Unicode line separator, not at a newline. The swap is one
  // character for one, so text positions stay valid.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  int lastStart = 0;
  bool more = false;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // One line more than allowed is begun just to learn whether text is left over. With a limit of
    // 2, the third valid line sets the flag and is then dropped without a width.
    if (maxLines && lines.size() == *maxLines) {
      more = true;
      break;
    }
    line.setLineWidth(width);
    lastStart = line.textStart();
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  // The last kept line is made again from its start to the end of the whole text, which gives the
  // elision something to cut. Separators turn into spaces because this must stay a single line. If
  // that remainder happens to fit the width, it stays whole. A limit of 0 leaves no line to
  // replace, hence the empty check.
  if (more && !lines.isEmpty()) {
    QString rest = text.mid(lastStart);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    lines.back() = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
  }
  return lines;
}

QStaticText staticLine(const QString& text, const QFont& font) {
  QStaticText line(text);
  // Without this, Qt guesses the format, and a name that looks like markup would be rendered as
  // rich text.
  line.setTextFormat(Qt::PlainText);
  line.setPerformanceHint(QStaticText::AggressiveCaching);
  // Preparing with the font also makes size() report the text's extent in that font, which the
  // layout relies on. Painters should set the same font before drawing, or the text is laid out
  // again.
  line.prepare(QTransform(), font);
  return line;
}

void paintGoalCardFrame(QPainter& p, const QRectF& box, const QColor& fill, const QColor& border,
                        double borderWidth, const PathStripe& stripe) {
  QPainterPath shape;
  shape.addRoundedRect(box, kGoalCardRadius, kGoalCardRadius);
  p.fillPath(shape, fill);
  // The stripe goes over the fill but under the border, so the border stays unbroken along the
  // left edge.
  stripe.paint(p, box.topLeft(), box.height());
  // A pen is centred on its path, so the path moves in by half the border's width. A border of 2.5
  // is inset by 1.25 and its outer edge meets the box. The radius shrinks by the same amount to
  // keep the curves parallel.
  const double half = borderWidth / 2;
  const double radius = std::max(0.0, kGoalCardRadius - half);
  p.setPen(QPen(border, borderWidth));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box.adjusted(half, half, -half, -half), radius, radius);
}

GoalCardIcons GoalCardIcons::forTheme(const Theme& t) {
  const QColor variant = orSurface(t, t.colors.onSurfaceVariant);
  const QColor primary = t.color(t.colors.primary);
  GoalCardIcons icons;
  icons.checked = iconPixmap(Glyph::checkBoxChecked, primary, kCheckboxGlyph);
  icons.unchecked = iconPixmap(Glyph::checkBoxOutline, variant, kCheckboxGlyph);
  icons.link = iconPixmap(Glyph::link, variant, kLinkIconSize);
  icons.pencil = iconPixmap(Glyph::editOutlined, variant, kButtonIcon);
  icons.focusOn = iconPixmap(Glyph::centerFocusStrong, primary, kButtonIcon);
  icons.focusOff = iconPixmap(Glyph::centerFocusWeak, variant, kButtonIcon);
  icons.tree = iconPixmap(Glyph::accountTreeOutlined, primary, kSubcanvasIcon);
  return icons;
}

// Dark themes mark an active card with a higher container colour. Light themes use that same
// higher colour for inactive cards and give active ones a 5 % wash of the primary colour over the
// lowest container.
QColor goalCardBase(const Theme& t, bool active) {
  const bool dark = t.colors.brightness == Brightness::Dark;
  if (dark) return orSurface(t, active ? t.colors.surfaceContainerHigh : t.colors.surfaceContainerLow);
  if (!active) return orSurface(t, t.colors.surfaceContainerHigh);
  return composite(t.color(t.colors.primary), kActiveLightAlpha,
                   orSurface(t, t.colors.surfaceContainerLowest));
}

GoalCardLayout layOutGoalCard(AppState& state, const Theme& t, const std::shared_ptr<Goal>& goal,
                              double height, GoalCardLayout::Flags flags, const AvatarRun& assignees) {
  const std::shared_ptr<Goal> shown = state.resolveGoalLink(goal);
  GoalCardLayout card;
  card.flags = flags;
  card.height = height;
  const QColor primary = t.color(t.colors.primary);
  // The first match wins: selection or subtree focus outranks the active state, so an active card
  // that is selected gets the full primary border at 2.5.
  if (flags.selected || flags.subtreeFocused) {
    card.border = primary;
    card.borderWidth = 2.5;
  } else if (flags.active) {
    card.border = withAlpha(primary, kActiveBorderAlpha);
    card.borderWidth = 2.0;
  } else {
    card.border = neutralOutlineVariant(t);
    card.borderWidth = 1.0;
  }
  const QColor base = goalCardBase(t, flags.active);
  // The tint is built on the base colour; when the goal's mode yields none, the base itself is the
  // fill.
  card.fill = modeTint(state, t, shown->modeId, {.base = base}).value_or(base);
  card.stripe = pathStripe(state, shown->pathIds,
                           {.goalId = shown->id,
                            .radius = CornerRadii::left(kGoalCardRadius),
                            .width = tokens::kCardStripe});

  // Content starts to the right of the stripe, so the stripe has to exist before any position is
  // worked out.
  const double left = card.stripe.width() + tokens::kSpaceXs;
  const double right = kGoalCardWidth - tokens::kSpaceXs;
  const double top = tokens::kSpace2xs;
  // Vertical space is handed out from the bottom up: sub-canvas row, footer and description take
  // fixed heights, and the header gets the rest. Extra height for a long name thus goes to the
  // header alone.
  double bottom = height;
  if (flags.hasSubcanvas) {
    bottom -= kSubcanvasRowHeight;
    TextStyle label = t.text.labelLarge;
    label.size = kSubcanvasFontSize;
    card.subcanvasFont = t.font(label);
    card.subcanvasInk = primary;
    card.subcanvasText = staticLine(QStringLiteral("Open sub-canvas"), card.subcanvasFont);
    const QSizeF textSize = card.subcanvasText.size();
    const double rowMid = bottom + kSubcanvasRowHeight / 2;
    card.subcanvasIcon = QRectF(left + kSubcanvasPadding, rowMid - kSubcanvasIcon / 2,
                                kSubcanvasIcon, kSubcanvasIcon);
    card.subcanvasTextAt =
        QPointF(card.subcanvasIcon.right() + kSubcanvasPadding, rowMid - textSize.height() / 2);
    // The tap area ends just past the label instead of spanning the row, which leaves the rest of
    // the row to the card's body and its bottom strip.
    card.openSubcanvas = QRectF(left, bottom, card.subcanvasTextAt.x() + textSize.width() +
                                                  kSubcanvasPadding - left,
                                kSubcanvasRowHeight);
  }
  // At height 124 without a sub-canvas, the footer starts at 104 and the description at 78. At 152
  // with one, the bottom moves to 128 and they start at 108 and 82.
  const double footerTop = bottom - kFooterHeight;
  const double descriptionTop = footerTop - kDescriptionHeight;

  // Header: check box, name, link icon, vertically centred in what is left.
  const double headerMid = (top + descriptionTop) / 2;
  card.checkbox = QRectF(left, headerMid - kCheckboxWidth / 2, kCheckboxWidth, kCheckboxWidth);
  // This edge moves left as the assignees and then the link icon claim room, so their order here
  // is their order from the right. Whatever remains is the name's width.
  double nameRight = right;
  if (!assignees.faces.empty()) {
    card.assignees = assignees.faces;
    card.avatarFill = t.color(t.colors.primaryContainer ? t.colors.primaryContainer : t.colors.primary);
    card.avatarInk = t.color(t.colors.onPrimaryContainer);
    // Each face takes 16 plus a gap of 2, and the last gap is taken off: three faces are 3 * 18 -
    // 2 = 52 wide. paintGoalCard steps by the same 18, so the two must change together.
    const double faces = assignees.faces.size() * (2 * kAssigneeRadius + kAssigneeSpacing) - kAssigneeSpacing;
    double width = faces;
    if (assignees.more > 0) {
      TextStyle style = t.text.labelSmall;
      style.size = kMoreAssigneesSize;
      card.moreFont = t.font(style);
      card.moreAssignees = staticLine(QStringLiteral("+") + QString::number(assignees.more), card.moreFont);
      width += kAssigneeSpacing + card.moreAssignees.size().width();
    }
    card.assigneeBox = QRectF(right - width, headerMid - kAssigneeRadius, width, 2 * kAssigneeRadius);
    card.moreAssigneesAt = QPointF(card.assigneeBox.left() + faces + kAssigneeSpacing,
                                   headerMid - card.moreAssignees.size().height() / 2);
    nameRight = card.assigneeBox.left() - kAssigneeGap;
  }
  if (flags.linked) {
    card.linkIcon = QRectF(nameRight - kLinkIconSize, headerMid - kLinkIconSize / 2, kLinkIconSize,
                           kLinkIconSize);
    nameRight = card.linkIcon.left() - kLinkIconGap;
  }
  card.nameFont = t.font(t.text.bodyMedium);
  card.nameFont.setStrikeOut(flags.accomplished);
  card.nameInk = t.color(t.colors.onSurface);
  const double nameLeft = card.checkbox.right();
  // The limit uses the same count as the card's height, so the lines allowed match the room made
  // for them. That count comes from a fixed font and width; a larger theme font, or a name
  // squeezed by assignees, is cut with an ellipsis instead of growing the card.
  const int maxLines = kBaseNameLines + goalNameExtraLines(shown->name);
  const QStringList nameLines =
      shown->name.isEmpty() ? QStringList()
                            : wrapLines(shown->name, card.nameFont, nameRight - nameLeft, maxLines);
  const double lineHeight = t.text.bodyMedium.lineHeight;
  const QFontMetricsF nameMetrics(card.nameFont);
  card.strikeOffset = nameMetrics.ascent() - nameMetrics.strikeOutPos();
  card.strikeWidth = nameMetrics.lineWidth();
  card.nameLines = placeLines(nameLines, card.nameFont,
                              QPointF(nameLeft, headerMid - lineHeight * nameLines.size() / 2),
                              lineHeight);

  card.descriptionInk = orSurface(t, t.colors.onSurfaceVariant);
  if (!shown->description.isEmpty()) {
    TextStyle style = t.text.bodySmall;
    style.size = kDescriptionSize;
    style.lineHeight = kDescriptionSize * kDescriptionLineHeight;
    card.descriptionFont = t.font(style);
    card.descriptionLines =
        placeLines(wrapLines(shown->description, card.descriptionFont, right - left,
                             kDescriptionLines),
                   card.descriptionFont, QPointF(left, descriptionTop),
                   kDescriptionSize * kDescriptionLineHeight);
  }

  card.focus = QRectF(right - kButtonSize, footerTop, kButtonSize, kButtonSize);
  // The pencil button sits directly left of the focus button, and the label chips may use the
  // footer's width up to it.
  card.openGoal = card.focus.translated(-kButtonSize, 0);
  card.chips = labelChips(state, t, shown->labelIds,
                          {.fontSize = kChipFontSize, .maxWidth = card.openGoal.left() - left});
  card.chipsAt = QPointF(left, footerTop + (kFooterHeight - card.chips.size().height()) / 2);
  return card;
}

void paintGoalCard(QPainter& p, const GoalCardLayout& card, const GoalCardIcons& icons,
                   QPointF at) {
  // The painter's own opacity is multiplied, not replaced: a painter at 0.5 draws a dimmed card at
  // 0.175. It is put back at the end, but font, pen and brush stay as the last step left them, so
  // callers must set their own.
  const double opacity = p.opacity();
  if (card.flags.dimmed) p.setOpacity(opacity * kDimmedCardOpacity);
  paintGoalCardFrame(p, QRectF(at, QSizeF(kGoalCardWidth, card.height)), card.fill, card.border,
                     card.borderWidth, card.stripe);

  const QPixmap& box = card.flags.accomplished ? icons.checked : icons.unchecked;
  const QRectF checkbox = card.checkbox.translated(at);
  // The checkbox rectangle is the 26-unit tap area; the glyph has its own size and is centred in
  // it. The source is the pixmap's full pixel rectangle, so the finely rasterised icon is scaled
  // into the target.
  p.drawPixmap(QRectF(checkbox.center() - QPointF(kCheckboxGlyph, kCheckboxGlyph) / 2,
                      QSizeF(kCheckboxGlyph, kCheckboxGlyph)),
               box, box.rect());
  p.setFont(card.nameFont);
  p.setPen(card.nameInk);
  for (const auto& [pos, line] : card.nameLines) p.drawStaticText(at + pos, line);
  if (card.flags.accomplished) {
    p.setPen(QPen(card.nameInk, card.strikeWidth));
    // Each line is struck over its own text width, so short lines get short strokes.
    for (const auto& [pos, line] : card.nameLines) {
      const QPointF from = at + pos + QPointF(0, card.strikeOffset);
      p.drawLine(from, from + QPointF(line.size().width(), 0));
    }
  }
  if (card.flags.linked) p.drawPixmap(card.linkIcon.translated(at), icons.link, icons.link.rect());
  for (std::size_t i = 0; i < card.assignees.size(); ++i) {
    const QRectF circle(at + card.assigneeBox.topLeft() +
                            QPointF(i * (2 * kAssigneeRadius + kAssigneeSpacing), 0),
                        QSizeF(2 * kAssigneeRadius, 2 * kAssigneeRadius));
    paintAvatarFace(p, circle, card.assignees[i], card.avatarFill, card.avatarInk);
  }
  // The layout fills this text only when some assignees have no face shown, so an empty text means
  // there is no count to draw.
  if (!card.moreAssignees.text().isEmpty()) {
    p.setFont(card.moreFont);
    p.setPen(card.nameInk);
    p.drawStaticText(at + card.moreAssigneesAt, card.moreAssignees);
  }

  if (!card.descriptionLines.empty()) {
    p.setFont(card.descriptionFont);
    p.setPen(card.descriptionInk);
    for (const auto& [pos, line] : card.descriptionLines) p.drawStaticText(at + pos, line);
  }

  card.chips.paint(p, at + card.chipsAt);
  const auto drawButton = [&](const QRectF& r, const QPixmap& icon) {
    const QRectF target(r.center() - QPointF(kButtonIcon, kButtonIcon) / 2,
                        QSizeF(kButtonIcon, kButtonIcon));
    p.drawPixmap(target.translated(at), icon, icon.rect());
  };
  drawButton(card.openGoal, icons.pencil);
  drawButton(card.focus, card.flags.subtreeFocused ? icons.focusOn : icons.focusOff);

  if (card.flags.hasSubcanvas) {
    p.drawPixmap(card.subcanvasIcon.translated(at), icons.tree, icons.tree.rect());
    p.setFont(card.subcanvasFont);
    p.setPen(card.subcanvasInk);
    p.drawStaticText(at + card.subcanvasTextAt, card.subcanvasText);
  }
  p.setOpacity(opacity);
}

GoalCardPart goalCardPartAt(const GoalCardLayout& card, QPointF in, bool naming) {
  // The far edges are exclusive: x = 228 is already outside, so cards that touch do not both claim
  // a point.
  if (in.x() < 0 || in.y() < 0 || in.x() >= kGoalCardWidth || in.y() >= card.height)
    return GoalCardPart::None;
  // With naming set, the whole card answers as its body, and neither controls nor strips react.
  if (naming) return GoalCardPart::Body;
  // Taps reach the controls under the link strips; only drags link.
  if (card.checkbox.contains(in)) return GoalCardPart::Checkbox;
  if (card.flags.linked && card.linkIcon.contains(in)) return GoalCardPart::LinkIcon;
  if (!card.assignees.empty() && card.assigneeBox.contains(in)) return GoalCardPart::Assignees;
  if (card.openGoal.contains(in)) return GoalCardPart::OpenGoal;
  if (card.focus.contains(in)) return GoalCardPart::Focus;
  if (card.flags.hasSubcanvas && card.openSubcanvas.contains(in))
    return GoalCardPart::OpenSubcanvas;
  // Strips are asked last, so a control that overlaps one wins. A point in neither is the body.
  return goalCardHandleAt(card, in, naming).value_or(GoalCardPart::Body);
}

std::optional<GoalCardPart> goalCardHandleAt(const GoalCardLayout& card, QPointF in,
                                             bool naming) {
  // This test ignores the controls, unlike goalCardPartAt: a point on a footer button that lies
  // within the bottom strip is a handle here and a button there.
  if (naming || in.x() < 0 || in.x() >= kGoalCardWidth) return std::nullopt;
  // On a card 124 high, the top strip covers y from 0 up to 12 and the bottom one from 112 up to
  // 124, both without their upper limit. Points above or below the card fall through to none.
  if (in.y() >= 0 && in.y() < kGoalCardHandle) return GoalCardPart::TopHandle;
  if (in.y() >= card.height - kGoalCardHandle && in.y() < card.height)
    return GoalCardPart::BottomHandle;
  return std::nullopt;
}

QString goalCardToolTip(GoalCardPart part) {
  switch (part) {
    case GoalCardPart::LinkIcon:
      return QStringLiteral("Linked goal — lives on another canvas");
    case GoalCardPart::Assignees:
      return QStringLiteral("Assigned goal");
    case GoalCardPart::OpenGoal:
      return QStringLiteral("Open goal");
    case GoalCardPart::Focus:
      return QStringLiteral("Focus subtree");
    // Parts without a case of their own, such as the checkbox and the link strips, show no
    // tooltip.
    default:
      return QString();
  }
}

}  // namespace lumenfold
