/*
 * Times the templates page while it scrolls through a long list and sets each frame against the
 * same cards drawn by plain painter calls. ManyTemplates fills an application root with templates
 * and opens the page in it. The benchmark then moves the scroll bar, renders the viewport into an
 * image, and takes the layouts of the cards now in view into BareTemplateCards, which paints them
 * again without widgets. Both times go to the side-by-side report, so the page has to be open and
 * scrolled before the bare cards are gathered.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <memory>

#include "app/planner_app.h"
#include "models/tag.h"
#include "models/template.h"
#include "pages/templates/template_card.h"
#include "pages/templates/templates_page.h"
#include "side_by_side.h"
#include "state/app_state/app_state.h"
#include "state/services/template_service.h"
#include "widgets/kit/theme.h"

using namespace lumenfold;

namespace {

constexpr QSize kWindow(1280, 900);

// Many templates in the production root: every fifth with a label and a
// location, every tenth without its counts.
struct ManyTemplates {
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  std::unique_ptr<PlannerApp> root = std::make_unique<PlannerApp>();
  TemplatesPageRoute* route = nullptr;

  // The remainders of i vary the cards: minutes run from 15 to 90 in steps of 15, so i = 7 gives
  // 15 + 1 * 15 = 30. With 1000 templates, 200 carry the label and location and 100 hide their
  // counts.
  explicit ManyTemplates(int templates) {
    root->resize(kWindow);
    AppState& app = root->appState();
    const auto label = app.createTag(TagKind::Label, QStringLiteral("health"));
    for (int i = 0; i < templates; ++i) {
      NewTemplateOptions options{.estimatedMinutes = 15 + i % 6 * 15,
                                 .name = QStringLiteral("Template number %1 for the week").arg(i),
                                 .showStats = i % 10 != 0};
      if (i % 5 == 0) {
        options.labelIds = {label->id};
        options.location = QStringLiteral("Home office");
      }
      app.addTemplate(options);
    }
  }

  // Events are processed before returning, so showing and first layout are part of the time the
  // caller measures around this call.
  TemplatesPage* open() {
    auto* screen = new QWidget;
    route = new TemplatesPageRoute(screen);
    route->setGeometry(QRect(QPoint(), kWindow));
    root->setScreen(screen);
    root->show();
    QApplication::processEvents();
    return route->page();
  }
};

// The yardstick: each visible card's layers, card, texts, menu dots,
// switch and chips by bare QPainter calls at the card's own positions.
struct BareTemplateCards {
  struct Card {
    QPoint at;
    TemplateCard::Layout layout;
  };
  std::vector<Card> cards;

  // Live cards outside the viewport are left out, because the yardstick should draw what the page
  // shows and no more.
  explicit BareTemplateCards(TemplatesPage* page) {
    const QRect view = page->scrollArea()->viewport()->rect();
    for (TemplateCard* card : page->liveCards())
      if (card->geometry().intersects(view)) cards.push_back({card->pos(), card->layoutNow()});
  }

  void paint(QImage& image, const Theme& t) const {
    QPainter p(&image);
    p.fillRect(image.rect(), t.color(t.colors.surface));
    p.setRenderHint(QPainter::Antialiasing);
    const QColor muted = t.color(t.colors.onSurfaceVariant);
    for (const Card& card : cards) {
      const TemplateCard::Layout& l = card.layout;
      p.save();
      p.translate(card.at);
      // The layers come before the card's own rectangle, which is painted over them where they
      // overlap.
      for (const auto& placed : l.layers) {
        p.setPen(placed.layer.border);
        p.setBrush(placed.layer.fill);
        p.drawRoundedRect(placed.box, 10, 10);
        p.setFont(l.labelFont);
        p.setPen(muted);
        p.drawText(placed.box.adjusted(10, 3, -10, -3), Qt::AlignLeft | Qt::AlignVCenter,
                   placed.shown);
      }
      p.setPen(Qt::NoPen);
      p.setBrush(l.fill);
      p.drawRoundedRect(l.card, 12, 12);
      p.setFont(l.nameFont);
      p.setPen(l.ink);
      p.drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, l.nameShown);
      p.setFont(l.statsFont);
      p.setPen(muted);
      p.drawText(l.stats, Qt::AlignLeft | Qt::AlignVCenter, l.statsText);
      p.setBrush(muted);
      p.setPen(Qt::NoPen);
      // Three dots at 5 pixels above, on and below the menu's centre, each with a radius of 1.8.
      for (int dot = -1; dot <= 1; ++dot)
        p.drawEllipse(l.menu.center() + QPointF(0, dot * 5), 1.8, 1.8);
      p.setFont(l.smallFont);
      p.setPen(muted);
      p.drawText(l.summary, Qt::AlignLeft | Qt::AlignVCenter, l.summaryShown);
      p.setFont(l.labelFont);
      p.drawText(l.autocomplete, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Autocomplete"));
      p.setPen(Qt::NoPen);
      p.setBrush(t.color(t.colors.primary));
      p.drawRoundedRect(l.toggle.adjusted(1, 1, -1, -1), 11, 11);
      p.setBrush(t.color(t.colors.onPrimary));
      p.drawEllipse(QPointF(l.toggle.right() - 12, l.toggle.center().y()), 8, 8);
      for (const LabelChips::Chip& chip : l.chips.chips()) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.color(t.colors.secondaryContainer));
        p.drawRoundedRect(chip.box.translated(l.chipsAt), 6, 6);
        p.setPen(muted);
        p.drawText(chip.box.translated(l.chipsAt), Qt::AlignCenter, chip.text);
      }
      p.restore();
    }
  }
};

// Opens the page, then scrolls down by whole screens, painting the list
// after each step; taken in turns with the bare frame of the cards seen.
void BM_TemplatesScrollByScreens(benchmark::State& state) {
  ManyTemplates templates(int(state.range(0)));
  TemplatesPage* page = nullptr;
  // Opening is timed once, outside the loop, and reported as its own counter, so it does not weigh
  // on the frame times.
  const double opened = bench::millisecondsOf([&] { page = templates.open(); });
  QWidget* viewport = page->scrollArea()->viewport();
  QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  QImage bare(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  const Theme& theme = ThemeScope::of(page);
  QScrollBar* bar = page->scrollArea()->verticalScrollBar();
  bench::SideBySide turns;
  int most = 0;
  for (auto _ : state) {
    const double frame = bench::millisecondsOf([&] {
      // Past the end the list starts again from the top. With a page step of 800 and a maximum of
      // 2000 the values run 800, 1600, 2000, 0, since setValue clamps to the range.
      bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
      viewport->render(&image, QPoint(), QRegion(),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
    });
    // Gathered after the scroll, so it holds this frame's cards, and outside both timings, so
    // copying layouts costs neither side.
    const BareTemplateCards shapes(page);
    const double yardstick = bench::millisecondsOf([&] { shapes.paint(bare, theme); });
    turns.add(frame, yardstick);
    most = std::max(most, int(page->liveCards().size()));
    // Manual time is given in seconds, hence the division of milliseconds by 1000; the yardstick
    // stays out of the benchmark's own time.
    state.SetIterationTime(frame / 1000);
    // No event loop runs between iterations, so objects given to deleteLater would pile up unless
    // their events are sent here, after the timing.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.counters["open_ms"] = opened;
  state.counters["cards_at_most"] = most;
  turns.report(state, "frame_ms", "bare_ms", 3);
}
// Two sizes a decade apart: the frame must not grow with the list.
BENCHMARK(BM_TemplatesScrollByScreens)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

}  // namespace
