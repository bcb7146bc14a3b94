#pragma once

#include <QStackedWidget>

#include "widgets/kit/scope.h"

class QKeyEvent;

namespace lumenfold {

// The window's stack of full-screen pages: the shell at the bottom and the
// pages pushed over it, the top one shown. Pages reach it through its scope.
class PageNavigator : public QStackedWidget {
  Q_OBJECT

 public:
  // `base` stays at the bottom and is never popped; without one, the first
  // replaceBase gives it.
  explicit PageNavigator(QWidget* base, QWidget* parent = nullptr);

  static PageNavigator& of(const QWidget* widget) { return Scope<PageNavigator>::of(widget); }
  static PageNavigator* maybeOf(const QWidget* widget) {
    return Scope<PageNavigator>::maybeOf(widget);
  }

  // Shows `page` over everything, owned from now on.
  void push(QWidget* page);
  // Drops the top page and shows the one below; false with only the base.
  bool pop();
  // Drops `page` and every page above it; false when it is not pushed here.
  bool popPage(const QWidget* page);
  QWidget* top() const;
  // The page here that holds `view`; none when `view` is on no page here.
  QWidget* pageHolding(const QWidget* view) const;
  QWidget* base() const { return widget(0); }
  // Puts `base` at the bottom in place of the old one, which goes later;
  // the pages above stay.
  void replaceBase(QWidget* base);
  // The pushed pages, the base not counted.
  int depth() const { return count() - 1; }

 signals:
  void pagesChanged();
};

// Escape, the back key or Alt+Left: what leaves a full-screen page.
bool isBackKey(const QKeyEvent* event);
// Accepts the shortcut override of a back key, so a page that leaves on it
// gets the key ahead of the window's shortcuts; answers whether it did.
bool claimBackKey(QEvent* event);

}  // namespace lumenfold
