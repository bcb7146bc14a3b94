#pragma once

#include <QAbstractButton>

#include "state/controllers/app_router.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

// A destination as the rail and the bottom bar list them.
struct NavEntry {
  const char* label;
  Glyph outlined;
  Glyph filled;
  AppSurface surface;
};

// A destination of the navigation rail or the bottom bar: its icon on an
// indicator pill, outlined until selected, and its label below.
class NavDestination : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kHeight = 64;
  static constexpr int kIconSize = tokens::kIconXl;

  // With `labelOnlySelected` the label shows under the selected destination
  // only, and the others centre their icons.
  NavDestination(const QString& label, Glyph outlined, Glyph filled, bool labelOnlySelected,
                 QWidget* parent = nullptr);

  bool selected() const { return selected_; }
  void setSelected(bool selected);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Glyph outlined_;
  Glyph filled_;
  bool labelOnlySelected_;
  bool selected_ = false;
};

}  // namespace lumenfold
