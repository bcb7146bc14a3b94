#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "widgets/markdown/inline_text.h"
#include "widgets/markdown/linkable_text.h"

namespace lumenfold {

class RowColumn;

// The style of a header line: bold, grown by the header scale, and in the
// variant colour for the two smallest levels.
MarkdownTextStyle markdownHeaderStyle(const MarkdownTextStyle& style, int level);

// A note shown read-only: one row per line with bullets, numbers,
// checkboxes, headers and quotes drawn, bold, italic and typeset math, and
// web addresses as links. Ticking a box hands the changed text to
// `onChanged`; without it the boxes are disabled. The view keeps showing
// its text until it is given a new one.
class MarkdownReadText : public QWidget {
  Q_OBJECT

 public:
  using ChangeHandler = std::function<void(const QString&)>;

  MarkdownReadText(const QString& text, const QFont& style, ChangeHandler onChanged = {},
                   QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  void setLinkOpener(LinkOpener opener);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Keeps the rows of the lines the text shares with `before`, the text
  // the rows show.
  void rebuild(const QString& before);
  void rebuildAll();
  QWidget* lineView(const QString& line);
  QWidget* contentView(const QString& piece, const MarkdownTextStyle& style);
  // The line of the row that holds `child`.
  int lineOf(const QWidget* child) const;
  // Only rows near the view are shown; whatever scrolls an ancestor moves
  // what is near.
  void watchAncestors();

  QString text_;
  RowColumn* column_ = nullptr;
  QList<QPointer<QWidget>> watched_;
  bool toggling_ = false;
  MarkdownTextStyle style_;
  ChangeHandler onChanged_;
  LinkOpener opener_ = desktopLinkOpener();
};

}  // namespace lumenfold
