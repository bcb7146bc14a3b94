#pragma once

#include <QWidget>

namespace lumenfold {

// A settings body.
class WeatherSection : public QWidget {
  Q_OBJECT

 public:
  explicit WeatherSection(QWidget* parent = nullptr);
};

}  // namespace lumenfold
