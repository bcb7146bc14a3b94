/*
 * Keeps full-screen pages in a stacked widget whose index is the depth: the base at 0, the newest
 * page last. Pushing and popping change the end of the stack, move the focus along and announce
 * the change, while replacing the base works at index 0 beneath whatever is shown.
 */
#include "widgets/kit/page_navigator.h"

#include <QKeyEvent>

namespace lumenfold {

PageNavigator::PageNavigator(QWidget* base, QWidget* parent) : QStackedWidget(parent) {
  Scope<PageNavigator>::provide(this, this);
  if (base) addWidget(base);
}

void PageNavigator::push(QWidget* page) {
  addWidget(page);
  setCurrentWidget(page);
  page->setFocus(Qt::OtherFocusReason);
  emit pagesChanged();
}

bool PageNavigator::pop() {
  if (depth() == 0) return false;
  QWidget* page = widget(count() - 1);
  removeWidget(page);
  // Later: the click that asked for this may still be running in it.
  page->hide();
  page->deleteLater();
  setCurrentIndex(count() - 1);
  if (QWidget* below = currentWidget()) below->setFocus(Qt::OtherFocusReason);
  emit pagesChanged();
  return true;
}

bool PageNavigator::popPage(const QWidget* page) {
  const int at = indexOf(const_cast<QWidget*>(page));
  // Covers both -1 for a page that isn't in the stack and 0 for the base. For a page at 2 of 0..3,
  // the loop pops 3 and then 2, with one pagesChanged for each.
  if (at <= 0) return false;
  while (count() > at) pop();
  return true;
}

void PageNavigator::replaceBase(QWidget* base) {
  QWidget* old = widget(0);
  // Read before the stack is altered, since removing the old base can change the current page.
  QWidget* shown = currentWidget();
  insertWidget(0, base);
  if (old) {
    removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  setCurrentWidget(shown && shown != old ? shown : base);
  emit pagesChanged();
}

QWidget* PageNavigator::top() const { return currentWidget(); }

bool isBackKey(const QKeyEvent* event) {
  const bool altLeft = event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier;
  return event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back || altLeft;
}

bool claimBackKey(QEvent* event) {
  // The type test has to come first, as the cast is valid only for key events.
  if (event->type() != QEvent::ShortcutOverride || !isBackKey(static_cast<QKeyEvent*>(event)))
    return false;
  event->accept();
  return true;
}

QWidget* PageNavigator::pageHolding(const QWidget* view) const {
  for (const QWidget* w = view; w; w = w->parentWidget()) {
    // Pages are direct children of the stack, so the climb ends at the ancestor just below it.
    if (w->parentWidget() == this) return const_cast<QWidget*>(w);
  }
  return nullptr;
}

}  // namespace lumenfold
