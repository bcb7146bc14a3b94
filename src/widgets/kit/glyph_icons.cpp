#include "widgets/kit/glyph_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "widgets/kit/glyph_painting.h"

namespace lumenfold {
// Named apart: the build joins several sources into one unit.
namespace glyph_data {
namespace {

// Glyphs are data: each is a list of layers on a 24-unit square, painted
// in order with the glyph pen. A layer's outline is written in a small path
// language, all coordinates absolute:
//   M x y            move          L x y [x y …]   line(s)
//   C x1 y1 x2 y2 x y cubic        Q x1 y1 x y     quadratic
//   O x y w h a      move to the angle a of the ellipse in the box
//   A x y w h a s    arc of that ellipse from a through s degrees
//   E cx cy rx ry    ellipse       R x y w h r     rounded box
//   B x y w h        box           P x y           a dot
//   Z                close
// Layers stay apart as the pen drew them: where two strokes overlap, their
// edges blend twice, which one merged outline would not.

// How a layer meets the pixels.
enum class GlyphInk {
  line,         // stroked
  solid,        // filled in the pen's colour
  lineOnSolid,  // filled and stroked at once
  block,        // its box filled as a rectangle, with the edges a rectangle fill gives
};

// A shape taken out of a layer, or the part of the layer kept inside it.
struct GlyphCut {
  const char* path;
  // Above zero: the cut is the outline drawn as a round line this wide.
  double lineWidth = 0;
  // With a line width: the shape goes too, leaving a margin around it.
  bool withShape = false;
  bool keep = false;
};

struct GlyphLayer {
  const char* path;
  GlyphInk ink = GlyphInk::line;
  // The stroke's width in grid units; zero keeps the glyph pen's. Heavier
  // strokes are for glyphs mostly shown a few pixels small.
  double width = 0;
  bool flatEnds = false;
  std::vector<double> dashes = {};
  std::vector<GlyphCut> cuts = {};
};

enum class GlyphFlip { none, horizontal, vertical };

struct GlyphDrawing {
  Glyph glyph;
  std::vector<GlyphLayer> layers;
  GlyphFlip flip = GlyphFlip::none;
};

using Layers = std::vector<GlyphLayer>;

Layers operator+(Layers a, const Layers& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

GlyphLayer solid(const char* path, std::vector<GlyphCut> cuts = {}) {
  return GlyphLayer{.path = path, .ink = GlyphInk::solid, .cuts = std::move(cuts)};
}
GlyphLayer block(const char* path) { return GlyphLayer{.path = path, .ink = GlyphInk::block}; }
GlyphLayer lineOnSolid(const char* path) {
  return GlyphLayer{.path = path, .ink = GlyphInk::lineOnSolid};
}

// Shared parts.
const Layers kCalendar{
    {"R 4 5.5 16 14.5 2"}, {"M 4 10 L 20 10"}, {"M 8 3.5 L 8 7"}, {"M 16 3.5 L 16 7"}};
const Layers kArchiveBox{{"R 3.5 4 17 4.5 1"}, {"M 5 8.5 L 5 20 L 19 20 L 19 8.5"}};
// A head and shoulders.
const char* const kPersonLarge = "E 10 8 3.5 3.5 M 3 21 L 3 17.15 A 3 14 14 6.3 180 -180 L 17 21 Z";
const char* const kPersonFront = "E 9 8 3.2 3.2 M 3 21 L 3 16.6 A 3 13 12 7.2 180 -180 L 15 21 Z";
const char* const kPersonBack =
    "E 16.5 8.5 2.6 2.6 M 14.5 20.5 L 14.5 16.65 A 14.5 13.5 7 6.3 180 -180 L 21.5 20.5 Z";
// The two rounded halves of a chain link, their open ends apart by the
// middle: wide for a broken link, narrow for a joined one.
const Layers kChainApart{{"M 9.5 7.5 L 7 7.5"},
                         {"O 2.5 7.5 9 9 90 A 2.5 7.5 9 9 90 180"},
                         {"M 7 16.5 L 9.5 16.5"},
                         {"M 14.5 7.5 L 17 7.5"},
                         {"O 12.5 7.5 9 9 -90 A 12.5 7.5 9 9 -90 180"},
                         {"M 17 16.5 L 14.5 16.5"}};
const Layers kChainJoined{{"M 10.5 7.5 L 7 7.5"},
                          {"O 2.5 7.5 9 9 90 A 2.5 7.5 9 9 90 180"},
                          {"M 7 16.5 L 10.5 16.5"},
                          {"M 13.5 7.5 L 17 7.5"},
                          {"O 12.5 7.5 9 9 -90 A 12.5 7.5 9 9 -90 180"},
                          {"M 17 16.5 L 13.5 16.5"}};
const Layers kHourglass{{"M 6 3.5 L 18 3.5"},
                        {"M 6 20.5 L 18 20.5"},
                        {"M 7.5 3.5 L 7.5 7 L 12 12 L 7.5 17 L 7.5 20.5 "
                         "M 16.5 3.5 L 16.5 7 L 12 12 L 16.5 17 L 16.5 20.5"}};
const char* const kPencilCorner = "M 14 21 L 14 18.6 L 19.4 13.2 L 21.8 15.6 L 16.4 21 Z";
const char* const kBell =
    "M 5 17.5 L 19 17.5 L 17.5 15.5 L 17.5 10.5 C 17.5 7 15 4.5 12 4.5 "
    "C 9 4.5 6.5 7 6.5 10.5 L 6.5 15.5 Z";
const Layers kBellLayers{
    {kBell}, {"M 12 2.8 L 12 4.5"}, {"O 10 18.5 4 3 180 A 10 18.5 4 3 180 180"}};
const char* const kCloud =
    "M 7 18.5 A 2.5 10.5 8 8 270 -180 A 6.5 5 10 10 160 -150 A 13 9.5 9 9 90 -180 Z";
const char* const kBookLeft = "M 12 7 L 8 5.5 L 3 5.5 L 3 18 L 8 18 L 12 19.5 Z";
const char* const kBookRight = "M 12 7 L 16 5.5 L 21 5.5 L 21 18 L 16 18 L 12 19.5 Z";
const Layers kFocusCorners{{"M 4 9 L 4 4 L 9 4"},
                           {"M 20 9 L 20 4 L 15 4"},
                           {"M 20 15 L 20 20 L 15 20"},
                           {"M 4 15 L 4 20 L 9 20"}};
const char* const kTray = "R 4 4 16 16 2";
const char* const kTrayFloor = "M 4 14.5 L 8.5 14.5 L 9.5 16.5 L 14.5 16.5 L 15.5 14.5 L 20 14.5";
const char* const kLockBody = "R 5 10.5 14 10.5 2";
const char* const kDisc = "E 12 12 9.9 9.9";
const char* const kRing = "E 12 12 9 9";
const char* const kEye = "M 2.5 12 Q 12 2 21.5 12 Q 12 22 2.5 12";
const Layers kUndo{{"M 8 5 L 4 9 L 8 13"}, {"M 4 9 L 14 9 A 9 9 10 10 90 -180 L 7 19"}};
const Layers kArrowUp{{"M 12 5 L 12 19.5"}, {"M 6 11 L 12 5 L 18 11"}};
const Layers kTreeLines{{"M 6.75 8.5 L 6.75 18.75 L 13.5 18.75"}, {"M 6.75 12 L 13.5 12"}};
const char* const kTreeBoxes[] = {"R 3 3 7.5 5.5 1", "R 13.5 9.25 7.5 5.5 1",
                                  "R 13.5 16 7.5 5.5 1"};

const std::vector<GlyphDrawing>& glyphDrawings() {
  static const std::vector<GlyphDrawing> drawings{
      {Glyph::peopleOutlined, {{kPersonFront}, {kPersonBack}}},
      {Glyph::peopleFilled,
       {solid(kPersonFront), {kPersonFront}, solid(kPersonBack), {kPersonBack}}},
      {Glyph::place,
       {{"M 12 21.5 C 7 15.5 5 12.5 5 9.5 A 5 2.5 14 14 180 -180 C 19 12.5 17 15.5 12 21.5"},
        {"E 12 9.5 2.5 2.5"}}},
      {Glyph::hourglassEmpty, kHourglass},
      {Glyph::hourglassFull,
       kHourglass + Layers{solid("M 8.5 6 L 15.5 6 L 12 10 Z M 12 15.5 L 15.5 19.5 L 8.5 19.5 Z")}},
      {Glyph::calendar, kCalendar},
      {Glyph::calendarOff, kCalendar + Layers{{"M 3 3 L 21 21"}}},
      {Glyph::close, {{"M 6 6 L 18 18"}, {"M 18 6 L 6 18"}}},
      {Glyph::check, {{"M 5 12.5 L 10 17.5 L 19.5 7"}}},
      {Glyph::plus, {{"M 12 5 L 12 19"}, {"M 5 12 L 19 12"}}},
      {Glyph::turnRight, {{"M 6 4 L 6 15 L 19 15"}, {"M 15 11 L 19 15 L 15 19"}}},
      {Glyph::repeat,
       {{"M 5 11 L 5 7.5 L 18 7.5"},
        {"M 15 4.5 L 18 7.5 L 15 10.5"},
        {"M 19 13 L 19 16.5 L 6 16.5"},
        {"M 9 13.5 L 6 16.5 L 9 19.5"}}},
      {Glyph::chevronLeft, {{"M 15 5 L 8 12 L 15 19"}}},
      {Glyph::chevronRight, {{"M 9 5 L 16 12 L 9 19"}}},
      {Glyph::playCircleOutlined, {{kRing}, {"M 10 8 L 16 12 L 10 16 Z"}}},
      // The triangle is cut out of the disc.
      {Glyph::playCircleFilled, {solid(kDisc, {{"M 10 8 L 16 12 L 10 16 Z"}})}},
      // A pencil takes the calendar's lower right corner.
      {Glyph::editCalendarOutlined,
       {{"M 7.5 3.5 L 7.5 7"},
        {"M 15 3.5 L 15 7"},
        {"M 11 20 L 5 20 L 4 19 L 4 7 L 5 6 L 17.5 6 L 18.5 7 L 18.5 11"},
        {"M 4 10.5 L 18.5 10.5"},
        {kPencilCorner}}},
      // A solid sheet keeps a gap around the pencil and a slit under its
      // header, so both still read in one colour.
      {Glyph::editCalendarFilled,
       {{"M 7.5 3.5 L 7.5 7"},
        {"M 15 3.5 L 15 7"},
        solid("R 3.1 5.1 16.3 15.8 2",
              {{.path = kPencilCorner, .lineWidth = 3.6, .withShape = true}, {"B 5 9.8 12.5 1.4"}}),
        solid(kPencilCorner)}},
      {Glyph::viewDay, {{"M 4 4.5 L 20 4.5"}, {"R 4 8 16 8 1.5"}, {"M 4 19.5 L 20 19.5"}}},
      {Glyph::personAdd, {{kPersonLarge}, {"M 19 7 L 19 13"}, {"M 16 10 L 22 10"}}},
      {Glyph::moreVert, {solid("E 12 6 1.9 1.9 E 12 12 1.9 1.9 E 12 18 1.9 1.9")}},
      {Glyph::expandMore, {{"M 7 10 L 12 15 L 17 10"}}},
      {Glyph::rssFeed,
       {{.path = "O -4.5 11.5 17 17 0 A -4.5 11.5 17 17 0 90", .width = 3.2, .flatEnds = true},
        {.path = "O -10.5 5.5 29 29 0 A -10.5 5.5 29 29 0 90", .width = 3.2, .flatEnds = true},
        solid("E 6.2 17.8 2.3 2.3")}},
      // A price tag, its pointed end up and to the left, with the hole there.
      {Glyph::sellOutlined,
       {{.path = "M 3.5 4.5 L 3.5 11 L 13 20.5 L 20.5 13 L 11 3.5 L 4.5 3.5 Z", .width = 2.4},
        {.path = "E 7.5 7.5 1.5 1.5", .width = 2.4}}},
      // A U-turn back to the left; redo is its mirror.
      {Glyph::undo, kUndo},
      {Glyph::redo, kUndo, GlyphFlip::horizontal},
      {Glyph::checkCircleOutlined, {{kRing}, {"M 8 12.5 L 10.8 15.2 L 16.2 9.4"}}},
      {Glyph::circleOutlined, {{kRing}}},
      // A calendar with one day marked.
      {Glyph::event, kCalendar + Layers{block("B 13 13.5 4 3.5")}},
      {Glyph::copyOutlined, {{"R 8.5 7 11 14 1.5"}, {"M 15.5 3 L 6 3 L 4.5 4.5 L 4.5 17"}}},
      {Glyph::flagOutlined,
       {{"M 5.5 3 L 5.5 21"},
        {"M 5.5 4 L 14 4 L 14.6 6.5 L 19.5 6.5 L 19.5 14 L 12.5 14 L 11.9 11.5 L 5.5 11.5 Z"}}},
      // Two halves of a chain link pulled apart, struck through.
      {Glyph::linkOff, kChainApart + Layers{{"M 3.5 3.5 L 20.5 20.5"}}},
      {Glyph::calendarMonthOutlined,
       kCalendar + Layers{solid("E 8 13.5 1.1 1.1 E 12 13.5 1.1 1.1 E 16 13.5 1.1 1.1 "
                                "E 8 17 1.1 1.1 E 12 17 1.1 1.1 E 16 17 1.1 1.1")}},
      {Glyph::eventBusyOutlined,
       kCalendar + Layers{{"M 9.5 12.5 L 14.5 17.5"}, {"M 14.5 12.5 L 9.5 17.5"}}},
      // Two paths joining into one arrow.
      {Glyph::mediation,
       {{"E 5.5 12 2.5 2.5"},
        {"M 8 12 L 20 12"},
        {"M 17 9 L 20 12 L 17 15"},
        {"M 7.5 10 L 11 6 L 20 6"},
        {"M 7.5 14 L 11 18 L 20 18"}}},
      {Glyph::layersClearOutlined,
       {{"M 12 3.5 L 20.5 9.5 L 12 15.5 L 3.5 9.5 Z"},
        {"M 3.5 14 L 12 20 L 20.5 14"},
        {"M 3 3 L 21 21"}}},
      // A painter's palette: a disc with a bite for the thumb and four wells.
      {Glyph::paletteOutlined,
       {{"M 12 3 A 3 3 18 18 90 230 C 16 17 13 16 13.5 19.5 C 13.8 21 12.8 21 12 21 "
         "M 12 3 A 3 3 18 18 90 -40"},
        solid("E 7.5 12 1.4 1.4 E 9 7.8 1.4 1.4 E 13.5 6.8 1.4 1.4 E 16.8 9.5 1.4 1.4")}},
      {Glyph::labelOutlined, {{"M 3.5 6.5 L 15.5 6.5 L 20.5 12 L 15.5 17.5 L 3.5 17.5 Z"}}},
      {Glyph::inventoryOutlined, kArchiveBox + Layers{{"M 10 12 L 14 12"}}},
      {Glyph::unarchiveOutlined,
       kArchiveBox + Layers{{"M 12 11 L 12 17.5"}, {"M 9.5 13.5 L 12 11 L 14.5 13.5"}}},
      {Glyph::deleteOutlined,
       {{"M 4 6 L 20 6"},
        {"M 9 6 L 9.5 3.5 L 14.5 3.5 L 15 6"},
        {"M 6 6 L 7 20.5 L 17 20.5 L 18 6"},
        {"M 10 10 L 10 17"},
        {"M 14 10 L 14 17"}}},
      // Two columns of three dots.
      {Glyph::dragIndicator,
       {solid("E 9 6 1.8 1.8 E 9 12 1.8 1.8 E 9 18 1.8 1.8 "
              "E 15 6 1.8 1.8 E 15 12 1.8 1.8 E 15 18 1.8 1.8")}},
      {Glyph::checkBoxChecked,
       {solid("R 3 3 18 18 2.5", {{.path = "M 7 12.5 L 10.5 16 L 17 8.5", .lineWidth = 2.4}})}},
      {Glyph::checkBoxOutline, {{"R 4 4 16 16 2"}}},
      // The open shackle swings up off its right post.
      {Glyph::lockClosed,
       {solid(kLockBody, {{"E 12 15.5 1.6 1.6"}}),
        {"M 8 10.5 L 8 7.5 A 8 3.5 8 8 180 -180 L 16 10.5"}}},
      {Glyph::lockOpen,
       {solid(kLockBody, {{"E 12 15.5 1.6 1.6"}}),
        {"M 8 10.5 L 8 6.5 A 8 2.5 8 8 180 -180 L 16 7.5"}}},
      {Glyph::unfoldMore, {{"M 7.5 9.5 L 12 5 L 16.5 9.5"}, {"M 7.5 14.5 L 12 19 L 16.5 14.5"}}},
      // Two chain halves joined by a bar.
      {Glyph::link, kChainJoined + Layers{{"M 8.5 12 L 15.5 12"}}},
      {Glyph::unfoldLess, {{"M 7.5 4.5 L 12 9 L 16.5 4.5"}, {"M 7.5 19.5 L 12 15 L 16.5 19.5"}}},
      {Glyph::playlistAdd,
       {{"M 4 6.5 L 15 6.5"},
        {"M 4 11 L 15 11"},
        {"M 4 15.5 L 11 15.5"},
        {"M 17.5 12.5 L 17.5 20.5"},
        {"M 13.5 16.5 L 21.5 16.5"}}},
      {Glyph::block, {{"E 12 12 8.5 8.5"}, {"M 6 6 L 18 18"}}},
      {Glyph::layersOutlined,
       {{"M 12 3.5 L 20.5 9 L 12 14.5 L 3.5 9 Z"}, {"M 4.5 13.5 L 12 18.5 L 19.5 13.5"}}},
      {Glyph::groupOutlined,
       {{"E 9 8.5 3.2 3.2"},
        {"O 3 14 12 10 0 A 3 14 12 10 0 180"},
        {"O 13.2 4.5 6 6 -90 A 13.2 4.5 6 6 -90 180"},
        {"O 15 14 7 10 0 A 15 14 7 10 0 90"}}},
      {Glyph::visibilityOutlined, {{kEye}, {"E 12 12 3 3"}}},
      {Glyph::visibilityOffOutlined, {{kEye}, {"E 12 12 3 3"}, {"M 4 4 L 20 20"}}},
      {Glyph::moveToInboxOutlined,
       // A tray open at the top, an arrow dropping into it.
       {{"M 8 4.5 L 4 4.5 L 4 20 L 20 20 L 20 4.5 L 16 4.5"},
        {kTrayFloor},
        {"M 12 2.5 L 12 11"},
        {"M 9 8 L 12 11 L 15 8"}}},
      // The dashed outline of a selection, struck through.
      {Glyph::deselect, {{.path = "B 4 4 16 16", .dashes = {1.5, 2.2}}, {"M 3 3 L 21 21"}}},
      {Glyph::fileDownloadOutlined,
       {{"M 12 4 L 12 15"}, {"M 8 11 L 12 15 L 16 11"}, {"M 5 16 L 5 20 L 19 20 L 19 16"}}},
      // A pencil writing on a line.
      {Glyph::rename,
       {{"M 4 20 L 4 16.5 L 14.5 6 L 18 9.5 L 7.5 20 Z"},
        {"M 12.5 8 L 16 11.5"},
        {"M 12 20 L 20 20"}}},
      {Glyph::notesOutlined, {{"M 4 7 L 20 7"}, {"M 4 12 L 20 12"}, {"M 4 17 L 14 17"}}},
      {Glyph::addTask,
       {{"M 3.5 11.5 L 8 16 L 16.5 7.5"}, {"M 15 17 L 21 17"}, {"M 18 14 L 18 20"}}},
      {Glyph::boltOutlined, {{"M 13.5 3 L 6 13.5 L 11.5 13.5 L 10.5 21 L 18 10.5 L 12.5 10.5 Z"}}},
      // A rosette of 24 points with a check mark.
      {Glyph::verifiedOutlined,
       {{"M 12 2.5 L 14.070552360820166 4.2725933896874535 L 16.75 3.7727586640478314 "
         "L 17.65685424949238 6.343145750507619 L 20.227241335952165 7.249999999999999 "
         "L 19.727406610312546 9.929447639179834 L 21.5 12 "
         "L 19.727406610312546 14.070552360820166 L 20.22724133595217 16.75 "
         "L 17.65685424949238 17.65685424949238 L 16.75 20.22724133595217 "
         "L 14.070552360820168 19.727406610312546 L 12.000000000000002 21.5 "
         "L 9.929447639179834 19.727406610312546 L 7.250000000000003 20.22724133595217 "
         "L 6.343145750507623 17.656854249492383 L 3.772758664047835 16.750000000000004 "
         "L 4.2725933896874535 14.070552360820166 L 2.5 12.000000000000002 "
         "L 4.272593389687453 9.929447639179838 L 3.772758664047833 7.249999999999999 "
         "L 6.3431457505076185 6.343145750507621 L 7.249999999999996 3.772758664047835 "
         "L 9.929447639179827 4.272593389687455 Z"},
        {"M 8.5 12.2 L 11 14.7 L 15.8 9.8"}}},
      {Glyph::accountTreeOutlined,
       Layers{{kTreeBoxes[0]}, {kTreeBoxes[1]}, {kTreeBoxes[2]}} + kTreeLines},
      {Glyph::inventoryFilled,
       // The archive box with its body filled, the bar cut out of it.
       kArchiveBox + Layers{solid("B 5 8.5 14 11.5", {{"R 9.2 11.1 5.6 1.8 0.9"}}),
                            solid("R 3.5 4 17 4.5 1")}},
      {Glyph::expandLess, {{"M 7 14 L 12 9 L 17 14"}}},
      {Glyph::keyboardDoubleArrowUp, {{"M 7 11 L 12 6 L 17 11"}, {"M 7 17 L 12 12 L 17 17"}}},
      {Glyph::minimize, {{"M 6 19 L 18 19"}}},
      {Glyph::dragHandle, {{"M 4 9.5 L 20 9.5"}, {"M 4 14.5 L 20 14.5"}}},
      {Glyph::keyboardDoubleArrowLeft, {{"M 12 7 L 7 12 L 12 17"}, {"M 18 7 L 13 12 L 18 17"}}},
      {Glyph::keyboardDoubleArrowRight, {{"M 6 7 L 11 12 L 6 17"}, {"M 12 7 L 17 12 L 12 17"}}},
      {Glyph::viewWeek, {{"R 3 5 18 14 1.5"}, {"M 9 5 L 9 19"}, {"M 15 5 L 15 19"}}},
      // A ribbon with its lower end cut into a notch.
      {Glyph::bookmarkOutlined, {{"M 6.5 3.5 L 17.5 3.5 L 17.5 20.5 L 12 16.5 L 6.5 20.5 Z"}}},
      {Glyph::playArrow, {solid("M 8 5 L 19 12 L 8 19 Z")}},
      {Glyph::pause, {block("B 6.5 5 3.5 14"), block("B 14 5 3.5 14")}},
      // An open ring whose upper end carries the arrow head.
      {Glyph::refresh,
       {{"O 5 5 14 14 40 A 5 5 14 14 40 290"}, solid("M 19.5 3.5 L 19.5 10.5 L 12.5 10.5 Z")}},
      // The mark is cut out of a disc.
      {Glyph::removeCircle, {solid(kDisc, {{"B 7 11 10 2 Z"}})}},
      {Glyph::addCircle,
       {solid(kDisc, {{"M 11 7 L 13 7 L 13 11 L 17 11 L 17 13 L 13 13 L 13 17 L 11 17 "
                       "L 11 13 L 7 13 L 7 11 L 11 11 Z"}})}},
      {Glyph::checkCircle,
       {solid(kDisc, {{.path = "M 7.5 12.5 L 10.6 15.6 L 16.8 9.2", .lineWidth = 2.2}})}},
      // Two panes, one over the other.
      {Glyph::splitscreen, {{"R 5 3.5 14 7 1.5"}, {"R 5 13.5 14 7 1.5"}}},
      // A stopwatch: the dial, its crown and a hand at ten past.
      {Glyph::timerOutlined,
       {{"E 12 13.5 7.5 7.5"},
        {"M 9.5 2.8 L 14.5 2.8"},
        {"M 12 13.5 L 12 9"},
        {"M 18 6.5 L 19.3 5.2"}}},
      // A clock face at three o'clock.
      {Glyph::schedule, {{kRing}, {"M 12 7 L 12 12 L 15.5 12"}}},
      {Glyph::search, {{"E 10 10 5.5 5.5"}, {"M 14 14 L 19.5 19.5"}}},
      {Glyph::minus, {{"M 6 12 L 18 12"}}},
      // A calendar with its first day marked.
      {Glyph::today, kCalendar + Layers{block("B 7 12.5 4 3.5")}},
      {Glyph::stopCircleOutlined, {{kRing}, block("B 8.5 8.5 7 7")}},
      // A label whose tip is cut off by a plus.
      {Glyph::newLabel,
       {{"M 13 17.5 L 3.5 17.5 L 3.5 6.5 L 15.5 6.5 L 18.5 9.8"},
        {"M 19 13.5 L 19 21"},
        {"M 15.25 17.25 L 22.75 17.25"}}},
      // A box with an arrow leaving its corner.
      {Glyph::openInNew,
       {{"M 11 4.5 L 4.5 4.5 L 4.5 19.5 L 19.5 19.5 L 19.5 13"},
        {"M 11.5 12.5 L 19.5 4.5"},
        {"M 14 4.5 L 19.5 4.5 L 19.5 10"}}},
      // A pencil on its slant, its cap apart from the body.
      {Glyph::editOutlined,
       {{"M 3.5 20.5 L 3.5 17 L 14.5 6 L 18 9.5 L 7 20.5 Z"},
        {"M 16.6 3.9 L 18 2.5 L 21.5 6 L 20.1 7.4 Z"}}},
      // A ring open at the top right, where the tick runs out of it.
      {Glyph::taskAlt, {{"O 3 3 18 18 65 A 3 3 18 18 65 310"}, {"M 7.5 12 L 11 15.5 L 21 5.5"}}},
      // An arrow leaving a tray.
      {Glyph::output,
       {{"M 12 4.5 L 4.5 4.5 L 4.5 19.5 L 12 19.5"},
        {"M 10 12 L 20 12"},
        {"M 16.5 8.5 L 20 12 L 16.5 15.5"}}},
      // A bell: dome, flared rim and clapper.
      {Glyph::notificationsOutlined, kBellLayers},
      // A clock face whose ring turns back on itself at the left.
      {Glyph::history,
       {{"O 4 4 16 16 200 A 4 4 16 16 200 -320"},
        solid("M 1.5 10 L 7.5 10 L 4.5 14.5 Z"),
        {"M 12 8 L 12 12 L 15 14"}}},
      {Glyph::arrowUpward, kArrowUp},
      {Glyph::arrowDownward, kArrowUp, GlyphFlip::vertical},
      // A page over the corner of the page behind it.
      {Glyph::copyAllOutlined, {{"R 8.5 3 11.5 14 1.5"}, {"M 4.5 7 L 4.5 21 L 15.5 21"}}},
      // Two stops joined by a winding road.
      {Glyph::route,
       {{"E 5.5 18.5 2.5 2.5"},
        {"E 18.5 5.5 2.5 2.5"},
        {"M 8 18.5 L 15 18.5 A 11.5 12 7 6.5 -90 180 L 9 12 A 5.5 5.5 7 6.5 270 -180 L 16 5.5"}}},
      {Glyph::flagCircleOutlined,
       {{kRing},
        {"M 9.5 7.5 L 9.5 16.5"},
        {"M 9.5 8 L 15.5 8 L 14 10.25 L 15.5 12.5 L 9.5 12.5 Z"}}},
      {Glyph::person,
       {{"E 12 8 3.5 3.5"}, {"O 5 14 14 10 0 A 5 14 14 10 0 180"}, {"M 5 19 L 19 19"}}},
      {Glyph::cloudOutlined, {{kCloud}}},
      // An open book: two pages meeting at the spine.
      {Glyph::menuBook, {{kBookLeft}, {kBookRight}}},
      {Glyph::infoOutlined, {{kRing}, {"M 12 11 L 12 16.5"}, {"P 12 7.75"}}},
      {Glyph::arrowBack, {{"M 5 12 L 19 12"}, {"M 11 6 L 5 12 L 11 18"}}},
      {Glyph::mailOutlined, {{"R 3 5.5 18 13 1.5"}, {"M 3.5 6.5 L 12 12.5 L 20.5 6.5"}}},
      // A sun's disc with a letter A inside.
      {Glyph::brightnessAuto,
       {{"E 12 12 8.5 8.5"}, {"M 9 16 L 12 8 L 15 16"}, {"M 10.1 13.2 L 13.9 13.2"}}},
      // A crescent: the disc less a disc shifted up and right.
      {Glyph::darkMode, {{.path = "E 12 12 8 8", .cuts = {{"E 16.5 8 6.5 6.5"}}}}},
      // A disc and eight rays.
      {Glyph::lightMode,
       {{"E 12 12 4 4"},
        {"M 18.5 12 L 21 12"},
        {"M 16.59619407771256 16.59619407771256 L 18.36396103067893 18.36396103067893"},
        {"M 12 18.5 L 12 21"},
        {"M 7.403805922287441 16.59619407771256 L 5.636038969321072 18.36396103067893"},
        {"M 5.5 12 L 3 12.000000000000002"},
        {"M 7.40380592228744 7.403805922287441 L 5.636038969321071 5.636038969321072"},
        {"M 11.999999999999998 5.5 L 11.999999999999998 3"},
        {"M 16.596194077712557 7.40380592228744 L 18.363961030678926 5.636038969321071"}}},
      // A tray with an arrow coming down into it.
      {Glyph::systemUpdate,
       {{"M 4 14 L 4 20 L 20 20 L 20 14"},
        {"M 12 3.5 L 12 15"},
        {"M 7.5 10.5 L 12 15 L 16.5 10.5"}}},
      {Glyph::fileUploadOutlined,
       {{"M 12 15 L 12 4"}, {"M 8 8 L 12 4 L 16 8"}, {"M 5 16 L 5 20 L 19 20 L 19 16"}}},
      // Three lines and a note.
      {Glyph::playlist,
       {{"M 4 6.5 L 15 6.5"},
        {"M 4 11 L 15 11"},
        {"M 4 15.5 L 10 15.5"},
        {"M 19 8 L 19 17.5"},
        lineOnSolid("E 16.5 17.5 2.5 2.2")}},
      // A calendar with a row of days marked.
      {Glyph::dateRange, kCalendar + Layers{block("B 7 12.5 2.5 2.5"), block("B 11 12.5 2.5 2.5"),
                                            block("B 15 12.5 2.5 2.5")}},
      {Glyph::notificationsActive,
       // The bell with a ring of sound on either side.
       Layers{{"O 2.5 1 19 19 135 A 2.5 1 19 19 135 45"}, {"O 2.5 1 19 19 0 A 2.5 1 19 19 0 45"}} +
           kBellLayers},
      {Glyph::accountTreeFilled, Layers{solid(kTreeBoxes[0]),
                                        {kTreeBoxes[0]},
                                        solid(kTreeBoxes[1]),
                                        {kTreeBoxes[1]},
                                        solid(kTreeBoxes[2]),
                                        {kTreeBoxes[2]}} +
                                     kTreeLines},
      {Glyph::menuBookFilled, {solid(kBookLeft), {kBookLeft}, solid(kBookRight), {kBookRight}}},
      // A ring cut into two outlined segments, as a donut chart.
      {Glyph::donutLarge,
       {{"O 3 3 18 18 100 A 3 3 18 18 100 190 A 7.5 7.5 9 9 290 -190 Z"},
        {"O 3 3 18 18 -60 A 3 3 18 18 -60 150 A 7.5 7.5 9 9 90 -150 Z"}}},
      // Four corners framing a centre: a solid dot, or a ring.
      {Glyph::centerFocusStrong, kFocusCorners + Layers{solid("E 12 12 4 4")}},
      {Glyph::centerFocusWeak, kFocusCorners + Layers{{"E 12 12 3 3"}}},
      // An arrow turning back from above to the left.
      {Glyph::keyboardReturn, {{"M 19 5 L 19 13 L 5 13"}, {"M 9 9 L 5 13 L 9 17"}}},
      // Three lines, each shorter than the one above.
      {Glyph::filterList, {{"M 3 7 L 21 7"}, {"M 6 12 L 18 12"}, {"M 10 17 L 14 17"}}},
      {Glyph::viewDayFilled,
       {{"M 4 4.5 L 20 4.5"}, lineOnSolid("R 4 8 16 8 1.5"), {"M 4 19.5 L 20 19.5"}}},
      // A tray whose floor dips where the letters fall in.
      {Glyph::inboxOutlined, {{kTray}, {kTrayFloor}}},
      {Glyph::inboxFilled,
       {solid(kTray, {{.path = "M 4 14.5 L 8.5 14.5 L 9.5 16.5 L 14.5 16.5 L 15.5 14.5 L 20 14.5 "
                               "L 20 4 L 4 4 Z",
                       .keep = true}}),
        {kTray}}},
      {Glyph::calendarViewDay, kCalendar + Layers{{"R 7.5 13 9 4 0.8"}}},
      {Glyph::calendarViewWeek,
       kCalendar + Layers{block("B 6.4 12.5 1.2 5"), block("B 8.9 12.5 1.2 5"),
                          block("B 11.4 12.5 1.2 5"), block("B 13.9 12.5 1.2 5"),
                          block("B 16.4 12.5 1.2 5")}},
      // Three beads on a line: events chained end to end.
      {Glyph::linearScale,
       {{"M 3 12 L 21 12"},
        lineOnSolid("E 5.5 12 2.3 2.3"),
        lineOnSolid("E 12 12 2.3 2.3"),
        lineOnSolid("E 18.5 12 2.3 2.3")}},
      // Three sliders, their knobs at different places.
      {Glyph::tune,
       {{"M 3 6 L 21 6"},
        {"M 3 12 L 21 12"},
        {"M 3 18 L 21 18"},
        {"M 15 3.5 L 15 8.5"},
        {"M 8 9.5 L 8 14.5"},
        {"M 12 15.5 L 12 20.5"}}},
      // A calendar page with lines written on it.
      {Glyph::eventNote, kCalendar + Layers{{"M 7.5 13.5 L 16.5 13.5"}, {"M 7.5 17 L 13 17"}}},
      // A rocket rising to the upper right, its flame below the tail.
      {Glyph::rocketLaunch,
       {{"M 20 4 C 15 4.5 11 7.5 8.5 12.5 L 11.5 15.5 C 16.5 13 19.5 9 20 4 Z"},
        {"M 9.5 11 L 5.5 10.5 L 4 13 L 8.5 12.5"},
        {"M 13 14.5 L 13.5 18.5 L 11 20 L 11.5 15.5"},
        {"E 15.5 8.5 1.3 1.3"},
        {"M 7 17 L 4.5 19.5"}}},
      // A page with a folded corner and an arrow leaving it.
      {Glyph::fileOpen,
       {{"M 12 21 L 6 21 L 5 20 L 5 4 L 6 3 L 13.5 3 L 19 8.5 L 19 13"},
        {"M 13.5 3 L 13.5 8.5 L 19 8.5"},
        {"M 15 20 L 21 14"},
        {"M 17 14 L 21 14 L 21 18"}}},
      {Glyph::warning, {{"M 12 3.5 L 21.5 20 L 2.5 20 Z"}, {"M 12 9.5 L 12 14"}, {"P 12 17"}}},
      {Glyph::personRemove, {{kPersonLarge}, {"M 16 10 L 22 10"}}},
      // A megaphone: a mouth opening to the right, a handle below.
      {Glyph::campaignOutlined,
       {{"M 4 9.5 L 8 9.5 L 16 5 L 16 19 L 8 14.5 L 4 14.5 Z"},
        {"M 8 14.5 L 9.5 19.5"},
        {"M 19 12 L 22 12"}}},
      {Glyph::cloudOff, {{kCloud}, {"M 3 3 L 21 21"}}},
      {Glyph::cloudDone, {{kCloud}, {"M 9 13.5 L 11.2 15.7 L 15.5 11.5"}}},
      // A small ring turning inside the cloud.
      {Glyph::cloudSync,
       {{kCloud}, {"O 9.5 10.5 6 6 90 A 9.5 10.5 6 6 90 270"}, solid("M 12.5 9 L 15 10.5 L 12.5 12 Z")}},
      // Two arcs chasing each other round.
      {Glyph::sync,
       {{"O 5 5 14 14 30 A 5 5 14 14 30 130"},
        {"O 5 5 14 14 210 A 5 5 14 14 210 130"},
        solid("M 3 9.5 L 8 9.5 L 5.5 13 Z"),
        solid("M 21 14.5 L 16 14.5 L 18.5 11 Z")}},
  };
  return drawings;
}

// Reads the path language above; a malformed outline is a fault in the
// table and stops at once.
QPainterPath parseGlyphPath(const char* text) {
  QPainterPath path;
  const char* at = text;
  const char* const end = text + std::strlen(text);
  const auto fail = [&] {
    throw std::logic_error(std::string("glyph path: ") + text + " near " + at);
  };
  const auto skipSpaces = [&] {
    while (at < end && std::isspace(static_cast<unsigned char>(*at))) ++at;
  };
  const auto number = [&] {
    skipSpaces();
    double value = 0;
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc()) fail();
    at = next;
    return value;
  };
  const auto box = [&] {
    const double x = number(), y = number(), w = number(), h = number();
    return QRectF(x, y, w, h);
  };
  for (skipSpaces(); at < end; skipSpaces()) {
    const char command = *at++;
    switch (command) {
      case 'M': {
        const double x = number();
        path.moveTo(x, number());
        break;
      }
      case 'L':
        do {
          const double x = number();
          path.lineTo(x, number());
          skipSpaces();
        } while (at < end && !std::isalpha(static_cast<unsigned char>(*at)));
        break;
      case 'C': {
        const double x1 = number(), y1 = number(), x2 = number(), y2 = number(), x = number();
        path.cubicTo(x1, y1, x2, y2, x, number());
        break;
      }
      case 'Q': {
        const double x1 = number(), y1 = number(), x = number();
        path.quadTo(x1, y1, x, number());
        break;
      }
      case 'O': {
        const QRectF r = box();
        path.arcMoveTo(r, number());
        break;
      }
      case 'A': {
        const QRectF r = box();
        const double start = number();
        path.arcTo(r, start, number());
        break;
      }
      case 'E': {
        const double cx = number(), cy = number(), rx = number();
        path.addEllipse(QPointF(cx, cy), rx, number());
        break;
      }
      case 'R': {
        const QRectF r = box();
        const double radius = number();
        path.addRoundedRect(r, radius, radius);
        break;
      }
      case 'B':
        path.addRect(box());
        break;
      case 'P': {
        // As the pen draws a point: a line a 63rd of a unit long.
        const double x = number(), y = number();
        path.moveTo(x, y);
        path.lineTo(x + 1 / 63.0, y);
        break;
      }
      case 'Z':
        path.closeSubpath();
        break;
      default:
        --at;
        fail();
    }
  }
  return path;
}

struct BuiltGlyphLayer {
  QPainterPath path;
  GlyphInk ink;
  double width;
  bool flatEnds;
  QList<qreal> dashes;
};

struct BuiltGlyph {
  std::vector<BuiltGlyphLayer> layers;
  GlyphFlip flip = GlyphFlip::none;
};

QPainterPath cutShape(const GlyphCut& cut) {
  QPainterPath shape = parseGlyphPath(cut.path);
  if (cut.lineWidth <= 0) return shape;
  QPainterPathStroker stroker;
  stroker.setWidth(cut.lineWidth);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  const QPainterPath line = stroker.createStroke(shape);
  return cut.withShape ? line.united(shape) : line;
}

// The drawings by glyph; a glyph listed twice is a fault in the table.
const std::vector<const GlyphDrawing*>& drawingsByGlyph() {
  static const std::vector<const GlyphDrawing*> byGlyph = [] {
    std::vector<const GlyphDrawing*> out;
    for (const GlyphDrawing& drawing : glyphDrawings()) {
      const auto index = static_cast<size_t>(drawing.glyph);
      if (out.size() <= index) out.resize(index + 1, nullptr);
      if (out[index]) throw std::logic_error("a glyph drawn twice");
      out[index] = &drawing;
    }
    return out;
  }();
  return byGlyph;
}

BuiltGlyph buildGlyph(const GlyphDrawing& drawing) {
  BuiltGlyph glyph{.flip = drawing.flip};
  for (const GlyphLayer& layer : drawing.layers) {
    QPainterPath path = parseGlyphPath(layer.path);
    for (const GlyphCut& cut : layer.cuts)
      path = cut.keep ? path.intersected(cutShape(cut)) : path.subtracted(cutShape(cut));
    glyph.layers.push_back(BuiltGlyphLayer{std::move(path), layer.ink, layer.width, layer.flatEnds,
                                           QList<qreal>(layer.dashes.begin(), layer.dashes.end())});
  }
  return glyph;
}

// A glyph's layers as painter paths, built on its first use and kept.
// Icons are painted on the GUI thread only.
const BuiltGlyph& builtGlyph(Glyph glyph) {
  static std::vector<std::optional<BuiltGlyph>> built(drawingsByGlyph().size());
  const auto index = static_cast<size_t>(glyph);
  if (index >= built.size() || !drawingsByGlyph()[index])
    throw std::logic_error("a glyph without a drawing");
  std::optional<BuiltGlyph>& slot = built[index];
  if (!slot) slot = buildGlyph(*drawingsByGlyph()[index]);
  return *slot;
}

void drawGlyph(QPainter& p, Glyph glyph) {
  const BuiltGlyph& drawing = builtGlyph(glyph);
  p.save();
  if (drawing.flip == GlyphFlip::horizontal) {
    p.translate(24, 0);
    p.scale(-1, 1);
  } else if (drawing.flip == GlyphFlip::vertical) {
    p.translate(0, 24);
    p.scale(1, -1);
  }
  const QPen glyphPen = p.pen();
  const QColor ink = glyphPen.color();
  for (const BuiltGlyphLayer& layer : drawing.layers) {
    QPen pen = glyphPen;
    if (layer.width > 0) pen.setWidthF(layer.width);
    if (layer.flatEnds) pen.setCapStyle(Qt::FlatCap);
    if (!layer.dashes.isEmpty()) pen.setDashPattern(layer.dashes);
    switch (layer.ink) {
      case GlyphInk::line:
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(layer.path);
        break;
      case GlyphInk::solid:
        p.fillPath(layer.path, ink);
        break;
      case GlyphInk::lineOnSolid:
        p.setPen(pen);
        p.setBrush(ink);
        p.drawPath(layer.path);
        break;
      case GlyphInk::block:
        p.fillRect(layer.path.boundingRect(), ink);
        break;
    }
  }
  p.restore();
}

}  // namespace
}  // namespace glyph_data

namespace {

QPixmap strokedPixmap(const std::function<void(QPainter&)>& draw, const QColor& color, int size,
                      qreal dpr) {
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 24.0, size / 24.0);
  QPen pen(color, 1.8);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  draw(p);
  return pixmap;
}

}  // namespace

QIcon strokedIcon(const std::function<void(QPainter&)>& draw, const QColor& color, int size) {
  QIcon icon;
  icon.addPixmap(strokedPixmap(draw, color, size, 1.0));
  icon.addPixmap(strokedPixmap(draw, color, size, 2.0));
  return icon;
}

QIcon glyphIcon(Glyph glyph, const QColor& color, int size) {
  return strokedIcon([glyph](QPainter& p) { glyph_data::drawGlyph(p, glyph); }, color, size);
}

}  // namespace lumenfold
