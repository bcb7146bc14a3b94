#pragma once

#include <QColor>
#include <QPolygonF>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <optional>
#include <vector>

#include "util/date_time.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

class Event;

// What decides a tile's badge, handles and tooltips.
struct TileTraits {
  bool compact = false;
  bool touch = false;
  bool hard = false;
  bool ghosted = false;
  bool passedThrough = false;
  bool synced = false;
  bool editable = true;
  bool shared = false;
  bool ghostToggle = false;
};

enum class TileBadge { none, viewOnlyLock, lockToggle, provider };

inline constexpr double kTileGripWidth = 12;
inline constexpr double kTileBadgeSize = 14;
inline constexpr double kTileBadgeMargin = tokens::kSpace2xs;

TileBadge tileBadge(const TileTraits& t);
bool tileHasGrip(const TileTraits& t);
// The badge's tooltip; a provider badge without ghost toggling shows the
// provider's own.
QString tileBadgeTooltip(const TileTraits& t, const QString& provider);

// Where a tile's handles, badge and shared-event icon lie, in content
// coordinates; a part the tile does not have stays empty. `fullHeight` is
// the pixels of the whole duration (the tile itself may be cut at the end
// of its window).
struct TileParts {
  std::optional<QRectF> grip;
  std::optional<QRectF> topEdge;
  std::optional<QRectF> bottomEdge;
  std::optional<QRectF> chainCorner;
  std::optional<QRectF> badge;
  std::optional<QRectF> sharedIcon;
};
TileParts tileParts(const TileTraits& t, const QRectF& tile, double fullHeight);

// The now line's window minute, seconds included.
double nowLineMinute(DateTime now, int dayStartMinutes);
// "⤷ name → end".
QString spillLabel(const Event& e);
// The drag feedback's text: the name, the events dragged along, and the
// time the drop would give.
QString eventDragLabel(const QString& name, int extra, const std::optional<QString>& time);

// A built tile's look: colours, laid-out text and decorations, rebuilt
// when its cache key changes.
struct TileLook {
  TileTraits traits;
  TileBadge badge = TileBadge::none;
  QString provider;
  bool grip = false;
  QColor fill;
  QColor text;
  QColor border;
  double borderWidth = 1;
  double padLeft = 6.5;
  double padRight = 6;
  std::vector<QStaticText> name;
  QStaticText time;
  std::vector<QStaticText> notes;
  LabelChips chips;
  PathStripe stripe;
  std::optional<QColor> unfoldInk;
  double nameLine = 16;
  double smallLine = 14;
  // The grip, bottom strip and corner as flattened outlines relative to the
  // tile's top left, kept for the tile size they were made for.
  struct Strips {
    QSizeF size;
    QPolygonF grip;
    QPolygonF bottom;
    QPolygonF corner;
  };
  mutable Strips strips;
  // Everything above that reaches the pixels, so an unchanged tile keeps
  // its column's image.
  size_t hash = 0;
};

}  // namespace lumenfold
