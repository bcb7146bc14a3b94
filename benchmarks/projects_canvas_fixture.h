/*
 * Builds a projects page with a large goal graph and paints its canvas in turns with a plain
 * QPainter drawing of the same view. BusyProjects fills the stores before it creates and shows the
 * page, and CanvasFrames then sets the view and holds references into that page. For each frame a
 * fresh BareFrame gathers the visible cards and curves from the current pan and zoom, so a
 * benchmark moves the view first and calls paintBoth afterwards.
 */
#pragma once

// The busy canvas the projects benchmarks paint, and the bare QPainter frame
// they are measured against.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/planner_app.h"
#include "models/canvas.h"
#include "models/goal.h"
#include "pages/projects/canvas_scene.h"
#include "pages/projects/projects_page.h"
#include "side_by_side.h"
#include "state/app_state/app_state.h"
#include "util/date_time.h"
#include "widgets/goals/goal_card_metrics.h"
#include "widgets/goals/goal_card_painter.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/theme.h"

namespace lumenfold::bench {

constexpr int kGoals = 2000;
constexpr int kEdges = 3000;
constexpr int kColumns = 50;
constexpr QSize kWindow(1280, 800);

// One project of 2,000 goals in a grid joined by 3,000 dependencies: each
// goal depends on the one above it, and every other one also on the one
// above and to the left.
struct BusyProjects {
  // Declared before the app so that the fixed time is in place when the app is built and outlasts
  // it.
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  std::unique_ptr<PlannerApp> root = std::make_unique<PlannerApp>();
  ProjectsPage* page = nullptr;
  int edges = 0;

  BusyProjects() {
    root->resize(kWindow);
    AppState& app = root->appState();
    app.canvasStore().add(std::make_shared<Canvas>(
        Canvas::Args{.id = QStringLiteral("P"), .name = QStringLiteral("Project")}));
    // The loop makes 1,950 edges to the goal above and 936 diagonal ones, 2,886 in all. The loop
    // after it adds the missing 114, from goals 100 to 439 in steps of three.
    for (int i = 0; i < kGoals; ++i) {
      QStringList prerequisites;
      if (i >= kColumns && edges < kEdges) {
        prerequisites << QStringLiteral("g%1").arg(i - kColumns);
        ++edges;
      }
      // Column 0 has no neighbour to the left; without that test its diagonal would wrap round to
      // the last column two rows up.
      if (i >= kColumns && i % kColumns > 0 && edges < kEdges && i % 2 == 0) {
        prerequisites << QStringLiteral("g%1").arg(i - kColumns - 1);
        ++edges;
      }
      // Goal 57 stands in column 7 of row 1, at (2100, 240).
      app.goalStore().add(std::make_shared<Goal>(Goal::Args{
          .id = QStringLiteral("g%1").arg(i),
          .canvasId = QStringLiteral("P"),
          .name = QStringLiteral("Goal number %1 of the project").arg(i + 1),
          .x = double(i % kColumns) * 300,
          .y = double(i / kColumns) * 240,
          .description = QStringLiteral("What this goal is for, in a sentence or two that runs "
                                        "over a few lines of the card."),
          .dependencyIds = prerequisites}));
    }
    // The rest of the edges go two rows up, so that there are 3,000.
    for (int i = 2 * kColumns; i < kGoals && edges < kEdges; i += 3) {
      app.goalById(QStringLiteral("g%1").arg(i))->dependencyIds
          << QStringLiteral("g%1").arg(i - 2 * kColumns);
      ++edges;
    }
    auto* screen = new QWidget;
    page = new ProjectsPage(screen);
    page->setGeometry(QRect(QPoint(), kWindow));
    root->setScreen(screen);
    root->show();
    // Lets the events posted by showing the window run before the scene's size is used.
    QApplication::processEvents();
  }
  CanvasScene& scene() { return *page->scene(); }
  ProjectsPageState& state() { return *page->state(); }
};

// The yardstick: the same grid dots, cards, texts and curves in view, each
// by bare QPainter calls with the text laid out as drawn.
struct BareFrame {
  struct Card {
    QRectF box;
    QString name;
    QString description;
  };
  struct Curve {
    QPointF a, b;
  };
  std::vector<Card> cards;
  std::vector<Curve> curves;
  QPointF pan;
  double zoom = 1;

  BareFrame(AppState& app, ProjectsPageState& s, QSizeF area) : pan(s.pan), zoom(s.zoom) {
    // The visible area in canvas units, widened by the cull margin on each side while still in
    // view pixels.
    const QRectF shown(s.localToCanvas(QPointF(-kCullMargin, -kCullMargin)),
                       s.localToCanvas(QPointF(area.width(), area.height()) +
                                       QPointF(kCullMargin, kCullMargin)));
    for (const std::shared_ptr<Goal>& goal : app.goals()) {
      const double h = goalCardHeightFor(app, goal);
      const QPointF at = s.posOf(*goal);
      if (s.cardVisibleNow(*goal, h))
        cards.push_back({QRectF(at, QSizeF(kGoalCardWidth, h)), goal->name, goal->description});
      for (const QString& id : goal->dependencyIds) {
        // A curve runs from the top edge of the prerequisite to the bottom edge of the goal that
        // depends on it.
        const QPointF from = s.posOf(*app.goalById(id));
        const Curve c{from + QPointF(114, 0), at + QPointF(114, h)};
        // The end points of a vertical edge span a rectangle of no width, which would intersect
        // nothing until it is widened. The 200 units also cover the bend, whose control points
        // reach at most 160 beyond the ends.
        if (QRectF(c.a, c.b).normalized().adjusted(-200, -200, 200, 200).intersects(shown))
          curves.push_back(c);
      }
    }
  }

