/*
 * Draws a template as one card, with the templates batched with it as layers above and below, and
 * handles clicks, menus, tooltips and drag and drop. Painting and hit tests share one cached
 * Layout: buildLayout computes it for a width, layoutNow renews it when the width differs, and
 * invalidate drops it when the template or the theme changes. The model and the theme are looked
 * up in the widgets above; until both are found the card has no height and paints nothing.
 * Dropping one card on another leads to showBatchPromptDialog, which makes the dragged template a
 * companion of the target.
 */
#include "pages/templates/template_card.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>
#include <chrono>

#include "models/template.h"
#include "pages/templates/template_actions.h"
#include "state/app_state/app_state.h"
#include "util/format.h"
#include "widgets/dialogs/template_edit_dialog.h"
#include "widgets/events/event_menus.h"
#include "widgets/events/menu_rows.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/tasks/batch_stack.h"
#include "widgets/tasks/task_card.h"

namespace lumenfold {

namespace {

using TemplatePtr = std::shared_ptr<Template>;

constexpr double kLayerRadius = 10;
constexpr double kLayerInset = 10;
// Added on both sides for each step away from the card: depth 0 is inset by 10, depth 2 by 10 + 2
// * 8 = 26.
constexpr double kLayerStep = 8;
constexpr double kLayerPadX = 10;
constexpr double kLayerPadY = 3;
constexpr double kPadBottom = 14;
constexpr double kMenuIcon = tokens::kIconMd;
constexpr double kSwitchWidth = 40;
constexpr double kSwitchHeight = 24;
constexpr double kSummaryGap = tokens::kSpaceLg;
constexpr int kSegmentArrow = 16;

// One string for both uses: buildLayout measures it and paintEvent draws it, so the two cannot
// drift apart.
const QString& autocompleteText() {
  static const QString text = QStringLiteral("Autocomplete");
  return text;
}

QFont weighted(const Theme& t, TextStyle style, int weight) {
  style.weight = weight;
  return t.font(style);
}

// The ⋮ of every card, drawn once per colour rather than on each paint.
const QPixmap& menuGlyph(const QColor& ink) {
  // Keyed by colour including alpha. The reference returned points into the hash, and a later
  // insert may move its entries, so use it before asking for another colour.
  static QHash<QRgb, QPixmap> cache;
  auto found = cache.find(ink.rgba());
  if (found == cache.end())
    found = cache.insert(ink.rgba(), glyphIcon(Glyph::moreVert, ink, int(kMenuIcon))
                                         .pixmap(QSize(int(kMenuIcon), int(kMenuIcon)), 2.0));
  return *found;
}

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

}  // namespace

// The duration is there in any case; subtasks and location appear when there are some. One subtask
// reads "1 subtask", three read "3 subtasks".
QString templateSummary(const Template& taskTemplate) {
  QStringList parts{fmtDurationShort(std::chrono::minutes(taskTemplate.estimatedMinutes))};
  if (const qsizetype n = taskTemplate.subtasks.size(); n > 0)
    parts << QString::number(n) + QStringLiteral(" subtask") +
                 (n == 1 ? QString() : QStringLiteral("s"));
  if (!taskTemplate.location.isEmpty()) parts << taskTemplate.location;
  return parts.join(QStringLiteral(" · "));
}

// The layers of one side, listed from top to bottom. Depth counts away from the card, with 0 next
// to it: three companions before it get 2, 1, 0 and three after it 0, 1, 2.
std::vector<TemplateBatchLayer> templateBatchLayers(AppState& state, const Theme& theme,
                                                    const Template& taskTemplate, bool before) {
  std::vector<std::pair<TemplateCompanion, TemplatePtr>> side;
  for (auto& pair : state.resolvedTemplateCompanions(taskTemplate))
    if (pair.first.before == before) side.push_back(std::move(pair));
  std::vector<TemplateBatchLayer> layers;
  const int n = int(side.size());
  // Lies under a companion's mode tint, and is the whole fill where there is no tint.
  const QColor base = theme.color(theme.colors.surfaceContainerHighest);
  const QColor border = withAlpha(neutralOutlineVariant(theme), 0.6);
  const QColor ink = theme.color(theme.colors.onSurfaceVariant);
  for (int j = 0; j < n; ++j) {
    const auto& [companion, other] = side[size_t(j)];
    QString text = other->name;
    // A gap of 0 leaves the bare name, while 15 adds " · 15m gap".
    if (companion.gapMinutes >= 1)
      text +=
          QStringLiteral(" · ") + QString::number(companion.gapMinutes) + QStringLiteral("m gap");
    layers.push_back({.templateId = other->id,
                      .text = text,
                      .depth = before ? n - 1 - j : j,
                      .before = before,
                      .fill = modeTint(state, theme, other->modeId, {.base = base}).value_or(base),
                      .border = border,
                      .ink = ink});
  }
  return layers;
}

// Asks on which side of the target the dragged template goes and how long the gap is, then has the
// model record it. A null argument ends the flow before any dialog opens.
QCoro::Task<> showBatchPromptDialog(QWidget* context, AppState& state, TemplatePtr dragged,
                                    TemplatePtr target) {
  if (!context || !dragged || !target) co_return;
  QPointer<QWidget> view(context);
  QPointer<AppState> model(&state);
  // The side lives with this flow; the control only shows and sets it.
  auto before = std::make_shared<bool>(false);
  auto* sides = new QWidget;
  sides->setObjectName(QStringLiteral("batchSide"));
  QHBoxLayout* row = bareRow(sides);
  QToolButton* above = choiceSegment(QStringLiteral("Before"), QString(), sides);
  QToolButton* below = choiceSegment(QStringLiteral("After"), QString(), sides);
  above->setIconSize(QSize(kSegmentArrow, kSegmentArrow));
  below->setIconSize(QSize(kSegmentArrow, kSegmentArrow));
  row->addWidget(above);
  row->addWidget(below);
  row->addStretch(1);
  const std::vector<std::pair<QToolButton*, Glyph>> segments{{above, Glyph::arrowUpward},
                                                             {below, Glyph::arrowDownward}};
  // Marks "After", matching the false that the flag starts with. Change the two together, or the
  // control would show one side and the flow use the other.
  showSegments(segments, below);
  for (auto [segment, value] : {std::pair{above, true}, std::pair{below, false}}) {
    // The lambda copies the shared pointer to the flag, so a click writes to live memory whichever
    // ends first, the control or the coroutine.
    QObject::connect(segment, &QToolButton::clicked, sides, [=] {
      *before = value;
      showSegments(segments, segment);
    });
  }
  QCoro::Task<std::optional<int>> asking = promptBatchGap(
      context,
      QStringLiteral("Batch ") + quoted(dragged->name) + QStringLiteral(" with ") +
          quoted(target->name),
      {.body = QStringLiteral("Scheduling ") + quoted(target->name) +
               QStringLiteral(" will also place ") + quoted(dragged->name) + QLatin1Char('.'),
       .confirmLabel = QStringLiteral("Batch"),
       .extra = sides,
       .initial = 0});
  const std::optional<int> minutes = co_await asking;
  // Tests whether there is an answer, not its value: 0 minutes is a valid gap, and no value means
  // cancelled. The view and the model may also have gone while the dialog was open.
  if (!minutes || !stillOnScreen(view) || !model) co_return;
  // The target comes first, as it is the one that brings the other along when scheduled.
  const std::optional<QString> refusal =
      model->addTemplateCompanion(target, dragged, *before, *minutes);
  // Looked at again, because the change to the model may have altered the widgets on screen.
  if (refusal && stillOnScreen(view)) showBatchRefusal(view, *refusal);
}

// --- TemplateCard

TemplateCard::TemplateCard(TemplatePtr taskTemplate, QWidget* parent)
    : QWidget(parent), template_(std::move(taskTemplate)) {
  setObjectName(QStringLiteral("templateCard"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The payload carries the id, not the template itself. Both lambdas read template_ when they are
  // called, so a drag after setTemplate carries the new one.
  dragSource_ = new DragSource(
      this, [this] { return DragPayload::of(TemplateDrag{template_->id}); },
      [this] { return centeredDragFeedback(taskDragChip(this, template_->name)); });
  dropTarget_ =
      new DropTarget(this, {.willAccept =
                                [this](const DragPayload& payload, QPoint) {
                                  const auto* drag = payload.as<TemplateDrag>();
                                  // Turns down other kinds of payload, and the card's own
                                  // template.
                                  return drag && drag->templateId != template_->id;
                                },
                            .move =
                                [this](const DragPayload&, QPoint) {
                                  // Further moves over the same card need no repaint.
                                  if (highlighted_) return;
                                  highlighted_ = true;
                                  update();
                                },
                            .leave =
                                [this] {
                                  highlighted_ = false;
                                  update();
                                },
                            .drop =
                                [this](const DropDetails& details) {
                                  highlighted_ = false;
                                  update();
                                  const auto* drag = details.payload.as<TemplateDrag>();
                                  if (!drag || !app_) return;
                                  // Looked up again on the drop, so a template deleted during the
                                  // drag ends it without a dialog.
                                  TemplatePtr dragged = app_->templateById(drag->templateId);
                                  if (!dragged) return;
                                  [[maybe_unused]] auto asking =
                                      showBatchPromptDialog(this, *app_, dragged, template_);
                                }});
}

TemplateCard::~TemplateCard() = default;

void TemplateCard::setTemplate(TemplatePtr taskTemplate) {
  template_ = std::move(taskTemplate);
  // Done even for the same pointer, since the template's contents may have changed behind it.
  invalidate();
}

void TemplateCard::invalidate() {
  // Has to be dropped before the geometry is asked for again, or heightForWidth would answer from
  // the old layout.
  layout_.reset();
  updateGeometry();
  update();
}

bool TemplateCard::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
      // The new parent may not be in the finished tree yet, so a failed lookup is accepted here.
      // At Polish the scopes are required.
      attachScopes(false);
      break;
    case QEvent::Polish:
      attachScopes(true);
      break;
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      // The parts of the card are painted, not widgets of their own, so the tip is chosen by
      // position in the layout.
      const Layout& l = layoutNow();
      QString tip;
      if (l.menu.contains(help->pos())) {
        tip = QStringLiteral("Template options");
      } else if (l.autocomplete.united(l.toggle).contains(help->pos())) {
        // The united rectangle also covers the gap between the word and the switch.
        tip = QStringLiteral("Offer this template while typing a task name");
      }
      if (tip.isEmpty()) {
        QToolTip::hideText();
        // An ignored tooltip event goes on to the parent widget, which may have a tip of its own.
        event->ignore();
      } else {
        QToolTip::showText(help->globalPos(), tip, this);
      }
      return true;
    }
    default:
      break;
  }
  return QWidget::event(event);
}

