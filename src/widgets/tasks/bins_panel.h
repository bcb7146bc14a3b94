#pragma once

#include <functional>
#include <optional>

#include "state/controllers/bins_panel_controller.h"
#include "widgets/kit/task_list_shared.h"

class QToolButton;

namespace lumenfold {

// Heights of the bins panel under the schedule grid, from the panel's value
// and the height the column offers below the bar. A panel that would be
// shorter than 72 px is hidden altogether.

// Not finite gives 0.5, else clamped to 0..1; 0 when the panel would be
// hidden at that height.
double binsEffectiveFraction(double fraction, double height);

// The height the bins are laid out at. During a drag it stays at the height
// the drag began with, so the bins do not reflow under the pointer; a drag
// from a hidden panel lays them out at the full height.
double binsFrozenContentHeight(const BinsPanelValue& value, double height);

// The height the panel takes now.
double binsRestContentHeight(const BinsPanelValue& value, double height);

// The schedule's hour height: 80 px with the panel shut, 40 px from half
// open up.
double binsScheduleHourHeight(double fraction);

// The bar over the bins panel: dragged up and down it resizes the panel;
// its two buttons switch it between shut, half and fully open.
class BinsPanelBar : public ThemedView {
  Q_OBJECT

 public:
  static constexpr int kHeight = 44;
  static constexpr int kButtonSize = 32;
  static constexpr int kHandleSize = 20;
  // Balances the two buttons so the handle sits in the bar's centre.
  static constexpr int kEndSpace = 80;

  struct Fields {
    BinsPanelState state = BinsPanelState::mid;
    std::function<void(BinsPanelAction)> onAction;
    // Pointer movement in pixels, downwards positive.
    std::function<void(double)> onDragDelta;
    std::function<void()> onDragEnd;
    bool showActions = true;
    std::optional<QString> label;
  };

  explicit BinsPanelBar(Fields fields, QWidget* parent = nullptr);

  BinsPanelState state() const { return fields_.state; }
  void setState(BinsPanelState state);
  // The buttons in order, left to right; none without actions.
  QToolButton* button(int index) const;
  // What each button does in a state, left to right.
  static std::pair<BinsPanelAction, BinsPanelAction> actionsFor(BinsPanelState state);
  static QString tooltipFor(BinsPanelAction action);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The buttons' tooltips and icons for the state.
  void showState();
  void restyle();

  Fields fields_;
  QToolButton* buttons_[2] = {nullptr, nullptr};
  std::optional<double> lastY_;
  bool dragging_ = false;
};

}  // namespace lumenfold
