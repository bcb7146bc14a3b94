#pragma once

#include <QWidget>

namespace lumenfold {

// A settings body.
class NotificationsSection : public QWidget {
  Q_OBJECT

 public:
  explicit NotificationsSection(QWidget* parent = nullptr);
};

}  // namespace lumenfold