void TemplateCard::attachScopes(bool required) {
  // ParentChange and Polish both lead here; once the two scopes are found, further calls stop, so
  // the signals are not connected again.
  if (app_ && themes_) return;
  app_ = AppScope::lookUp(this, required);
  themes_ = Scope<ThemeScope>::lookUp(this, required);
  // With one of the two missing nothing is connected yet, and the next call looks both up anew.
  if (!app_ || !themes_) return;
  connect(themes_, &ThemeScope::changed, this, &TemplateCard::invalidate);
  if (LayoutScope* layouts = LayoutScope::maybeOf(this))
    connect(layouts, &LayoutScope::mobileChanged, this, &TemplateCard::syncDragStart);
  // The signal tells of later changes alone, so the present state is read here once.
  syncDragStart();
  invalidate();
}

void TemplateCard::syncDragStart() {
  // Starts from the options in force, so that the others survive and just the start changes.
  DragSourceOptions options = dragSource_->options();
  // A touch list scrolls on a drag; a long press picks the card up.
  options.start = (kTouchPlatform || LayoutScope::of(this)) ? DragStart::onHold : DragStart::onMove;
  dragSource_->setOptions(options);
}

// A layout may ask about widths the card does not have yet. The answer replaces the cached layout,
// which is why layoutNow compares the width before using it.
int TemplateCard::heightForWidth(int width) const {
  if (!app_ || !themes_) return 0;
  if (!layout_ || layout_->width != width) layout_ = buildLayout(width);
  return layout_->height;
}

