#pragma once

#include <memory>

#include "widgets/kit/task_list_shared.h"

namespace lumenfold {

class Chapter;

// The divider with a chapter's name above the chapter's tasks in a list.
class ChapterSeparator : public ThemedView {
  Q_OBJECT

 public:
  static constexpr int kMaxNameWidth = 180;

  explicit ChapterSeparator(std::shared_ptr<Chapter> chapter, QWidget* parent = nullptr);

  const std::shared_ptr<Chapter>& chapter() const { return chapter_; }
  // The name as shown, cut to fit.
  QString shownName() const;
  // The tappable label between the two dividers.
  QRect labelRect() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setLabelHovered(bool hovered);

  std::shared_ptr<Chapter> chapter_;
  bool labelHovered_ = false;
  bool labelPressed_ = false;
};

}  // namespace lumenfold
