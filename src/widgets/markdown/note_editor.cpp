/*
 * A text field that keeps its own height equal to that of its content. Changes of document size,
 * resizes and, after measureBlocks, layout updates lead to fit, which works out the height and
 * fixes it.
 */
#include "widgets/markdown/note_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace lumenfold {

bool losesFocus(const QEvent* event) {
  if (event->type() != QEvent::FocusOut) return false;
  const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

NoteEditor::NoteEditor() {
  setObjectName(QStringLiteral("noteEditor"));
  setFrameShape(QFrame::NoFrame);
  setStyleSheet(
      QStringLiteral("QPlainTextEdit, QPlainTextEdit:focus { border: none; padding: 0; background: "
                     "transparent; }"));
  viewport()->setAutoFillBackground(false);
  // fit adds only the widget's own margins, so a document margin would be missing from the height.
  document()->setDocumentMargin(0);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The plain layout counts its size in lines.
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          &NoteEditor::fit);
}

void NoteEditor::measureBlocks() {
  measured_ = true;
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] {
    // A burst of updates queues a single fit. The flag is cleared before fit runs, so an update
    // raised during it can queue another.
    if (std::exchange(fitQueued_, true)) return;
    QTimer::singleShot(0, this, [this] {
      fitQueued_ = false;
      fit();
    });
  });
}

void NoteEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  // A new width can wrap lines differently and so change the height.
  fit();
}

void NoteEditor::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  if (losesFocus(event) && onFocusLost) onFocusLost();
}

void NoteEditor::fit() {
  const int margins = contentsMargins().top() + contentsMargins().bottom();
  int wanted = 0;
  if (measured_) {
    qreal blocks = 0;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
      blocks += layout->blockBoundingRect(b).height();
    wanted = static_cast<int>(std::ceil(blocks)) + margins;
  } else {
    const double lines = document()->documentLayout()->documentSize().height();
    // Three lines at a spacing of 17 give 51 plus margins; an empty note keeps the height of one
    // line.
    wanted =
        std::max(1, static_cast<int>(std::ceil(lines))) * fontMetrics().lineSpacing() + margins;
  }
  // Fixing the height causes a resize, which calls fit again; the comparison ends that round once
  // the height is right.
  if (wanted != height()) setFixedHeight(wanted);
}

}  // namespace lumenfold
