/*
 * Computes how tall a goal's card must be from its sub-canvas and the wrapped lines of its name. A
 * link is resolved first, so both facts come from the goal it stands for.
 */
#include "widgets/goals/goal_card_metrics.h"

#include <QFont>
#include <QTextLayout>
#include <algorithm>

#include "models/goal.h"
#include "state/app_state/app_state.h"

namespace lumenfold {

namespace {

constexpr double kBaseHeight = 124;
constexpr double kSubcanvasHeight = 152;
constexpr double kExtraLineHeight = 20;
constexpr double kNameWidth = 171;
constexpr int kNamePixelSize = 14;
constexpr int kMaxNameLines = 4;

}  // namespace

int goalNameExtraLines(const QString& name) {
  if (name.isEmpty()) return 0;
  // Measured unscaled, in the text font, so every view agrees whatever the
  // user's text size.
  QFont font(QStringLiteral("Inter"));
  font.setPixelSize(kNamePixelSize);
  QTextLayout layout(name, font);
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  int lines = 0;
  layout.beginLayout();
  // Layout stops at four lines, so a very long name costs no more than one that just fills them.
  while (lines < kMaxNameLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(kNameWidth);
    ++lines;
  }
  layout.endLayout();
  // One or two lines give 0, three give 1 and four give 2.
  return std::clamp(lines - 2, 0, 2);
}

double goalCardHeightFor(AppState& state, const std::shared_ptr<Goal>& goal) {
  const std::shared_ptr<Goal> shown = state.resolveGoalLink(goal);
  const double base = state.goalHasSubcanvas(shown->id) ? kSubcanvasHeight : kBaseHeight;
  // A goal with a sub-canvas and a three-line name gets 152 + 20 * 1 = 172.
  return base + kExtraLineHeight * goalNameExtraLines(shown->name);
}

}  // namespace lumenfold
