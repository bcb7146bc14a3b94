#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <limits>
#include <optional>
#include <vector>

class QPainter;

namespace lumenfold {

class AppState;
class Chapter;
class Goal;
struct Theme;

// How every view shows tags and goal colours. The helpers read the model
// without following it: callers rebuild what they keep when the model
// changes. They take the model and the theme rather than a widget, so a
// painted view can call them during paint without walking its ancestors.

// --- Colours

// The first colour of the stripe the path ids (and the goal's project)
// would draw, or none.
std::optional<QColor> firstPathColor(AppState& state, const QStringList& pathIds,
                                     const std::optional<QString>& goalId = std::nullopt);
bool hasVisiblePath(AppState& state, const QStringList& pathIds,
                    const std::optional<QString>& goalId = std::nullopt);

struct ModeTintOptions {
  double alpha = 0.22;
  // The theme's surface when none.
  std::optional<QColor> base;
};
// The mode's colour at `alpha` laid over the base; none without a live,
// coloured mode tag, and the caller keeps its plain background.
std::optional<QColor> modeTint(AppState& state, const Theme& theme,
                               const std::optional<QString>& modeId,
                               const ModeTintOptions& options = {});
std::optional<QColor> modeColor(AppState& state, const std::optional<QString>& modeId);

// A coloured path tag of the goal, else the goal's own path, else its
// project's colour; none when none of them has one.
std::optional<QColor> goalColor(AppState& state, const Goal& goal);

struct BandColors {
  QColor background;
  QColor foreground;
};
BandColors chapterBandColors(AppState& state, const Theme& theme, const Chapter& chapter);

// Near-black on light backgrounds, else the fallback.
QColor readableOn(const QColor& background, const QColor& fallback);

// Greys that stay the same under every accent colour.
QColor neutralOutline(const Theme& theme);
QColor neutralOutlineVariant(const Theme& theme);
QColor habitGreen(const Theme& theme);
QColor habitAmber(const Theme& theme);

// --- Painted helpers. Each is laid out once (text measured when it is
// built) and painted any number of times; an empty one takes no room.

// The radii a stripe is clipped to; radii too large for the stripe shrink
// together until they fit.
struct CornerRadii {
  double topLeft = 0;
  double topRight = 0;
  double bottomRight = 0;
  double bottomLeft = 0;
  static CornerRadii left(double r) { return {r, 0, 0, r}; }
  static CornerRadii all(double r) { return {r, r, r, r}; }
  bool operator==(const CornerRadii&) const = default;
};

// `color` with its alpha replaced by `alpha`, laid source-over onto `base`.
QColor composite(QColor color, double alpha, const QColor& base);

// A rectangle with each corner rounded by its own radius (square at 0).
QPainterPath roundedRect(const QRectF& r, CornerRadii c);

// A vertical stripe of equal colour bands, top to bottom, as tall as the
// place it is painted in.
class PathStripe {
 public:
  PathStripe() = default;
  PathStripe(std::vector<QColor> colors, double width, std::optional<CornerRadii> radius);

  bool isEmpty() const { return colors_.empty(); }
  double width() const { return isEmpty() ? 0 : width_; }
  const std::vector<QColor>& colors() const { return colors_; }
  void paint(QPainter& p, QPointF topLeft, double height) const;

 private:
  const std::vector<QPainterPath>& clippedBands(double height) const;

  std::vector<QColor> colors_;
  double width_ = 0;
  std::optional<CornerRadii> radius_;
  // The rounded bands of the last height painted, relative to the top left.
  mutable double bandsHeight_ = -1;
  mutable std::vector<QPainterPath> bands_;
};

struct PathStripeOptions {
  std::optional<QString> goalId;
  std::optional<CornerRadii> radius;
  double width = 7;
};
PathStripe pathStripe(AppState& state, const QStringList& pathIds,
                      const PathStripeOptions& options = {});

// Label chips wrapped into lines no wider than a width.
class LabelChips {
 public:
  struct Chip {
    QString text;
    // Relative to the top left of the wrap.
    QRectF box;
    QStaticText line;
  };

  LabelChips() = default;
  LabelChips(const Theme& theme, const QStringList& texts, double fontSize, double maxWidth);

  bool isEmpty() const { return chips_.empty(); }
  QSizeF size() const { return size_; }
  const std::vector<Chip>& chips() const { return chips_; }
  void paint(QPainter& p, QPointF topLeft) const;

 private:
  std::vector<Chip> chips_;
  QSizeF size_{0, 0};
  QFont font_;
  QColor ink_;
  QColor fill_;
  double textTop_ = 0;
};

struct LabelChipsOptions {
  double fontSize = 10;
  double maxWidth = std::numeric_limits<double>::infinity();
};
// One chip per distinct live label, in order of first mention, its count
// after the name when it is given more than once.
LabelChips labelChips(AppState& state, const Theme& theme, const QStringList& labelIds,
                      const LabelChipsOptions& options = {});

// A goal's colour dot and name on one small rounded chip.
class GoalChip {
 public:
  GoalChip() = default;
  GoalChip(const Theme& theme, const QString& name, std::optional<QColor> color);

  bool isEmpty() const { return size_.isEmpty(); }
  QSizeF size() const { return size_; }
  // The name as shown, cut to fit.
  const QString& text() const { return text_; }
  const std::optional<QColor>& dotColor() const { return color_; }
  void paint(QPainter& p, QPointF topLeft) const;

 private:
  QString text_;
  QStaticText line_;
  std::optional<QColor> color_;
  QSizeF size_{0, 0};
  QFont font_;
  QColor ink_;
  QColor fill_;
  QColor dotOutline_;
  double textTop_ = 0;
};

GoalChip goalChip(AppState& state, const Theme& theme, const std::optional<QString>& goalId);

}  // namespace lumenfold
