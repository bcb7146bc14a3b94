#pragma once

#include <QString>
#include <optional>

#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/task_list_shared.h"

namespace lumenfold {

struct Theme;

// A small rounded chip: a choice (selected or not), an action, or an input
// with a delete icon at its end.
class Chip : public ThemedView {
  Q_OBJECT

 public:
  static constexpr int kHeight = 32;

  struct Look {
    QString label;
    // A colour dot in front; a hollow ring when the colour is none.
    bool dot = false;
    std::optional<qint64> dotColor;
    std::optional<Glyph> leading;
    bool checkWhenSelected = false;
    bool selected = false;
    // 0: as wide as the label.
    int maxLabelWidth = 0;
    std::optional<Glyph> deleteGlyph;
    QString deleteTip;
    bool operator==(const Look&) const = default;
  };

  explicit Chip(Look look, QWidget* parent = nullptr);

  const Look& look() const { return look_; }
  void setLook(Look look);
  const QString& label() const { return look_.label; }
  bool selected() const { return look_.selected; }
  // Where a press deletes, in the chip's coordinates; empty without one.
  QRect deleteRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void pressed();
  void deletePressed();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int labelWidth() const;
  int leadingWidth() const;

  Look look_;
  bool down_ = false;
};

// A circle filled with a tag's colour; without a colour, a hollow grey ring.
void paintTagColorDot(QPainter& p, const QRectF& box, std::optional<qint64> color,
                      const Theme& theme);

// The colour dot as a view of its own, for lists and rows.
class TagColorDot : public ThemedView {
  Q_OBJECT

 public:
  explicit TagColorDot(std::optional<qint64> color, int size = 14, QWidget* parent = nullptr);

  const std::optional<qint64>& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<qint64> color_;
};

}  // namespace lumenfold
