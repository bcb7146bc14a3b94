/*
 * Shows a pin button that hands a maps link for the place to the given opener on each click.
 */
#include "widgets/events/map_pin_button.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "util/map_links.h"
#include "widgets/kit/glyph_icons.h"

namespace lumenfold {

MapPinButton::MapPinButton(const QString& place, int iconSize, QWidget* parent, LinkOpener opener)
    : QWidget(parent) {
  const QString trimmed = place.trimmed();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // A blank place gets no button, and the widget shrinks to nothing.
  if (trimmed.isEmpty()) {
    setFixedSize(0, 0);
    return;
  }
  button_ = new QToolButton(this);
  button_->setAutoRaise(true);
  button_->setToolTip(QStringLiteral("Open in Maps"));
  button_->setCursor(Qt::PointingHandCursor);
  button_->setIcon(glyphIcon(Glyph::place, palette().color(QPalette::PlaceholderText), iconSize));
  button_->setIconSize(QSize(iconSize, iconSize));
  layout->addWidget(button_);
  // The link is built once, from the trimmed place, and kept in the handler together with the
  // opener.
  connect(button_, &QToolButton::clicked, this,
          [opener = std::move(opener), url = mapsUri(trimmed)] { opener(url); });
}

}  // namespace lumenfold
