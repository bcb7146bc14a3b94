#pragma once

#include <QLayout>
#include <QList>
#include <QPointer>
#include <vector>

namespace lumenfold {

// A column of rows, each as tall as it asks for the column's width, and a
// closing stretch that takes what is left. Only the rows near what is in
// view are placed and shown; the others stay hidden, so a long column costs
// a frame what its visible part costs. Row heights are kept until their
// rows are replaced, the width changes or `forgetHeights` is called.
class RowColumn : public QLayout {
 public:
  explicit RowColumn(QWidget* parent);
  ~RowColumn() override;

  // Puts `added` in place of `removed` rows from `from` on; the removed
  // rows are taken out of the column, not deleted.
  void replaceRows(int from, int removed, const QList<QWidget*>& added);
  int rowCount() const { return int(rows_.size()); }
  QWidget* row(int i) const { return rows_[i]; }
  // The row that is or holds `descendant`, or -1.
  int rowIndexOf(const QWidget* descendant) const;
  void forgetHeights();
  // Shows the rows near what is in view now; call when an ancestor moved
  // or was resized.
  void follow();

  // QLayout
  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override { return Qt::Vertical; }

 private:
  // Row heights at one width: -1 until measured; the tops of the rows and
  // the total at the end.
  struct Measures {
    int width = -1;
    std::vector<int> heights;
    std::vector<int> tops;
    bool topsStale = true;
  };

  // Measures rows at `width`: all of them when the width is new, else only
  // those not yet measured.
  const Measures& measure(int width) const;
  // The band of the column, in its widget's coordinates, near enough to
  // what is in view to be shown.
  std::pair<int, int> band() const;
  void place();

  QList<QWidget*> rows_;
  QList<QLayoutItem*> items_;  // one per row, then the stretch
  QLayoutItem* stretch_ = nullptr;
  QWidget* box_ = nullptr;
  // Two widths: a layout pass may ask with and without a scroll bar in
  // turns. The third slot serves every other width from the widest row's
  // natural one up: no row wraps there, so the heights are the same at all
  // of them. The size hint asks at that natural width, which grows with
  // each keystroke while the line typed into is the widest.
  mutable Measures measures_[3];
  static constexpr int kUnwrapped = -2;
  mutable Measures* latest_ = &measures_[0];
  mutable int hintWidth_ = -1;
  mutable int minimumWidth_ = -1;
  QRect area_;
  int shownFirst_ = 0;
  int shownEnd_ = 0;
};

}  // namespace lumenfold
