/*
 * Builds the switcher widget and remembers whether it shows the name.
 */
#include "widgets/user_switcher.h"

namespace lumenfold {

UserSwitcher::UserSwitcher(bool showName, QWidget* parent) : QWidget(parent), showName_(showName) {}

}  // namespace lumenfold
