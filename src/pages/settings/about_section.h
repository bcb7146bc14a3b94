#pragma once

#include <QWidget>

namespace lumenfold {

// A settings body.
class AboutSection : public QWidget {
  Q_OBJECT

 public:
  explicit AboutSection(QWidget* parent = nullptr);
};

}  // namespace lumenfold
