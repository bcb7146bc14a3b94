#include "pages/settings/preference_sections.h"

namespace lumenfold {

AppearanceSection::AppearanceSection(QWidget* parent) : QWidget(parent) {}

SchedulingSection::SchedulingSection(QWidget* parent) : QWidget(parent) {}

ReflectSection::ReflectSection(QWidget* parent) : QWidget(parent) {}

}  // namespace lumenfold
