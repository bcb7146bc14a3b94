#include "pages/settings/about_section.h"

namespace lumenfold {

AboutSection::AboutSection(QWidget* parent) : QWidget(parent) {}

}  // namespace lumenfold
