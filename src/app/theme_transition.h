#pragma once

#include <QPixmap>
#include <QWidget>

#include "util/color_scheme.h"
#include "widgets/kit/theme.h"

namespace lumenfold {

// Each channel moved linearly from `a` to `b`; t = 0 gives a, 1 gives b.
Argb lerpArgb(Argb a, Argb b, double t);
// Every colour role moved from `a` to `b`; the brightness is b's from
// halfway on.
ColorScheme lerpScheme(const ColorScheme& a, const ColorScheme& b, double t);
// The colours moved from `a` to `b`; the rest is b's.
Theme lerpTheme(const Theme& a, const Theme& b, double t);

// A theme change on screen: the window's look before the change, painted
// over its look after it with an opacity that falls to 0. Both looks are
// pictures taken once, so a frame costs two blits however many widgets the
// window holds; for flat colours the blend equals the per-channel lerp of
// the two themes. It covers its parent and lets every input through.
class ThemeCrossFade : public QWidget {
  Q_OBJECT

 public:
  ThemeCrossFade(QPixmap before, QPixmap after, QWidget* parent);

  // Of the look before the change: 1 at the start, 0 at the end.
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap before_;
  QPixmap after_;
  double opacity_ = 1;
};

// Light or dark as the desktop asks, read from the application's palette
// the first time this is asked, before the root view replaces it.
Brightness platformBrightness();

}  // namespace lumenfold
