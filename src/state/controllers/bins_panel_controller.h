#pragma once

#include <QObject>
#include <functional>
#include <optional>

namespace lumenfold {

enum class BinsPanelState { collapsed, mid, full };
enum class BinsPanelAction { half, full, collapse };

// The bins panel's value: the share of the column's height given to the
// bins and the drag in progress.
struct BinsPanelValue {
  // The fraction at which the current drag began.
  std::optional<double> dragFrom;
  bool dragging = false;
  double fraction = 0.5;
  bool operator==(const BinsPanelValue&) const = default;
};

// Not finite gives 0.5; clamped to 0..1; from 0.85 up it snaps open, at
// 0.12 and below it snaps shut.
double binsSnap(double fraction);

// How far the bins panel is open. Every settled fraction goes to the
// settle callback, so its owner can keep it.
class BinsPanelController : public QObject {
  Q_OBJECT

 public:
  using SettleCallback = std::function<void(double)>;

  explicit BinsPanelController(SettleCallback onSettle, QObject* parent = nullptr);

  const BinsPanelValue& value() const { return value_; }
  double fraction() const { return value_.fraction; }

  // Moves the fraction during a drag; not snapped, not settled.
  void dragBy(double delta);
  // Ends a drag at the snapped fraction.
  void release();
  void apply(BinsPanelAction action);
  // Back to rest at the snapped fraction, without the settle callback: for
  // the owner's stored value.
  BinsPanelValue reset(double fraction);

 signals:
  void changed();

 private:
  void setValue(const BinsPanelValue& value);
  void settle(double fraction);

  SettleCallback onSettle_;
  BinsPanelValue value_;
};

}  // namespace lumenfold
