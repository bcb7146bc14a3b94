#pragma once

#include <memory>

#include "widgets/task_list_shared.h"

namespace lumenfold {

class Chapter;

// The divider with a chapter's name above the chapter's tasks in a list.
class ChapterSeparator : public ThemedView {
  Q_OBJECT

 public:
  explicit ChapterSeparator(std::shared_ptr<Chapter> chapter, QWidget* parent = nullptr);

  const std::shared_ptr<Chapter>& chapter() const { return chapter_; }

 private:
  std::shared_ptr<Chapter> chapter_;
};

}  // namespace lumenfold
