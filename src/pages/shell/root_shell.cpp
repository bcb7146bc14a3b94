#include "pages/shell/root_shell.h"

#include <QVBoxLayout>

#include "pages/shell/home_shell.h"
#include "pages/shell/mobile_shell.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/page_navigator.h"

namespace lumenfold {

namespace {

// Made in the tree: some pages look their scopes up as they are built.
QWidget* makeShell(bool mobile, QWidget* parent) {
  if (mobile) return new MobileShell(parent);
  return new HomeShell(parent);
}

}  // namespace

RootShell::RootShell(QWidget* parent) : QWidget(parent) {
  layout_ = LayoutScope::installProbing(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  navigator_ = new PageNavigator(nullptr, this);
  layout->addWidget(navigator_);
  navigator_->replaceBase(makeShell(layout_->isMobile(), navigator_));
  connect(layout_, &LayoutScope::mobileChanged, this, &RootShell::swapShell);
}

HomeShell* RootShell::homeShell() const { return qobject_cast<HomeShell*>(navigator_->base()); }

MobileShell* RootShell::mobileShell() const {
  return qobject_cast<MobileShell*>(navigator_->base());
}

void RootShell::swapShell(bool mobile) {
  // The new shell takes the router's handlers as it joins the tree, before
  // the old one lets go of the slots it still holds.
  navigator_->replaceBase(makeShell(mobile, navigator_));
}

}  // namespace lumenfold
