/*
 * Makes a widget draggable as a tag chip and paints the pill that follows the pointer. The
 * draggable wraps its child and gives the drag source two callbacks, one for the payload and one
 * for the feedback. The feedback callback looks the name up in the store and builds the view,
 * which takes its colours, font and icon from the theme once and paints from those copies
 * afterwards.
 */
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "state/app_state/app_state.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/tags/tag_drag.h"

namespace lumenfold {
namespace {

constexpr int kDotSize = 10;
constexpr int kElevation = 6;
// Room around the pill for its shadow.
constexpr int kShadowRoom = 10;

// Painted once per drag; it only moves afterwards.
class TagDragChipView : public QWidget {
 public:
  TagDragChipView(const Theme& theme, bool labelIcon, QColor dot, QString name)
      : labelIcon_(labelIcon),
        dot_(dot),
        name_(std::move(name)),
        font_(theme.font(theme.text.bodyMedium)),
        fill_(theme.color(theme.colors.surfaceContainerHigh)),
        shadow_(theme.color(theme.colors.shadow)),
        text_(theme.color(theme.colors.onSurface)) {
    if (labelIcon_)
      icon_ = glyphIcon(Glyph::sellOutlined, theme.color(theme.colors.onSurfaceVariant),
                        tokens::kIconXxs)
                  .pixmap(tokens::kIconXxs, tokens::kIconXxs);
    setAttribute(Qt::WA_TranslucentBackground);
    // Has to come after the font, name and icon choice are set, because sizeHint() measures with
    // them.
    setFixedSize(sizeHint());
  }

  QSize sizeHint() const override {
    const QFontMetrics metrics(font_);
    const int lead = labelIcon_ ? tokens::kIconXxs : kDotSize;
    const int row = std::max(metrics.height(), lead);
    // Adds the shadow room and the padding on both sides, then the icon or dot, a gap and the
    // text. The row is as high as the taller of font and lead: a font 20 high beside the 10 dot
    // gives 20.
    return {2 * kShadowRoom + 2 * tokens::kSpaceLg + lead + tokens::kSpaceSm +
                metrics.horizontalAdvance(name_),
            2 * kShadowRoom + 2 * tokens::kSpaceMd + row};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Capped at half the pill's height, so the ends are at most half circles: a widget 52 high
    // holds a pill of 32 and a radius of at most 16.
    const double radius = std::min(tokens::kRadiusPill, (height() - 2.0 * kShadowRoom) / 2);
    const QRectF pill = paintRaisedCard(p, rect(), kShadowRoom, kElevation, radius, fill_, shadow_);

    const double centreY = pill.center().y();
    double x = pill.left() + tokens::kSpaceLg;
    if (labelIcon_) {
      p.drawPixmap(QPointF(x, centreY - tokens::kIconXxs / 2.0), icon_);
      x += tokens::kIconXxs;
    } else {
      p.setBrush(dot_);
      p.drawEllipse(QPointF(x + kDotSize / 2.0, centreY), kDotSize / 2.0, kDotSize / 2.0);
      x += kDotSize;
    }
    x += tokens::kSpaceSm;
    p.setFont(font_);
    p.setPen(text_);
    p.drawText(QRectF(x, pill.top(), pill.right() - x, pill.height()),
               Qt::AlignLeft | Qt::AlignVCenter, name_);
  }

 private:
  bool labelIcon_;
  QColor dot_;
  QString name_;
  QFont font_;
  QColor fill_;
  QColor shadow_;
  QColor text_;
  QPixmap icon_;
};

}  // namespace

std::optional<QString> TagChipDrag::name(AppState& state) const {
  if (kind == TagDragKind::goal) {
    // Only the goal lookup needs this test, as it takes a plain id; the tag lookup below accepts
    // the optional itself.
    const auto goal = goalId ? state.goalById(*goalId) : nullptr;
    return goal ? std::optional(goal->name) : std::nullopt;
  }
  const auto tag = state.tagById(tagId);
  return tag ? std::optional(tag->name) : std::nullopt;
}

TagChipDraggable::TagChipDraggable(TagChipDrag drag, std::optional<QColor> color,
                                   std::optional<DragAxis> axis, QWidget* child, QWidget* parent)
    : QWidget(parent), drag_(std::move(drag)), color_(color) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  // Both callbacks read the members when they are called, so the name shown is the one the store
  // has when the feedback is built.
  source_ = new DragSource(
      this, [this] { return DragPayload::of(drag_); },
      [this] { return centeredDragFeedback(tagDragChip(this, drag_, color_)); },
      {.axis = axis, .start = DragStart::onMove, .dimWhileDragging = false});
}

QWidget* tagDragChip(const QWidget* context, const TagChipDrag& drag, std::optional<QColor> color) {
  const Theme& theme = ThemeScope::of(context);
  const bool label = drag.kind == TagDragKind::label;
  // A record that is gone gives an empty name, and the pill then shows just its icon or dot. The
  // colour is passed for a label too but not painted.
  return new TagDragChipView(theme, label, color.value_or(theme.color(theme.colors.primary)),
                             drag.name(AppScope::of(context)).value_or(QString()));
}

}  // namespace lumenfold
