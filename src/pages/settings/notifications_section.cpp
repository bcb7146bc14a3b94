#include "pages/settings/notifications_section.h"

namespace lumenfold {

NotificationsSection::NotificationsSection(QWidget* parent) : QWidget(parent) {}

}  // namespace lumenfold
