#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "widgets/markdown/linkable_text.h"

class QToolButton;

namespace lumenfold {

// A small place-marker button that opens a map search for the place; an
// empty box when the place is blank.
class MapPinButton : public QWidget {
  Q_OBJECT

 public:
  MapPinButton(const QString& place, int iconSize, QWidget* parent = nullptr,
               LinkOpener opener = desktopLinkOpener());

  // Null when the place is blank.
  QToolButton* button() const { return button_; }

 private:
  QToolButton* button_ = nullptr;
};

}  // namespace lumenfold