QSize TemplateCard::sizeHint() const { return {360, heightForWidth(width() > 0 ? width() : 360)}; }

void TemplateCard::resizeEvent(QResizeEvent*) {
  // Keeps a layout that heightForWidth has already made for the new width.
  if (layout_ && layout_->width != width()) layout_.reset();
}

// The reference holds until the layout is next reset or rebuilt, so do not keep it across calls
// that may do either.
const TemplateCard::Layout& TemplateCard::layoutNow() const {
  if (!layout_ || layout_->width != width()) layout_ = buildLayout(width());
  return *layout_;
}

// Works downwards with y: outer gap, layers before, the card with its rows, layers after, outer
// gap. Within a row the fixed parts are set from the right edge and the text gets what is left,
// cut with an ellipsis.
std::shared_ptr<TemplateCard::Layout> TemplateCard::buildLayout(int width) const {
  auto l = std::make_shared<Layout>();
  l->width = width;
  if (!app_ || !themes_ || !template_) return l;
  AppState& app = *app_;
  const Theme& t = themes_->theme();
  const Template& tmpl = *template_;
  const double w = width;
  double y = kOuterGap;

  // Places one side's layers flush below one another, moving y on by kLayerHeight for each.
  const auto placeLayers = [&](bool before) {
    for (TemplateBatchLayer& layer : templateBatchLayers(app, t, tmpl, before)) {
      const double inset = kLayerInset + kLayerStep * layer.depth;
      // The inset grows with depth, so in a narrow card a deep layer could get a negative width;
      // it is held at zero.
      const QRectF box(inset, y, std::max(0.0, w - 2 * inset), kLayerHeight);
      const QFontMetricsF m(l->labelFont);
      QString shown =
          m.elidedText(layer.text, Qt::ElideRight, std::max(0.0, box.width() - 2 * kLayerPadX));
      // The text has to be cut before this line, since the layer is moved away here.
      l->layers.push_back({std::move(layer), box, std::move(shown)});
      y += kLayerHeight;
    }
  };
  // Set ahead of the first placeLayers call, which measures with this font.
  l->labelFont = t.font(t.text.labelSmall);
  l->ink = t.color(t.colors.onSurface);
  l->mutedInk = t.color(t.colors.onSurfaceVariant);
  placeLayers(true);

  const double cardTop = y;
  l->corners = CornerRadii::all(kRadius);
  l->fill = modeTint(app, t, tmpl.modeId).value_or(t.color(t.colors.surfaceContainerLow));
  double left = 0;
  // Without a visible path there is no stripe, and the text starts correspondingly further left.
  if (hasVisiblePath(app, tmpl.pathIds)) {
    l->stripe = pathStripe(app, tmpl.pathIds, {.width = tokens::kCardStripe});
    left = l->stripe.width();
  }
  const double x0 = left + tokens::kSpaceXl;
  const double right = w - tokens::kSpaceMd;
  y += tokens::kSpaceLg;

  // First row: name, counts, menu.
  l->menu = QRectF(right - kMenuButton, y, kMenuButton, kMenuButton);
  double nameRight = l->menu.left();
  // The counts take their exact width off the name's space, so they are shown in full while the
  // name is cut.
  if (tmpl.showStats) {
    l->statsFont = t.font(t.text.labelMedium);
    l->statsText = QString::number(app.templateCreatedCount(tmpl)) + QStringLiteral(" created · ") +
                   QString::number(app.templateCompletedCount(tmpl)) + QStringLiteral(" done");
    const double sw = QFontMetricsF(l->statsFont).horizontalAdvance(l->statsText);
    l->stats = QRectF(nameRight - sw, y, sw, kMenuButton);
    nameRight = l->stats.left() - tokens::kSpaceMd;
  }
  l->nameFont = weighted(t, t.text.titleMedium, 600);
  // Held at zero when the counts and the menu leave no room, which gives an empty name instead of
  // a negative width.
  l->name = QRectF(x0, y, std::max(0.0, nameRight - x0), kMenuButton);
  l->nameShown = QFontMetricsF(l->nameFont).elidedText(tmpl.name, Qt::ElideRight, l->name.width());
  y += kMenuButton + tokens::kSpace2xs;

  // Second row: summary, then "Autocomplete" and its switch at the end.
  l->smallFont = t.font(t.text.bodySmall);
  // Set in from the right limit: with that at 300, the switch runs from 256 to 296.
  l->toggle = QRectF(right - kSwitchWidth - 4, y, kSwitchWidth, kSwitchHeight);
  const double lw = QFontMetricsF(l->labelFont).horizontalAdvance(autocompleteText());
  l->autocomplete = QRectF(l->toggle.left() - tokens::kSpaceSm - lw, y, lw, kSwitchHeight);
  l->summary =
      QRectF(x0, y, std::max(0.0, l->autocomplete.left() - kSummaryGap - x0), kSwitchHeight);
  l->summaryText = templateSummary(tmpl);
  l->summaryShown =
      QFontMetricsF(l->smallFont).elidedText(l->summaryText, Qt::ElideRight, l->summary.width());
  y += kSwitchHeight;

  if (!tmpl.labelIds.isEmpty()) {
    l->chips = labelChips(app, t, tmpl.labelIds, {.maxWidth = std::max(1.0, right - x0)});
    // The ids may yield no chips; the row then takes no space, not even its gap.
    if (!l->chips.isEmpty()) {
      y += tokens::kSpaceSm;
      l->chipsAt = QPointF(x0, y);
      y += l->chips.size().height();
    }
  }
  y += kPadBottom;
  // The height is known just now that all rows have moved y on.
  l->card = QRectF(0, cardTop, w, y - cardTop);

  placeLayers(false);
  // Rounded up, or a fractional height would cut off the lowest row of pixels.
  l->height = int(std::ceil(y + kOuterGap));
  return l;
}

