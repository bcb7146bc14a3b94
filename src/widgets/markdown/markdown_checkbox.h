#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/kit/tokens.h"

class QCheckBox;
class QPainter;
class QRectF;
class QColor;

namespace lumenfold {

// A check box in a square of 1.35 times the line's font size with a 6 px
// gap after it. The whole area takes the tap; the box itself only shows
// the state, enabled when there is something to call.
class MarkdownCheckbox : public QWidget {
  Q_OBJECT

 public:
  MarkdownCheckbox(bool ticked, std::function<void()> onToggle = {},
                   std::optional<qreal> fontSize = std::nullopt, QWidget* parent = nullptr);

  QCheckBox* checkBox() const { return box_; }

  static constexpr qreal kDefaultFontSize = 14;
  static constexpr qreal kSizeFactor = 1.35;
  static constexpr int kGap = tokens::kSpaceSm;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QCheckBox* box_;
  std::function<void()> onToggle_;
  bool pressed_ = false;
};

// A note's check box centred in `square`: an outline in `outline` when
// open; filled with `fill` and ticked in `tick` when ticked.
void paintNoteCheckbox(QPainter& painter, const QRectF& square, bool ticked,
                       const QColor& outline, const QColor& fill, const QColor& tick);

}  // namespace lumenfold
