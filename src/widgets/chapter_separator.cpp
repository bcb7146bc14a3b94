/*
 * Builds a list divider that keeps shared ownership of its chapter.
 */
#include "widgets/chapter_separator.h"

#include "models/chapter.h"

namespace lumenfold {

ChapterSeparator::ChapterSeparator(std::shared_ptr<Chapter> chapter, QWidget* parent)
    : ThemedView(parent), chapter_(std::move(chapter)) {}

}  // namespace lumenfold
