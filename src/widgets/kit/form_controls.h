#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <utility>
#include <vector>

#include "widgets/kit/glyph_icons.h"

class QPainter;
class QRectF;

namespace lumenfold {

struct Theme;

// The small standard controls that forms and settings pages share, dressed
// by the theme.

// The track and thumb of an on/off choice.
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kWidth = 40;
  static constexpr int kHeight = 24;

  explicit ToggleSwitch(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Paints a switch's track and thumb into `box`, for painted views that
// show one without a widget.
void paintToggleSwitch(QPainter& p, const QRectF& box, bool on, const Theme& t);

// A switch row's title: plain, wrapping text.
QLabel* tileTitle(const QString& title);

// A tile's texts: `title` over a muted, wrapping subtitle; clicks go
// through to the tile.
QWidget* tileTexts(QWidget* title, const QString& subtitle);

// A dense row of a title, a muted subtitle under it and a switch at its
// end; a click anywhere on it flips the switch. `title` may be a widget of
// its own (a title with a chip beside it).
class SwitchTile : public QWidget {
  Q_OBJECT

 public:
  SwitchTile(const QString& title, const QString& subtitle, bool on, QWidget* parent = nullptr);
  SwitchTile(QWidget* title, const QString& subtitle, bool on, QWidget* parent = nullptr);

  QAbstractButton* toggle() const { return switch_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ToggleSwitch* switch_;
};

// A drop-down that is never narrower than its longest choice and draws its
// own arrow.
class ChoiceBox : public QComboBox {
  Q_OBJECT

 public:
  explicit ChoiceBox(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A plain segment of a segmented choice: checkable, without a check mark.
QToolButton* choiceSegment(const QString& label, const QString& tip, QWidget* parent);

// Marks the chosen segments filled and repaints each one's glyph in the
// text colour of its state.
void showSegments(const std::vector<std::pair<QToolButton*, Glyph>>& segments,
                  const QToolButton* chosen);

}  // namespace lumenfold
