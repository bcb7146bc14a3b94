#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <optional>

namespace lumenfold {

// The small line-based markdown dialect of notes. Every function here is a
// pure function of text and text-field values; offsets are UTF-16 code
// units, as QString and the text field count them.

enum class MdLineKind { plain, bullet, ordered, checkbox, header, quote };

struct MdLine {
  MdLineKind kind = MdLineKind::plain;
  // Just past the marker and its trailing space, indent included.
  int prefixEnd = 0;
  bool ticked = false;
  int level = 0;
  int number = 0;

  bool operator==(const MdLine&) const = default;
};

enum class MdSpanKind { marker, bold, italic, math };

struct MdElement {
  int start = 0;
  int end = 0;  // exclusive, delimiters included
  MdSpanKind kind = MdSpanKind::bold;
  int markerLength = 0;

  bool operator==(const MdElement&) const = default;
};

struct MdSpan {
  int start = 0;
  int end = 0;
  MdSpanKind kind = MdSpanKind::marker;

  bool operator==(const MdSpan&) const = default;
};

enum class TextAffinity { upstream, downstream };

struct TextSelection {
  int baseOffset = -1;
  int extentOffset = -1;
  TextAffinity affinity = TextAffinity::downstream;
  bool isDirectional = false;

  static TextSelection collapsed(int offset, TextAffinity affinity = TextAffinity::downstream) {
    return {offset, offset, affinity, false};
  }
  int start() const { return std::min(baseOffset, extentOffset); }
  int end() const { return std::max(baseOffset, extentOffset); }
  bool isValid() const { return baseOffset >= 0 && extentOffset >= 0; }
  bool isCollapsed() const { return baseOffset == extentOffset; }

  bool operator==(const TextSelection&) const = default;
};

struct TextRange {
  int start = -1;
  int end = -1;
  bool isValid() const { return start >= 0 && end >= 0; }

  bool operator==(const TextRange&) const = default;
};

// A text field's whole state: text, selection and the input method's
// composing range (invalid when nothing is being composed).
struct TextFieldValue {
  QString text;
  TextSelection selection;
  TextRange composing;

  bool operator==(const TextFieldValue&) const = default;
};

MdLine classifyLine(QStringView line);
QString leadingIndent(QStringView line);
QList<MdElement> inlineElements(QStringView text);
QList<MdSpan> inlineSpans(QStringView text);
double headerScale(int level);

TextFieldValue continueListOnNewline(const TextFieldValue& oldValue,
                                     const TextFieldValue& newValue);
TextFieldValue autoPairOnInput(const TextFieldValue& oldValue, const TextFieldValue& newValue);
std::optional<TextFieldValue> indentListLines(const TextFieldValue& value, bool outdent);

std::optional<QString> toggleCheckboxLine(const QString& text, int lineIndex);
std::optional<QString> toggleCheckboxAt(const QString& text, int offset);

std::optional<TextSelection> selectionWithoutTrailingNewline(const QString& text,
                                                             const TextSelection& selection);

QString markdownPreview(const QString& text);

// Input formatters for a note field in markdown mode, installed in this
// order so the pairing sees the list continuation's result.
struct MarkdownInputFormatter {
  static TextFieldValue formatEditUpdate(const TextFieldValue& oldValue,
                                         const TextFieldValue& newValue) {
    return continueListOnNewline(oldValue, newValue);
  }
};

struct MarkdownAutoPairFormatter {
  static TextFieldValue formatEditUpdate(const TextFieldValue& oldValue,
                                         const TextFieldValue& newValue) {
    return autoPairOnInput(oldValue, newValue);
  }
};

}  // namespace lumenfold
