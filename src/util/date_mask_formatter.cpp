/*
 * Re-formats the text of a date field after each edit. The edited text is reduced to at most eight
 * bare digits, the slashes are laid back over them, and the caret is placed by counting digits,
 * since slash positions shift between the two texts. The old text serves only to tell typing from
 * deleting and to notice that a lone separator was deleted. Nothing is kept between calls.
 */
#include "util/date_mask_formatter.h"

#include <algorithm>

namespace lumenfold {

namespace {

constexpr int kMaxDigits = 8;

// Narrower than QChar::isDigit, which also accepts the decimal digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

TextEditValue DateMaskFormatter::formatEditUpdate(const TextEditValue& oldValue,
                                                  const TextEditValue& newValue) {
  const QString& newText = newValue.text;
  const int newLength = static_cast<int>(newText.size());
  const bool growing = newText.size() > oldValue.text.size();

  int caret = std::clamp(newValue.selectionEnd, 0, newLength);
  // A negative end of the selection means there is no usable caret, so the edit counts as made at
  // the end.
  if (newValue.selectionStart < 0 || newValue.selectionEnd < 0) caret = newLength;

  QString digits = digitsOf(newText);
  int count = digitCount(QStringView(newText).left(caret));

  // Only a separator went away: take the digit in front of it with it, so
  // backspace does not stall on the "/". The bound guards texts that held
  // more digits than the mask keeps.
  if (newText.size() < oldValue.text.size() && count > 0 && count <= digits.size() &&
      digits == digitsOf(oldValue.text)) {
    // Deleting the slash of "12/" leaves "12", with the same digits as before; dropping the digit
    // at index 1 gives "1".
    digits.remove(count - 1, 1);
    --count;
  }

  const bool atEnd = caret >= newLength;
  // The slash is offered only while typing at the end: "12" becomes "12/" when it grows, but stays
  // "12" when reached by deleting.
  const QString text = mask(digits, growing && atEnd);
  const int newCaret = atEnd ? static_cast<int>(text.size()) : caretAfterDigits(text, count);
  return TextEditValue{text, newCaret, newCaret};
}

QString DateMaskFormatter::digitsOf(const QString& text) {
  QString digits;
  digits.reserve(kMaxDigits);
  // A month or day closes after two digits, or at a slash after one; other slashes and characters
  // are skipped. "1/2/2024" gives "01", then "0102", then "01022024".
  int segment = 0;  // 0 month, 1 day, 2 year
  int inSegment = 0;
  for (const QChar c : text) {
    if (digits.size() == kMaxDigits) break;
    if (isAsciiDigit(c)) {
      digits.append(c);
      if (segment < 2 && inSegment == 1) {
        ++segment;
        inSegment = 0;
      } else {
        ++inSegment;
      }
    } else if (c == u'/' && segment < 2 && inSegment == 1) {
      digits.insert(digits.size() - 1, u'0');
      ++segment;
      inSegment = 0;
    }
  }
  return digits;
}

int DateMaskFormatter::digitCount(QStringView text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), isAsciiDigit));
}

QString DateMaskFormatter::mask(const QString& digits, bool trailingSeparator) {
  QString out;
  out.reserve(digits.size() + 3);
  for (qsizetype i = 0; i < digits.size(); ++i) {
    if (i == 2 || i == 4) out.append(u'/');
    out.append(digits[i]);
  }
  if (trailingSeparator && (digits.size() == 2 || digits.size() == 4)) out.append(u'/');
  return out;
}

// Puts the caret right behind the nth digit, so ahead of a slash that follows it. With fewer than
// n digits it goes to the end.
int DateMaskFormatter::caretAfterDigits(const QString& masked, int n) {
  if (n < 1) return 0;
  int seen = 0;
  for (qsizetype i = 0; i < masked.size(); ++i) {
    if (masked[i] != u'/' && ++seen == n) return static_cast<int>(i) + 1;
  }
  return static_cast<int>(masked.size());
}

}  // namespace lumenfold
