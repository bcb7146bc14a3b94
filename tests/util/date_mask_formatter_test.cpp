#include "util/date_mask_formatter.h"

#include <gtest/gtest.h>

using namespace lumenfold;

namespace {

// Describes a value as text with "|" at the caret.
std::string show(const TextEditValue& v) {
  QString s = v.text;
  if (v.selectionStart == v.selectionEnd) {
    s.insert(v.selectionStart, u'|');
  } else {
    s += QStringLiteral(" [%1,%2]").arg(v.selectionStart).arg(v.selectionEnd);
  }
  return s.toStdString();
}

// "ab|c" -> text "abc" with the caret at 2; no "|" puts the caret at the end.
TextEditValue at(const char* marked) {
  QString text = QString::fromUtf8(marked);
  qsizetype caret = text.indexOf(u'|');
  if (caret < 0) {
    caret = text.size();
  } else {
    text.remove(caret, 1);
  }
  return TextEditValue{text, static_cast<int>(caret), static_cast<int>(caret)};
}

std::string edit(const char* before, const char* after) {
  return show(DateMaskFormatter::formatEditUpdate(at(before), at(after)));
}

}  // namespace

TEST(DateMaskFormatter, ShapesEdits) {
  const struct {
    const char* before;
    const char* after;
    const char* shown;
  } cases[] = {
      // typing
      {"", "1", "1|"},
      {"1", "12", "12/|"},
      {"12/", "12/3", "12/3|"},
      {"12/3", "12/34", "12/34/|"},
      {"12/34/202", "12/34/2026", "12/34/2026|"},
      {"", "5", "5|"},
      {"5", "5/", "05/|"},
      {"05/7", "05/7/", "05/07/|"},
      {"12/", "12//", "12/|"},
      {"1", "1a", "1|"},
      // a ninth digit is dropped
      {"03/07/2026", "03/07/20261", "03/07/2026|"},
      // pasting
      {"", "3/7/2026", "03/07/2026|"},
      {"", "03072026", "03/07/2026|"},
      {"", "12-25-2026", "12/25/2026|"},
      {"", "1/2/3/4", "01/02/34|"},
      // deleting
      {"12/", "12", "1|"},
      {"12/34/", "12/34", "12/3|"},
      {"12/3", "12/", "12|"},
      {"1", "", "|"},
      {"12/34/2026", "12/34/202", "12/34/202|"},
      // editing inside: the caret stays after the same number of digits
      {"12/34/2026", "1|/34/2026", "0|1/34/2026"},
      {"12/34/2026", "12|34/2026", "1|3/42/026"},
      {"12/34/2026", "129|/34/2026", "12/0|9/3420"},
      {"12/34/2026", "|12/34/2026", "|12/34/2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edit(c.before, c.after), std::string(c.shown))
        << '"' << c.before << "\" -> \"" << c.after << '"';
  }
}

TEST(DateMaskFormatter, CaretComesFromTheSelectionEnd) {
  const auto shown = [](TextEditValue after) {
    return show(DateMaskFormatter::formatEditUpdate(
        TextEditValue{QStringLiteral("12/34/2026"), 10, 10}, after));
  };
  // A selection collapses at its end.
  EXPECT_EQ(shown({QStringLiteral("12/34/2026"), 0, 2}), "12|/34/2026");
  // Out-of-range and negative selections fall back to the ends.
  EXPECT_EQ(shown({QStringLiteral("12/34/2026"), 3, 99}), "12/34/2026|");
  EXPECT_EQ(shown({QStringLiteral("12/34/2026"), -1, 3}), "12/34/2026|");
  EXPECT_EQ(shown({QStringLiteral("12/34/2026"), 0, -5}), "12/34/2026|");
}
