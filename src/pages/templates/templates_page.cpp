/*
 * Builds the template list page and the routed page that frames it with a header bar. Model and
 * theme changes lead to a rebuild, which takes a fresh sorted list, estimates the card heights and
 * lays out the cards. Real card widgets exist just for the rows near the viewport; scrolling and
 * resizing run the same layout pass, which swaps estimates for measured heights and recycles cards
 * that moved away. The template list and the height table share their indexes, so they must be
 * refilled together. Nothing is laid out until the application state has been found.
 */
#include "pages/templates/templates_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "models/template.h"
#include "pages/templates/template_actions.h"
#include "pages/templates/template_card.h"
#include "state/app_state/app_state.h"
#include "widgets/dialogs/template_edit_dialog.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

using TemplatePtr = std::shared_ptr<Template>;

constexpr int kScrollStep = 40;
// Cards kept hidden for reuse beyond those shown.
constexpr size_t kSpareCards = 8;
// A card's height without layers and labels: paddings, the two rows and
// the gap between them; a row of label chips adds about one chip line.
constexpr int kBaseCardHeight = 12 + TemplateCard::kMenuButton + 2 + 24 + 14;
// One chip line, 24 px, is assumed however many labels there are; chips that wrap are corrected
// once the card is measured.
constexpr int kChipLineEstimate = 6 + 18;

}  // namespace

// --- TemplatesEmptyView

TemplatesEmptyView::TemplatesEmptyView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("templatesEmpty"));
}

QString TemplatesEmptyView::text() {
  return QStringLiteral(
      "No templates yet.\nRight-click a task and pick \"Save as template\",\nor create one from "
      "scratch.");
}

void TemplatesEmptyView::paintEvent(QPaintEvent*) {
  const Theme& t = ThemeScope::of(this);
  const QColor ink = t.color(t.colors.onSurfaceVariant);
  const QFont font = t.font(t.text.bodyMedium);
  const QFontMetricsF m(font);
  const QString body = text();
  // The tall box leaves the height unconstrained. No wrap flag is given, so lines break just at
  // the newlines in the text, and the drawing below must use the same flags for the measured
  // height to fit.
  const QRectF textBox =
      m.boundingRect(QRectF(0, 0, width(), 1e6), Qt::AlignHCenter | Qt::AlignTop, body);
  const double total = kIconSize + kIconGap + textBox.height();
  // Icon, gap and text are centred as one block. In a view shorter than the block this goes
  // negative and both ends are cut off equally.
  const double top = (height() - total) / 2;
  QPainter p(this);
  glyphIcon(Glyph::copyOutlined, ink, kIconSize)
      .paint(&p, QRect((width() - kIconSize) / 2, int(top), kIconSize, kIconSize));
  p.setFont(font);
  p.setPen(ink);
  p.drawText(QRectF(0, top + kIconSize + kIconGap, width(), textBox.height()),
             Qt::AlignHCenter | Qt::AlignTop, body);
}

// --- TemplatesPage

class TemplatesPage::List : public QAbstractScrollArea {
 public:
  explicit List(TemplatesPage* page) : QAbstractScrollArea(page), page_(page) {
    setObjectName(QStringLiteral("templatesList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kScrollStep);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    page_->layCards();
  }
  // The base class is not called and no pixels are shifted: each card gets a new position from the
  // scroll bar's value instead.
  void scrollContentsBy(int, int) override { page_->layCards(); }

 private:
  TemplatesPage* page_;
};

TemplatesPage::TemplatesPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("templatesPage"));
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  empty_ = new TemplatesEmptyView(this);
  scroll_ = new List(this);
  // The first widget added becomes the current one, so the empty view shows until a rebuild
  // chooses.
  stack_->addWidget(empty_);
  stack_->addWidget(scroll_);
}

TemplatesPage::~TemplatesPage() = default;

