#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "models/batch_groups.h"
#include "widgets/kit/dwell_drag_target.h"
#include "widgets/kit/tokens.h"
#include "widgets/tasks/task_card.h"

class QPainter;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class DragSource;
class LayoutScope;
class SettingsController;
class ThemeScope;
struct Theme;

// --- The look of an append zone, shared with the card's batch strip.

// The base, tinted in the tertiary colour while a task hovers or is armed.
QColor batchDropTint(const Theme& theme, DwellState look, const QColor& base);
QColor batchDropEdgeColor(const Theme& theme, DwellState look);
// Fills `box`: an armed tint and a 2.5 px bottom border.
void batchAppendUnderline(QPainter& p, const QRectF& box, const Theme& theme, DwellState look);

// The batches the user folded, for every stack below the host that
// publishes it. Never stored, so every batch shows open after a restart.
class BatchFolds : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  bool folded(const QString& batchId) const { return ids_.contains(batchId); }
  void toggle(const QString& batchId);

 signals:
  void changed();

 private:
  QSet<QString> ids_;
};

// One batch as a stitched stack of cards: open, card under card with gap
// dividers and a collapse strip below; or collapsed, the first card with a
// layer per further member peeking out under it. It drags as one piece and,
// with the batch-drag preference, its bottom takes tasks to append.
class BatchStack : public QWidget {
  Q_OBJECT

 public:
  using TaskPtr = std::shared_ptr<Task>;

  struct Fields {
    // One batch's members in batch order; the first names the batch.
    std::vector<TaskPtr> tasks;
    OrderedTasks orderedTasks;
    std::optional<bool> withCheckbox;
    std::optional<int> maxNameLines;
    bool showGoal = true;
    // Always collapsed, with no toggle and no append zone.
    bool forceCollapsed = false;
  };

  static constexpr int kMargin = tokens::kSpaceXs;
  static constexpr int kGapDividerHeight = 18;
  static constexpr int kCollapseStripHeight = 20;

  explicit BatchStack(Fields fields, QWidget* parent = nullptr);
  ~BatchStack() override;

  const Fields& fields() const { return fields_; }
  // A list's rebuild hands the same stack its members anew.
  void setFields(Fields fields);

  // The first member's batch id, empty without one.
  QString batchId() const;
  bool collapsed() const;
  // Every member is selected.
  bool framed() const { return framed_; }

  // What the pieces say: the gap dividers of an open stack, top to bottom;
  // the layers of a collapsed one (struck through for a completed member);
  // and the done count on the first layer, empty while none is done.
  QStringList gapTexts() const;
  struct LayerText {
    QString label;
    bool struckThrough = false;
  };
  std::vector<LayerText> layerTexts() const;
  QString doneText() const;

 protected:
  bool event(QEvent* event) override;

 private:
  class Piece;
  class GapDivider;
  class AppendZone;
  class Frame;

  void attachScopes(bool required);
  void build();
  void toggleCollapsed();
  void syncFrame();
  void syncDragSource();
  TaskCard* cardFor(const TaskPtr& task, BatchPosition position,
                    QHash<QString, TaskCard*>& spare);

  Fields fields_;
  QPointer<AppState> app_;
  QPointer<SettingsController> settings_;
  QPointer<LayoutScope> layoutScope_;
  QPointer<BatchFolds> folds_;
  QVBoxLayout* column_;
  QHash<QString, TaskCard*> cards_;
  std::vector<QWidget*> dividers_;
  AppendZone* zone_ = nullptr;
  Frame* frame_ = nullptr;
  DragSource* dragSource_ = nullptr;
  bool framed_ = false;
};

struct BatchUnitOptions {
  std::optional<bool> withCheckbox;
  std::optional<int> maxNameLines;
  bool showGoal = true;
  // Stacks only; a lone card ignores it.
  bool forceCollapsed = false;
};

// The key under which a list keeps a unit's widget between rebuilds.
QString batchUnitKey(const BatchRenderUnit& unit);

// A card for a lone task, a stack for a batch. `reuse`, the widget the list
// kept under the unit's key, is handed the new values when it fits and
// returned; otherwise a new widget is made (the caller drops the old one).
QWidget* batchUnitWidget(const BatchRenderUnit& unit, const OrderedTasks& orderedTasks,
                         const BatchUnitOptions& options = {}, QWidget* reuse = nullptr);

// --- The batch dialogs.

struct BatchGapPrompt {
  std::optional<QString> body;
  QString confirmLabel = QStringLiteral("Save");
  // A caller's own control under the body; the dialog takes it over.
  QWidget* extra = nullptr;
  // The field's first value and the answer to input that is no whole number.
  int initial = 0;
};

inline constexpr int kMaxBatchGap = 1440;
inline constexpr std::chrono::milliseconds kBatchRefusalDuration{3000};

// The minutes (0 to 1440) before a batched task, or none when cancelled.
QCoro::Task<std::optional<int>> promptBatchGap(QWidget* context, QString title,
                                               BatchGapPrompt options = {});
// Edits the gap before one batched task.
QCoro::Task<> showBatchGapDialog(QWidget* context, std::shared_ptr<Task> task);
// Asks whether, and with what gap, `dragged` joins the batch behind `target`.
QCoro::Task<> showBatchAppendDialog(QWidget* context, std::shared_ptr<Task> dragged,
                                    std::shared_ptr<Task> target);
// Replaces whatever snack bar shows with the sentence for 3 s.
void showBatchRefusal(QWidget* context, const QString& text);

}  // namespace lumenfold
