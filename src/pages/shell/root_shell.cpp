#include "pages/shell/root_shell.h"

#include <QVBoxLayout>

#include "pages/shell/home_shell.h"
#include "widgets/layout_scope.h"
#include "widgets/page_navigator.h"

namespace lumenfold {

RootShell::RootShell(QWidget* parent) : QWidget(parent) {
  LayoutScope::installProbing(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Narrow windows keep the desktop shell until the mobile one exists.
  home_ = new HomeShell;
  navigator_ = new PageNavigator(home_, this);
  layout->addWidget(navigator_);
}

}  // namespace lumenfold