bool TemplatesPage::event(QEvent* event) {
  // A new parent may already offer the state, so it is tried without insisting; by polish time the
  // lookup is made as a required one.
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(event);
}

void TemplatesPage::attachScopes(bool required) {
  // Ends every later call once the state is found, so the signals below are connected a single
  // time.
  if (app_) return;
  app_ = AppScope::lookUp(this, required);
  if (!app_) return;
  // Everything on a card comes from the model: any change of the items or
  // the tags shows at once.
  connect(&app_->itemsBus(), &ChangeBus::changed, this, &TemplatesPage::rebuild);
  connect(&app_->tagsBus(), &ChangeBus::changed, this, &TemplatesPage::rebuild);
  if (ThemeScope* themes = Scope<ThemeScope>::maybeOf(this))
    connect(themes, &ThemeScope::changed, this, &TemplatesPage::rebuild);
  // The signals report later changes only; the present content has to be fetched here.
  rebuild();
}

QAbstractScrollArea* TemplatesPage::scrollArea() const { return scroll_; }

bool TemplatesPage::showsEmptyView() const { return stack_->currentWidget() == empty_; }

void TemplatesPage::rebuild() {
  if (!app_) return;
  templates_ = app_->templatesSorted();
  // Measured heights are dropped too, since an index may now stand for another template. This must
  // come before the layout, which reads both tables by the same index.
  estimateHeights();
  // Every card is handed its template again: it may have changed.
  current_.clear();
  stack_->setCurrentWidget(templates_.empty() ? static_cast<QWidget*>(empty_) : scroll_);
  // Also needed when the list is empty: the walk then places nothing and the cards still live are
  // hidden and kept as spares.
  layCards();
}

int TemplatesPage::estimate(const Template& taskTemplate) const {
  // With three companions and some labels this gives 86 + 3 * 22 + 24 = 176 px, plus the outer gap
  // above and below.
  return 2 * TemplateCard::kOuterGap + kBaseCardHeight +
         int(taskTemplate.companions.size()) * TemplateCard::kLayerHeight +
         (taskTemplate.labelIds.isEmpty() ? 0 : kChipLineEstimate);
}

void TemplatesPage::estimateHeights() {
  std::vector<int> heights;
  heights.reserve(templates_.size());
  for (const TemplatePtr& tmpl : templates_) heights.push_back(estimate(*tmpl));
  heights_.assign(std::move(heights));
}

int TemplatesPage::heightOf(size_t index) const { return heights_.height(index); }

// A mix of measured and estimated heights, so the total shifts as cards are first laid out.
int TemplatesPage::contentHeight() const { return 2 * kInset + int(heights_.total(0)); }

TemplateCard* TemplatesPage::cardAt(size_t index, QHash<QString, TemplateCard*>& previous) {
  const TemplatePtr& tmpl = templates_[index];
  // Taking the card out of the map matters: whatever is left in there after the walk gets hidden.
  TemplateCard* card = previous.take(tmpl->id);
  if (!card) {
    // The spare that showed this template last, else any.
    auto it = std::find_if(spare_.begin(), spare_.end(),
                           [&](TemplateCard* c) { return c->taskTemplate()->id == tmpl->id; });
    if (it == spare_.end() && !spare_.empty()) it = spare_.begin();
    if (it != spare_.end()) {
      card = *it;
      spare_.erase(it);
    }
  }
  if (!card) {
    card = new TemplateCard(tmpl, scroll_->viewport());
    card->setObjectName(QStringLiteral("templateCard-") + tmpl->id);
    // It measures itself with the model and theme it finds on polish.
    card->ensurePolished();
  } else if (!current_.contains(card) || card->taskTemplate() != tmpl) {
    // Reached when a rebuild has cleared current_ or when a spare showed another template. A spare
    // coming back with the same template skips this and keeps its layout.
    card->setTemplate(tmpl);
    card->setObjectName(QStringLiteral("templateCard-") + tmpl->id);
  }
  current_.insert(card);
  return card;
}

