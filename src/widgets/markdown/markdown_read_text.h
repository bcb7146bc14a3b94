#pragma once

#include <QWidget>
#include <functional>

#include "widgets/markdown/inline_text.h"
#include "widgets/markdown/linkable_text.h"

namespace lumenfold {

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

 private:
  // Keeps the rows of the lines that did not change (`keep` false builds
  // every row anew).
  void rebuild(bool keep = true);
  QWidget* lineView(const QString& line);
  QWidget* contentView(const QString& piece, const MarkdownTextStyle& style);
  // The line of the row that holds `child`.
  int lineOf(const QWidget* child) const;

  QString text_;
  QStringList lines_;  // of the rows shown
  QList<QWidget*> rows_;
  bool toggling_ = false;
  MarkdownTextStyle style_;
  ChangeHandler onChanged_;
  LinkOpener opener_ = desktopLinkOpener();
};

}  // namespace lumenfold
