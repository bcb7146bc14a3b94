#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/tokens.h"
#include "widgets/sharing/member_avatar.h"

class QPainter;

namespace lumenfold {

class AppState;
class Goal;
struct Theme;

inline constexpr double kGoalCardRadius = tokens::kRadiusMd;
// A drag that starts this close to a card's top or bottom edge links.
inline constexpr double kGoalCardHandle = 12;
inline constexpr double kDimmedCardOpacity = 0.35;

// Lays `text` out in lines no wider than `width`. With `maxLines`, the text
// left over is cut into the last line with an ellipsis.
QStringList wrapLines(QString text, const QFont& font, double width,
                      std::optional<int> maxLines = std::nullopt);
// One line of plain text, laid out once for many paints.
QStaticText staticLine(const QString& text, const QFont& font);

// A goal card's rounded box: filled, its border drawn inside the box, the
// stripe along its left edge.
void paintGoalCardFrame(QPainter& p, const QRectF& box, const QColor& fill, const QColor& border,
                        double borderWidth, const PathStripe& stripe);

// The parts of a canvas card a pointer can meet, in card units.
enum class GoalCardPart {
  None, Body, TopHandle, BottomHandle, Checkbox, LinkIcon, Assignees, OpenGoal, Focus, OpenSubcanvas
};

// The icons every card shares, drawn for one theme.
struct GoalCardIcons {
  QPixmap checked, unchecked, link, pencil, focusOn, focusOff, tree;
  static GoalCardIcons forTheme(const Theme& theme);
};

// What one card of a project canvas shows, laid out in canvas units from
// its top-left corner; kept until the page builds again.
struct GoalCardLayout {
  struct Flags {
    bool linked = false;
    bool hasSubcanvas = false;
    bool active = false;
    bool accomplished = false;
    bool dimmed = false;
    bool subtreeFocused = false;
    bool selected = false;
  };

  Flags flags;
  double height = 124;
  QColor fill;
  QColor border;
  double borderWidth = 1;
  PathStripe stripe;
  QFont nameFont;
  QColor nameInk;
  std::vector<std::pair<QPointF, QStaticText>> nameLines;
  // Static text leaves out the font's strike-out; it is drawn by hand.
  double strikeOffset = 0;
  double strikeWidth = 0;
  QFont descriptionFont;
  QColor descriptionInk;
  std::vector<std::pair<QPointF, QStaticText>> descriptionLines;
  LabelChips chips;
  QPointF chipsAt;
  QRectF checkbox, linkIcon, openGoal, focus, openSubcanvas, subcanvasIcon;
  // The assignees at the header's end: their faces, then "+n".
  std::vector<AvatarFace> assignees;
  QRectF assigneeBox;
  QColor avatarFill;
  QColor avatarInk;
  QStaticText moreAssignees;
  QPointF moreAssigneesAt;
  QFont moreFont;
  QPointF subcanvasTextAt;
  QStaticText subcanvasText;
  QFont subcanvasFont;
  QColor subcanvasInk;
};

// The card base: the fill under a goal without a coloured mode.
QColor goalCardBase(const Theme& theme, bool active);

// `goal` is the canvas goal; texts, tags and colours come from the goal it
// stands for, and so do the `assignees` the caller found for it.
GoalCardLayout layOutGoalCard(AppState& state, const Theme& theme,
                              const std::shared_ptr<Goal>& goal, double height,
                              GoalCardLayout::Flags flags, const AvatarRun& assignees = {});

// Paints the card with its top-left corner at `topLeft`, in the painter's
// current (canvas) units.
void paintGoalCard(QPainter& p, const GoalCardLayout& card, const GoalCardIcons& icons,
                   QPointF topLeft);

// What a tap at `inCard` meets: the controls first, then the link strips.
GoalCardPart goalCardPartAt(const GoalCardLayout& card, QPointF inCard, bool naming);
// The link strip under `inCard`, where a drag links instead of moving.
std::optional<GoalCardPart> goalCardHandleAt(const GoalCardLayout& card, QPointF inCard,
                                             bool naming);
// The tooltip a part shows, empty for none.
QString goalCardToolTip(GoalCardPart part);

}  // namespace lumenfold