void TemplatesPage::layCards() {
  // Setting the range below can move the scroll value or resize the viewport, and both call back
  // into this method. The flag drops those nested calls; the second pass handles a changed width.
  if (laying_ || !app_) return;
  laying_ = true;
  QWidget* viewport = scroll_->viewport();
  QScrollBar* bar = scroll_->verticalScrollBar();
  // The scroll bar coming or going changes the width the cards were
  // measured at; a second pass measures them again.
  for (int pass = 0; pass < 2; ++pass) {
    const int width = std::max(0, viewport->width() - 2 * kInset);
    if (width != measuredWidth_) {
      measuredWidth_ = width;
      // Heights measured at the old width no longer hold, so all rows fall back to estimates.
      estimateHeights();
    }
    const int view = viewport->height();
    bar->setPageStep(view);
    bar->setRange(0, std::max(0, contentHeight() - view));
    // Read after the range is set, because that may clamp the value: with 900 px of content in a
    // 600 px view the maximum is 300, and a value of 450 becomes 300.
    const int top = bar->value();
    // The band reaches beyond the view on both sides so that nearby cards are ready before they
    // scroll in. With a view of 600 at value 1000 it runs from 1000 - overscan to 1600 + overscan.
    const int overscan = int(view * kOverscan);
    const int from = top - overscan;
    const int to = top + view + overscan;

    // live_ is refilled from nothing during the walk, while the old cards wait here to be claimed
    // by template id.
    QHash<QString, TemplateCard*> previous = std::exchange(live_, {});
    // The walk starts at the first card that reaches into the band.
    size_t i = heights_.rowAt(from - kInset - 1, 0);
    // The height table starts below the top inset, so the inset is added to get a position in the
    // content.
    int y = kInset + int(heights_.offsetOf(i, 0));
    for (; i < templates_.size() && y <= to; ++i) {
      int h = heightOf(i);
      // A row that ends above the band just advances y by its stored height and needs no widget.
      if (y + h >= from) {
        TemplateCard* card = cardAt(i, previous);
        h = card->heightForWidth(width);
        // The measured height replaces the estimate and also moves y, so the next card sits
        // directly below this one.
        heights_.set(i, h);
        // Content position to viewport position: a card at 1200 with the bar at 1000 lands at 200.
        card->setGeometry(kInset, y - top, width, h);
        card->show();
        live_.insert(templates_[i]->id, card);
      }
      y += h;
    }
    for (TemplateCard* gone : std::as_const(previous)) {
      gone->hide();
      spare_.push_back(gone);
    }
    // The oldest spares go first. Each leaves current_ before deletion so that no dangling pointer
    // stays in the set.
    while (spare_.size() > kSpareCards) {
      current_.remove(spare_.front());
      spare_.front()->deleteLater();
      spare_.erase(spare_.begin());
    }
    // Measuring may have changed the content height, so the range set before the walk can be out
    // of date.
    bar->setRange(0, std::max(0, contentHeight() - view));
    if (std::max(0, viewport->width() - 2 * kInset) == measuredWidth_) break;
  }
  laying_ = false;
}

TemplateCard* TemplatesPage::revealCard(const QString& templateId) {
  for (size_t i = 0; i < templates_.size(); ++i) {
    if (templates_[i]->id == templateId) {
      const int y = kInset + int(heights_.offsetOf(i, 0));
      QScrollBar* bar = scroll_->verticalScrollBar();
      // Scrolls unless the whole card is in view. At value 100 with a 600 px viewport the visible
      // part ends at 700, so a card from 650 to 770 is moved to just below the top edge.
      if (y < bar->value() || y + heightOf(i) > bar->value() + scroll_->viewport()->height())
        bar->setValue(y - kInset);
      // If the value did not change, no scroll call has laid out the cards, so it is done here
      // before the lookup.
      layCards();
      return cardFor(templateId);
    }
  }
  return nullptr;
}

