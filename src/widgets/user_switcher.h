#pragma once

#include <QWidget>

namespace lumenfold {

// The current local profile's avatar (and, in the wide form, its name); a
// click opens the sheet of profiles.
class UserSwitcher : public QWidget {
  Q_OBJECT

 public:
  explicit UserSwitcher(bool showName, QWidget* parent = nullptr);

 private:
  bool showName_;
};

}  // namespace lumenfold
