#pragma once

#include <QWidget>

namespace lumenfold {

// A settings body.
class AppearanceSection : public QWidget {
  Q_OBJECT

 public:
  explicit AppearanceSection(QWidget* parent = nullptr);
};

// A settings body.
class SchedulingSection : public QWidget {
  Q_OBJECT

 public:
  explicit SchedulingSection(QWidget* parent = nullptr);
};

// A settings body.
class ReflectSection : public QWidget {
  Q_OBJECT

 public:
  explicit ReflectSection(QWidget* parent = nullptr);
};

}  // namespace lumenfold
