#pragma once

#include <QWidget>

namespace lumenfold {

// The projects screen: one project canvas at a time.
class ProjectsPage : public QWidget {
  Q_OBJECT

 public:
  explicit ProjectsPage(QWidget* parent = nullptr);
  ~ProjectsPage() override;
};

}  // namespace lumenfold
