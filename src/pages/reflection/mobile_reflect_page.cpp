/*
 * Shows one of two day panels at a time under a pair of switch buttons. A click goes through
 * setShowsAnalytics, which stores the choice and calls showSegments; that method sets both the
 * visible panel and the look of the buttons from analytics_, so the two cannot drift apart. The
 * panels come from ReflectDayPanels, which is created first because the constructor puts them into
 * the stack.
 */
#include "pages/reflection/mobile_reflect_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/reflection/analytics_panel.h"
#include "pages/reflection/journal_panel.h"
#include "pages/reflection/reflection_page.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

MobileReflectPage::MobileReflectPage(QWidget* parent)
    : QWidget(parent), panels_(new ReflectDayPanels(this)) {
  setObjectName(QStringLiteral("mobileReflectPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* switchRow = new QWidget(this);
  switchRow->setObjectName(QStringLiteral("reflectSwitch"));
  auto* row = new QHBoxLayout(switchRow);
  row->setContentsMargins(tokens::kSpaceLg, tokens::kSpaceSm, tokens::kSpaceLg, tokens::kSpaceSm);
  row->setSpacing(0);
  journalSegment_ = choiceSegment(QStringLiteral("Journal"), QString(), switchRow);
  analyticsSegment_ = choiceSegment(QStringLiteral("Analytics"), QString(), switchRow);
  row->addWidget(journalSegment_);
  row->addWidget(analyticsSegment_);
  row->addStretch(1);
  connect(journalSegment_, &QToolButton::clicked, this, [this] { setShowsAnalytics(false); });
  connect(analyticsSegment_, &QToolButton::clicked, this, [this] { setShowsAnalytics(true); });
  column->addWidget(switchRow);

  auto* stackHost = new QWidget(this);
  stack_ = new QStackedLayout(stackHost);
  // The order fixes the indexes that showSegments uses: 0 for the journal, 1 for the analytics.
  stack_->addWidget(panels_->journal());
  stack_->addWidget(panels_->analytics());
  column->addWidget(stackHost, 1);
  // Comes last because it needs the stack and both segments.
  showSegments();
}

MobileReflectPage::~MobileReflectPage() = default;

bool MobileReflectPage::event(QEvent* e) {
  // The segments take the colours of the row they sit in, which hears of a
  // new palette only after this page does.
  if (e->type() == QEvent::Polish) showSegments();
  // The queued call runs from the event loop, once this palette change has been handled; it is
  // dropped if the page is destroyed first.
  if (e->type() == QEvent::PaletteChange)
    QMetaObject::invokeMethod(this, &MobileReflectPage::showSegments, Qt::QueuedConnection);
  return QWidget::event(e);
}

void MobileReflectPage::setShowsAnalytics(bool analytics) {
  analytics_ = analytics;
  showSegments();
}

void MobileReflectPage::showSegments() {
  stack_->setCurrentIndex(analytics_ ? 1 : 0);
  // The qualifier is required: inside the class the plain name finds this method and hides the
  // free function.
  lumenfold::showSegments(
      {{journalSegment_, Glyph::menuBook}, {analyticsSegment_, Glyph::donutLarge}},
      analytics_ ? analyticsSegment_ : journalSegment_);
}

}  // namespace lumenfold