  void paint(QImage& image, const Theme& t, const GoalCardIcons& icons) const {
    QPainter p(&image);
    p.fillRect(image.rect(), t.color(t.colors.surfaceContainerLowest));
    p.setRenderHint(QPainter::Antialiasing);
    const double step = 48 * zoom;
    QPen dot(withAlpha(neutralOutlineVariant(t), 0.5), 2 * std::clamp(1.1 * zoom, 0.6, 1.8));
    dot.setCapStyle(Qt::RoundCap);
    p.setPen(dot);
    std::vector<QPointF> dots;
    // fmod keeps the sign of the pan, so taking off one more step starts the dots before the edge
    // either way. At zoom 0.5 the step is 24, and a pan of -300 gives -12, then -36.
    for (double y = std::fmod(pan.y(), step) - step; y < image.height(); y += step)
      for (double x = std::fmod(pan.x(), step) - step; x < image.width(); x += step)
        dots.emplace_back(x, y);
    p.drawPoints(dots.data(), int(dots.size()));
    // The dots above are placed in image pixels; from here on coordinates are canvas units.
    // Translating before scaling gives canvas times zoom plus pan, so (1500, 1200) at half size
    // lands on (350, 300).
    p.translate(pan);
    p.scale(zoom, zoom);
    QPen edge(neutralOutline(t), 2);
    edge.setCapStyle(Qt::RoundCap);
    for (const Curve& c : curves) {
      // The bend lies between about 27 and 160 units. Goals one row apart differ by 240 plus the
      // card's height, which is capped to 240 and gives 160.
      const double k = std::clamp(std::abs(c.b.y() - c.a.y()), 40.0, 240.0) / 1.5;
      QPainterPath path(c.a);
      path.cubicTo(c.a - QPointF(0, k), c.b + QPointF(0, k), c.b);
      // Set again for each curve because the arrowhead below leaves no pen and a filled brush,
      // which would fill the next open path.
      p.setPen(edge);
      p.setBrush(Qt::NoBrush);
      p.drawPath(path);
      p.setPen(Qt::NoPen);
      p.setBrush(neutralOutline(t));
      p.drawPolygon(QPolygonF({c.b, c.b + QPointF(6.5, 11), c.b + QPointF(-6.5, 11)}));
    }
    const QFont name = t.font(t.text.bodyMedium);
    const QFont small = t.font(TextStyle{10.5, 12.6, 400, 0.4});
    // Cards come after the curves so that they cover the lines passing behind them.
    for (const Card& card : cards) {
      p.setPen(QPen(neutralOutlineVariant(t), 1));
      p.setBrush(t.color(t.colors.surfaceContainerHigh));
      // Half a unit inwards keeps the one-unit border inside the card's box.
      p.drawRoundedRect(card.box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
      p.drawPixmap(QRectF(card.box.topLeft() + QPointF(8, 30), QSizeF(18, 18)), icons.unchecked,
                   icons.unchecked.rect());
      p.setFont(name);
      p.setPen(t.color(t.colors.onSurface));
      p.drawText(card.box.adjusted(30, 19, -4, -70), Qt::AlignLeft | Qt::TextWordWrap, card.name);
      p.setFont(small);
      p.setPen(t.color(t.colors.onSurfaceVariant));
      p.drawText(card.box.adjusted(4, 76, -4, -22), Qt::AlignLeft | Qt::TextWordWrap,
                 card.description);
      p.drawPixmap(QRectF(card.box.topLeft() + QPointF(187, 105), QSizeF(14, 14)), icons.pencil,
                   icons.pencil.rect());
      p.drawPixmap(QRectF(card.box.topLeft() + QPointF(207, 105), QSizeF(14, 14)), icons.focusOff,
                   icons.focusOff.rect());
    }
  }
};

// The busy canvas seen at half size from (-400, -300), and the two images
// its frames and the bare ones are painted into.
struct CanvasFrames {
  // The members below are initialised from this one, so it has to stay first.
  BusyProjects projects;
  CanvasScene& scene = projects.scene();
  ProjectsPageState& s = projects.state();
  const Theme& theme = ThemeScope::of(&scene);
  const GoalCardIcons icons = GoalCardIcons::forTheme(theme);
  QImage frame{scene.size(), QImage::Format_ARGB32_Premultiplied};
  QImage bare{scene.size(), QImage::Format_ARGB32_Premultiplied};
  SideBySide turns;

  CanvasFrames() {
    s.zoom = 0.5;
    s.pan = QPointF(-400, -300);
    // The first frame lays the cards in view out; later ones reuse them.
    scene.render(&frame);
  }
  // One frame of each, as things stand; answers the scene's time in ms.
  double paintBoth(double* cardsInView = nullptr) {
    // Gathered outside both timings, so the yardstick counts painting alone and not the search for
    // what is in view.
    const BareFrame shapes(projects.root->appState(), s, QSizeF(scene.size()));
    if (cardsInView) *cardsInView = double(shapes.cards.size());
    const double painted = millisecondsOf([&] { scene.render(&frame); });
    const double yardstick = millisecondsOf([&] { shapes.paint(bare, theme, icons); });
    turns.add(painted, yardstick);
    return painted;
  }
};

}  // namespace lumenfold::bench