void TemplateCard::paintEvent(QPaintEvent*) {
  if (!app_ || !themes_) return;
  const Layout& l = layoutNow();
  const Theme& t = themes_->theme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);

  for (const Layout::PlacedLayer& placed : l.layers) {
    const TemplateBatchLayer& layer = placed.layer;
    // Half a pixel inwards, so that the one-pixel outline falls on whole pixels and stays inside
    // the box.
    const QRectF box = placed.box.adjusted(0.5, 0.5, -0.5, -0.5);
    // Rounds the corners that face away from the card; those towards it stay square, so the stack
    // looks joined.
    const CornerRadii corners = layer.before ? CornerRadii{kLayerRadius, kLayerRadius, 0, 0}
                                             : CornerRadii{0, 0, kLayerRadius, kLayerRadius};
    p.setPen(QPen(layer.border, 1));
    p.setBrush(layer.fill);
    p.drawPath(roundedRect(box, corners));
    p.setFont(l.labelFont);
    p.setPen(layer.ink);
    p.drawText(placed.box.adjusted(kLayerPadX, kLayerPadY, -kLayerPadX, -kLayerPadY),
               Qt::AlignLeft | Qt::AlignVCenter, placed.shown);
  }

  const QPainterPath shape = roundedRect(l.card, l.corners);
  p.fillPath(shape, l.fill);
  if (!l.stripe.isEmpty()) {
    // The clip makes the stripe follow the card's rounded corners. Restoring lifts it again, so
    // the painting after it is not cut.
    p.save();
    p.setClipPath(shape);
    l.stripe.paint(p, l.card.topLeft(), l.card.height());
    p.restore();
  }
  p.setFont(l.nameFont);
  p.setPen(l.ink);
  p.drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, l.nameShown);
  if (!l.statsText.isEmpty()) {
    p.setFont(l.statsFont);
    p.setPen(l.mutedInk);
    p.drawText(l.stats, Qt::AlignLeft | Qt::AlignVCenter, l.statsText);
  }
  const QRectF icon(l.menu.center() - QPointF(kMenuIcon / 2, kMenuIcon / 2),
                    QSizeF(kMenuIcon, kMenuIcon));
  p.drawPixmap(icon.toRect(), menuGlyph(l.mutedInk));
  p.setFont(l.smallFont);
  p.setPen(l.mutedInk);
  p.drawText(l.summary, Qt::AlignLeft | Qt::AlignVCenter, l.summaryShown);
  // Just the font changes; the muted pen set for the summary carries over.
  p.setFont(l.labelFont);
  p.drawText(l.autocomplete, Qt::AlignLeft | Qt::AlignVCenter, autocompleteText());
  // Read from the template, not from the layout, so a plain repaint is enough to show a changed
  // switch.
  paintToggleSwitch(p, l.toggle, template_->active, t);
  if (!l.chips.isEmpty()) l.chips.paint(p, l.chipsAt);

  if (highlighted_) {
    // A stroke is centred on its path, so half its width inwards keeps the frame inside the
    // widget. It runs round the whole widget, layers included.
    const double half = tokens::kStroke / 2;
    p.setPen(QPen(t.color(t.colors.primary), tokens::kStroke));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kRadius, kRadius);
  }
}

