#pragma once

#include <QLineEdit>
#include <optional>

namespace lumenfold {

// A line edit whose typing, pasting and deleting are shaped into
// MM/DD/YYYY by DateMaskFormatter. Text set from code passes the mask too;
// a full date and the empty text pass unchanged.
class DateMaskLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit DateMaskLineEdit(QWidget* parent = nullptr);

 private:
  class MaskValidator;
  friend class MaskValidator;

  // The text as last shown, the "before" of the next edit.
  QString committed_;
  // The text the mask just produced; the line edit validates it once more
  // on its way in, and formatting it again would apply the edit twice.
  std::optional<QString> reformatted_;
};

}  // namespace lumenfold
