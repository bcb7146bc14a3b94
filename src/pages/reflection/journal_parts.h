#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>

class QLabel;

namespace lumenfold {

// Answers a left click released over it; without an action it takes none.
// Children that take no clicks themselves pass theirs to it.
class TapArea : public QWidget {
  Q_OBJECT

 public:
  explicit TapArea(std::function<void()> onTap, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
  bool pressed_ = false;
};

// Text wrapped over at most `maxLines` lines, the last one cut with an
// ellipsis when the text goes on.
class ElidedText : public QWidget {
  Q_OBJECT

 public:
  ElidedText(QString text, QFont font, QColor color, int maxLines, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList linesFor(int width) const;

  QString text_;
  QFont font_;
  QColor color_;
  int maxLines_;
};

// A label in a font and colour.
QLabel* journalLabel(const QString& text, const QFont& font, const QColor& color);

}  // namespace lumenfold