void TemplateCard::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is released outside the card does nothing, as is usual for buttons.
  if (event->button() != Qt::LeftButton || !app_ || !rect().contains(event->position().toPoint())) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const Layout& l = layoutNow();
  const QPointF at = event->position();
  // The menu button and the switch lie within the card, so they are tested first; the rest of the
  // card opens the editor. A click on a layer hits none of these.
  if (l.menu.contains(at)) {
    openMenu();
  } else if (l.toggle.contains(at) || l.autocomplete.contains(at)) {
    app_->setTemplateActive(template_, !template_->active);
  } else if (l.card.contains(at)) {
    [[maybe_unused]] auto editing = showTemplateEditDialog(this, template_);
  }
  event->accept();
}

void TemplateCard::contextMenuEvent(QContextMenuEvent* event) {
  // The menu belongs to the card itself, not to the companion layers above and below it.
  if (!app_ || !layoutNow().card.contains(event->pos())) return;
  showTemplateCardMenu(this, *app_, template_, event->globalPos());
}

void TemplateCard::openMenu() {
  // Opens at the lower left corner of the ⋮ button, whereas a right click opens its menu at the
  // pointer.
  const QPoint at = mapToGlobal(layoutNow().menu.bottomLeft().toPoint());
  const MenuOpeningRef menu = openingAt(this, *app_, at);
  const auto action = [&](TemplateAction kind) {
    // The closure copies template_, so it stays with the template shown on opening even if
    // setTemplate swaps it meanwhile.
    return templateAction(kind, menu->context, menu->state, template_);
  };
  MenuRows rows(this);
  rows.add(QStringLiteral("Edit"), Glyph::editOutlined, action(TemplateAction::edit));
  rows.add(QStringLiteral("Add to Today"), Glyph::today, action(TemplateAction::addToToday));
  rows.add(QStringLiteral("Add to Backlog"), Glyph::inventoryOutlined,
           action(TemplateAction::addToBacklog));
  rows.add(QStringLiteral("Make recurring…"), Glyph::repeat, action(TemplateAction::makeRecurring));
  rows.add(QStringLiteral("Export…"), Glyph::fileDownloadOutlined,
           action(TemplateAction::exportFile));
  rows.add(canPublishTemplates(this), QStringLiteral("Publish link…"), Glyph::link,
           action(TemplateAction::publishLink));
  // The id is copied too, since the card may be gone by the time the entry is chosen; the model is
  // checked then.
  rows.add(QStringLiteral("Delete template"), Glyph::deleteOutlined, [menu, id = template_->id] {
    if (menu->state) menu->state->deleteTemplate(id);
  });
  rows.show(menu);
}

}  // namespace lumenfold
