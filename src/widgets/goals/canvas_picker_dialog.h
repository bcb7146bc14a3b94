#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace lumenfold {

class AppState;
class Canvas;

struct CanvasPickerOptions {
  // Offers "New canvas", which answers "".
  bool allowNew = true;
  std::optional<QString> excludeCanvasId{};
  // Only canvases outside any share; else shared ones the user may edit too.
  bool ownNonSharedOnly = false;
  QString title = QStringLiteral("Move goal to…");
};

// The root projects the picker offers, in canvas-store order.
std::vector<std::shared_ptr<Canvas>> canvasPickerCandidates(AppState& state,
                                                            const CanvasPickerOptions& options);

// Asks for a project to move or link goals to. Answers its id, "" for
// "New canvas", or none when dismissed; the caller acts on the answer.
QCoro::Task<std::optional<QString>> showCanvasPickerDialog(QWidget* context, AppState& state,
                                                           CanvasPickerOptions options = {});

}  // namespace lumenfold
