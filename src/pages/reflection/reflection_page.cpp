#include "pages/reflection/reflection_page.h"

namespace lumenfold {

ReflectionPage::ReflectionPage(QWidget* parent) : QWidget(parent) {}

ReflectionPage::~ReflectionPage() = default;

}  // namespace lumenfold