// --- TemplatesPageRoute

TemplatesPageRoute::TemplatesPageRoute(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("templatesPageRoute"));
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  // The icons and the title font are left unset in this constructor; they depend on the theme,
  // which is looked up on polish.
  LayoutScope::installProbing(this);
  QVBoxLayout* column = bareColumn(this);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("templatesBar"));
  bar->setFixedHeight(kBarHeight);
  QHBoxLayout* row = bareRow(bar);
  row->setContentsMargins(4, 0, 16, 0);
  back_ = headerIconButton(QStringLiteral("Back"), bar);
  connect(back_, &QToolButton::clicked, this, &TemplatesPageRoute::goBack);
  title_ = new QLabel(QStringLiteral("Templates"), bar);
  title_->setTextFormat(Qt::PlainText);
  import_ = headerIconButton(QStringLiteral("Import template file"), bar);
  new_ = filledButton(QStringLiteral("New template"));
  // The button is created without a parent, so the bar takes ownership here.
  new_->setParent(bar);
  new_->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  row->addWidget(back_);
  row->addSpacing(4);
  row->addWidget(title_, 1);
  row->addWidget(import_);
  row->addSpacing(tokens::kSpaceMd);
  row->addWidget(new_);
  column->addWidget(bar);

  page_ = new TemplatesPage(this);
  column->addWidget(page_, 1);

  connect(import_, &QToolButton::clicked, this, [this] {
    if (AppState* app = AppScope::maybeOf(this)) {
      [[maybe_unused]] auto importing = importTemplateFile(this, *app);
    }
  });
  connect(new_, &QPushButton::clicked, this,
          [this] { [[maybe_unused]] auto creating = showNewTemplateDialog(this); });
}

bool TemplatesPageRoute::event(QEvent* event) {
  // A claimed event ends here and reaches neither the polish step nor the base class.
  if (claimBackKey(event)) return true;
  // Polish can come more than once; the check on themes_ keeps the connection single.
  if (event->type() == QEvent::Polish && !themes_) {
    themes_ = Scope<ThemeScope>::lookUp(this, true);
    connect(themes_, &ThemeScope::changed, this, &TemplatesPageRoute::restyle);
    restyle();
  }
  return QWidget::event(event);
}

void TemplatesPageRoute::restyle() {
  if (!themes_) return;
  const Theme& t = themes_->theme();
  const QColor ink = t.color(t.colors.onSurface);
  back_->setIcon(glyphIcon(Glyph::arrowBack, ink, tokens::kIconXl));
  import_->setIcon(
      glyphIcon(Glyph::fileUploadOutlined, t.color(t.colors.onSurfaceVariant), tokens::kIconXl));
  new_->setIcon(glyphIcon(Glyph::plus, t.color(t.colors.onPrimary), tokens::kIconMd));
  title_->setFont(t.font(t.text.titleLarge));
}

QAbstractButton* TemplatesPageRoute::backButton() const { return back_; }

void TemplatesPageRoute::goBack() {
  // Outside a navigator there is nothing to pop and the call does nothing.
  if (PageNavigator* navigator = PageNavigator::maybeOf(this)) navigator->popPage(this);
}

void TemplatesPageRoute::keyPressEvent(QKeyEvent* event) {
  if (isBackKey(event)) {
    goBack();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TemplatesPageRoute::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::BackButton) {
    goBack();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

QWidget* templatesPageRoute() { return new TemplatesPageRoute; }

void openTemplatesPage(QWidget* context) {
  PageNavigator& navigator = PageNavigator::of(context);
  QWidget* page = templatesPageRoute();
  navigator.push(page);
  // The page handles the back key in its own key handler, so it takes the focus once the navigator
  // has it.
  page->setFocus();
}

}  // namespace lumenfold
