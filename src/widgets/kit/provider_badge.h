#pragma once

#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QPainter;

namespace lumenfold {

struct Theme;

// The four-colour "G" of Google, in the square of the canvas's shorter
// side, centred.
struct GoogleGlyphPainter {
  static void paint(QPainter& painter, const QRectF& canvas);
};

// A white "O" on the Outlook blue.
class OutlookGlyph : public QWidget {
  Q_OBJECT

 public:
  explicit OutlookGlyph(double size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double size_;
};

// The small round badge of an event that comes from a connected calendar:
// "google", "outlook", or anything else for a feed. With neither a tap
// message nor a long press it takes no pointer input (its parent gets the
// clicks) and only shows its tooltip.
class ProviderBadge : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kDimmedOpacity = 0.55;
  static constexpr std::chrono::milliseconds kLongPress{500};

  ProviderBadge(QString provider, double size, std::optional<QString> tapMessage = std::nullopt,
                std::function<void()> onLongPress = {},
                std::optional<QString> tooltip = std::nullopt, bool dimmed = false,
                QWidget* parent = nullptr);

  // "Synced from …, always locked" for the provider.
  static QString standardTooltip(const QString& provider);
  // The badge as painted into `box`, for painted surfaces that show it
  // without a widget; `layer` is a hover or pressed state layer's opacity.
  static void paint(QPainter& p, const QRectF& box, const QString& provider, const Theme& theme,
                    bool dimmed, double layer = 0);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool interactive() const { return tapMessage_.has_value() || bool(onLongPress_); }

  QString provider_;
  double size_;
  std::optional<QString> tapMessage_;
  std::function<void()> onLongPress_;
  bool dimmed_;
  bool pressed_ = false;
  bool hovered_ = false;
  QTimer longPress_;
};

}  // namespace lumenfold
