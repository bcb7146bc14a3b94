#pragma once

#include <QWidget>

namespace lumenfold {

class HomeShell;
class PageNavigator;

// The innermost screen of the root: it tells the views below whether the
// window is narrow enough for the mobile layout, asking again on every
// resize, and shows the desktop shell under the stack of full-screen pages.
class RootShell : public QWidget {
  Q_OBJECT

 public:
  explicit RootShell(QWidget* parent = nullptr);

  HomeShell* homeShell() const { return home_; }
  PageNavigator* navigator() const { return navigator_; }

 private:
  HomeShell* home_;
  PageNavigator* navigator_;
};

}  // namespace lumenfold
