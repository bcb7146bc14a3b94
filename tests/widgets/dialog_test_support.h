#pragma once

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>

namespace lumenfold::test {

// The visible dialog of type T that was opened last, or null.
template <class T = QDialog>
T* shownDialog() {
  T* found = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible()) found = dialog;
  }
  return found;
}

// A button's text as the user reads it ("&&" shows as "&").
inline QString visibleText(const QAbstractButton* button) {
  QString text = button->text();
  return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// The button under `root` that reads `text`, or null.
inline QAbstractButton* buttonReading(QWidget* root, const QString& text) {
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
    if (visibleText(button) == text) return button;
  }
  return nullptr;
}

// The visible texts of the push buttons under `root`, left to right.
QStringList buttonTexts(QWidget* root);

// Ctrl+Enter (or Ctrl and the keypad's Enter) typed into `field` of the
// dialog, made the active window first as the desktop makes an opened one.
inline void ctrlEnter(QDialog* dialog, QWidget* field, Qt::Key key = Qt::Key_Return) {
  QApplication::setActiveWindow(dialog);
  QTest::keyClick(field, key,
                  key == Qt::Key_Enter ? Qt::ControlModifier | Qt::KeypadModifier
                                       : Qt::KeyboardModifiers(Qt::ControlModifier));
}

// The main window the dialogs open over.
class TestWindow : public QWidget {
 public:
  TestWindow();
};

// Saves the widget as <name>.png in LUMENFOLD_SNAPSHOT_DIR when set.
void snapshot(QWidget* widget, const QString& name);

// Runs the event loop until the condition holds or a second has passed.
bool waitUntil(const std::function<bool()>& condition);

template <class T>
T await(QCoro::Task<T>& task) {
  return QCoro::waitFor(task);
}

}  // namespace lumenfold::test
