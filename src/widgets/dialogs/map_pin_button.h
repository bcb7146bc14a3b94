#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QToolButton;

namespace lumenfold {

// Hands a web address to the outside world (the desktop's browser).
using UrlOpener = std::function<void(const QUrl&)>;
// Opens through the desktop's URL handler without waiting for it.
UrlOpener desktopUrlOpener();

// A small place-marker button that opens a map search for the place; an
// empty box when the place is blank.
class MapPinButton : public QWidget {
  Q_OBJECT

 public:
  MapPinButton(const QString& place, int iconSize, QWidget* parent = nullptr,
               UrlOpener opener = desktopUrlOpener());

  // Null when the place is blank.
  QToolButton* button() const { return button_; }

 private:
  QToolButton* button_ = nullptr;
};

}  // namespace lumenfold
