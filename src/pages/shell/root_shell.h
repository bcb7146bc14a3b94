#pragma once

#include <QWidget>

namespace lumenfold {

class HomeShell;
class LayoutScope;
class MobileShell;
class PageNavigator;

// The innermost screen of the root: it tells the views below whether the
// window is narrow enough for the mobile layout, asking again on every
// resize, and shows the shell of that layout under the stack of
// full-screen pages. Crossing the threshold swaps the shells.
class RootShell : public QWidget {
  Q_OBJECT

 public:
  explicit RootShell(QWidget* parent = nullptr);

  // The shell shown now; the other one is null.
  HomeShell* homeShell() const;
  MobileShell* mobileShell() const;
  PageNavigator* navigator() const { return navigator_; }

 private:
  void swapShell(bool mobile);

  LayoutScope* layout_;
  PageNavigator* navigator_;
};

}  // namespace lumenfold
