#include "pages/projects/projects_page.h"

namespace lumenfold {

ProjectsPage::ProjectsPage(QWidget* parent) : QWidget(parent) {}

ProjectsPage::~ProjectsPage() = default;

}  // namespace lumenfold
