#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "widgets/kit/drag_manager.h"

namespace lumenfold {

// A payload resting this long over a dwell target arms it.
inline constexpr std::chrono::milliseconds kDwellArmDelay{450};

// The look of a dwell target.
enum class DwellState { idle, hovered, armed, refused };

// A drop target with two speeds and a reason for saying no: a quick drop
// calls `onDrop`, one after the payload rested kDwellArmDelay calls
// `onArmedDrop`, and a payload that `refusalFor` turns away shows the
// refused look and, only with `acceptRefused`, is still taken so that its
// drop can tell the sentence. It paints nothing: its widget repaints on
// `stateChanged` and reads `state()`.
class DwellDragTarget : public QObject {
  Q_OBJECT

 public:
  struct Config {
    // The payloads it is a target for at all; others pass by unseen. None:
    // every payload.
    std::function<bool(const DragPayload&)> takes;
    std::function<std::optional<QString>(const DragPayload&)> refusalFor;
    bool acceptRefused = false;
    std::function<void(const DropDetails&)> onArmedDrop;
    std::function<void(const DropDetails&)> onDrop;
    std::function<void(const QString&)> onRefusedDrop;
  };

  DwellDragTarget(QWidget* widget, Config config);

  DwellState state() const;
  QWidget* widget() const { return target_->widget(); }

 signals:
  void stateChanged(DwellState state);

 private:
  bool willAccept(const DragPayload& payload);
  void leave();
  void drop(const DropDetails& details);
  void disarm();
  void onArmed();
  // Sends the look when it changed.
  void show();

  Config config_;
  DropTarget* target_;
  DragTimer* timer_;
  bool armed_ = false;
  std::optional<QString> reason_;
  bool hoverTaken_ = false;
  bool hoverTurnedAway_ = false;
  DwellState shown_ = DwellState::idle;
};

// The `takes` test of targets of one payload type.
template <class T>
bool payloadIs(const DragPayload& payload) {
  return payload.is<T>();
}

}  // namespace lumenfold
