#pragma once

#include <QString>

namespace lumenfold {

// A text field's content with its selection (start == end is a caret).
struct TextEditValue {
  QString text;
  int selectionStart = -1;
  int selectionEnd = -1;

  bool operator==(const TextEditValue&) const = default;
};

// Holds a date field to MM/DD/YYYY while the user types: separators appear
// on their own, a single month or day digit followed by "/" gains a leading
// zero, digits beyond eight are dropped, and backspacing over a separator
// also removes the digit in front of it.
class DateMaskFormatter {
 public:
  // Given the text before an edit and the text with selection after it,
  // answers the text to show with a collapsed selection at the new caret.
  static TextEditValue formatEditUpdate(const TextEditValue& oldValue,
                                        const TextEditValue& newValue);

 private:
  static QString digitsOf(const QString& text);
  static int digitCount(QStringView text);
  static QString mask(const QString& digits, bool trailingSeparator);
  static int caretAfterDigits(const QString& masked, int n);
};

}  // namespace lumenfold
