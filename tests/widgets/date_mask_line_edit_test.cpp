/*
 * Puts a line edit that forces its text into a mm/dd/yyyy shape through simulated keys, insert,
 * paste and setText. The tests check the text left after masking and, where the caret matters, its
 * position. The widget is new in each test, so no text carries over from one to the next.
 */
#include "widgets/kit/date_mask_line_edit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace lumenfold;

TEST(DateMaskLineEdit, ShowsTheHint) {
  DateMaskLineEdit edit;
  EXPECT_EQ(edit.placeholderText(), QStringLiteral("mm/dd/yyyy"));
}

TEST(DateMaskLineEdit, TypingInsertsSeparatorsAndPads) {
  DateMaskLineEdit edit;
  // The slash arrives with the second digit, so the caret ends at 3, past the separator.
  QTest::keyClicks(&edit, QStringLiteral("12"));
  EXPECT_EQ(edit.text(), QStringLiteral("12/"));
  EXPECT_EQ(edit.cursorPosition(), 3);

  edit.clear();
  // A slash after a single digit closes that part, so 5 becomes 05 and, below, 7 becomes 07.
  QTest::keyClicks(&edit, QStringLiteral("5/"));
  EXPECT_EQ(edit.text(), QStringLiteral("05/"));
  QTest::keyClicks(&edit, QStringLiteral("7/2026"));
  EXPECT_EQ(edit.text(), QStringLiteral("05/07/2026"));
  // The mask is full at ten characters, so a further digit changes neither the text nor the caret.
  QTest::keyClicks(&edit, QStringLiteral("9"));
  EXPECT_EQ(edit.text(), QStringLiteral("05/07/2026"));
  EXPECT_EQ(edit.cursorPosition(), 10);
}

TEST(DateMaskLineEdit, BackspaceOverASeparatorTakesTheDigitBeforeIt) {
  DateMaskLineEdit edit;
  QTest::keyClicks(&edit, QStringLiteral("12"));
  ASSERT_EQ(edit.text(), QStringLiteral("12/"));
  // One key press takes both the slash and the 2 before it, so "12/" becomes "1" and the caret
  // goes from 3 to 1.
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), QStringLiteral("1"));
  EXPECT_EQ(edit.cursorPosition(), 1);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), QString());
}

TEST(DateMaskLineEdit, PastedTextIsMasked) {
  DateMaskLineEdit edit;
  edit.insert(QStringLiteral("3/7/2026"));
  EXPECT_EQ(edit.text(), QStringLiteral("03/07/2026"));
  EXPECT_EQ(edit.cursorPosition(), 10);

  // With everything selected the paste replaces the full date, and the dashes come out as slashes.
  edit.selectAll();
  QGuiApplication::clipboard()->setText(QStringLiteral("12-25-2026"));
  edit.paste();
  EXPECT_EQ(edit.text(), QStringLiteral("12/25/2026"));
}

TEST(DateMaskLineEdit, AnEditIsMaskedOnce) {
  DateMaskLineEdit edit;
  edit.setText(QStringLiteral("12/"));
  // Typing a letter over the separator leaves "12x", which masks to "12";
  // masking "12" again against "12/" would also take the 2.
  edit.setSelection(2, 1);
  QTest::keyClicks(&edit, QStringLiteral("x"));
  EXPECT_EQ(edit.text(), QStringLiteral("12"));
  EXPECT_EQ(edit.cursorPosition(), 2);
}

TEST(DateMaskLineEdit, SignalsCarryOnlyTheMaskedText) {
  DateMaskLineEdit edit;
  QSignalSpy changed(&edit, &QLineEdit::textChanged);
  QSignalSpy edited(&edit, &QLineEdit::textEdited);
  QTest::keyClicks(&edit, QStringLiteral("5/"));
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("05/"));
  // The raw "5/" exists briefly before masking pads it, and listeners must not see it.
  for (const auto& args : changed) EXPECT_NE(args.at(0).toString(), QStringLiteral("5/"));
  ASSERT_FALSE(edited.isEmpty());
  EXPECT_EQ(edited.last().at(0).toString(), QStringLiteral("05/"));
}

TEST(DateMaskLineEdit, FullDatesSetFromCodeAreKept) {
  DateMaskLineEdit edit;
  edit.setText(QStringLiteral("03/07/2026"));
  EXPECT_EQ(edit.text(), QStringLiteral("03/07/2026"));
  // Clearing from code must leave no separator behind.
  edit.setText(QString());
  EXPECT_EQ(edit.text(), QString());
}

TEST(DateMaskLineEdit, EnterFinishesEditingWithoutDisturbingTheNextEdit) {
  DateMaskLineEdit edit;
  QSignalSpy finished(&edit, &QLineEdit::editingFinished);
  QTest::keyClicks(&edit, QStringLiteral("12"));
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_EQ(finished.count(), 1);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), QStringLiteral("1"));
}
