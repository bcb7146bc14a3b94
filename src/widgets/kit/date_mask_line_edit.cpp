#include "widgets/kit/date_mask_line_edit.h"

#include <QValidator>

#include "util/date_mask_formatter.h"

namespace lumenfold {

// The line edit hands every change to its validator before it emits
// textEdited/textChanged, and adopts the text and cursor the validator
// writes back. Reformatting there, rather than calling setText from a
// textEdited slot, keeps the signals from reporting the unmasked text.
class DateMaskLineEdit::MaskValidator : public QValidator {
 public:
  explicit MaskValidator(DateMaskLineEdit* edit) : QValidator(edit), edit_(edit) {}

  State validate(QString& input, int& pos) const override {
    // Unchanged text (acceptability checks on Enter and focus loss) and
    // the mask's own result coming back are left alone.
    if (input == edit_->committed_) return Acceptable;
    if (edit_->reformatted_ && input == *edit_->reformatted_) return Acceptable;

    const TextEditValue out = DateMaskFormatter::formatEditUpdate(
        TextEditValue{edit_->committed_, -1, -1}, TextEditValue{input, pos, pos});
    if (out.text != input) edit_->reformatted_ = out.text;
    input = out.text;
    pos = out.selectionEnd;
    return Acceptable;
  }

 private:
  DateMaskLineEdit* edit_;
};

DateMaskLineEdit::DateMaskLineEdit(QWidget* parent) : QLineEdit(parent) {
  setPlaceholderText(QStringLiteral("mm/dd/yyyy"));
  setValidator(new MaskValidator(this));
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    committed_ = text;
    reformatted_.reset();
  });
}

}  // namespace lumenfold
