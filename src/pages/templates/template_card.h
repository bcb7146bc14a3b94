#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

class AppState;
class DragSource;
class DropTarget;
class Template;
class ThemeScope;
struct Theme;

// What a dragged template card carries.
struct TemplateDrag {
  QString templateId;
};

// One companion strip above or below a template card, painted by the card.
struct TemplateBatchLayer {
  QString templateId;
  QString text;
  // 0 next to the card, growing away from it.
  int depth = 0;
  bool before = false;
  QColor fill;
  QColor border;
  QColor ink;
};

// The template's companions on one side, in their order, as layers.
std::vector<TemplateBatchLayer> templateBatchLayers(AppState& state, const Theme& theme,
                                                    const Template& taskTemplate, bool before);

// "1h 05m · 2 subtasks · Gym": the estimate, the subtask count and the
// location.
QString templateSummary(const Template& taskTemplate);

// Asks how `dragged` joins `target`'s batch and applies the answer; a
// refusal shows for 3 s.
QCoro::Task<> showBatchPromptDialog(QWidget* context, AppState& state,
                                    std::shared_ptr<Template> dragged,
                                    std::shared_ptr<Template> target);

// A template with its batch layers: a painted card that drags as one piece
// and takes other templates dropped on it to batch them.
class TemplateCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kOuterGap = tokens::kSpaceSm;
  static constexpr double kRadius = tokens::kRadiusMd;
  static constexpr int kLayerHeight = 22;
  static constexpr int kMenuButton = 34;

  explicit TemplateCard(std::shared_ptr<Template> taskTemplate, QWidget* parent = nullptr);
  ~TemplateCard() override;

  const std::shared_ptr<Template>& taskTemplate() const { return template_; }
  // Shows another (or the changed) template; the layout is made anew.
  void setTemplate(std::shared_ptr<Template> taskTemplate);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  // What the card shows, for the tests and the list.
  struct Layout {
    int width = 0;
    int height = 0;
    QRectF card;
    CornerRadii corners;
    QColor fill;
    PathStripe stripe;
    struct PlacedLayer {
      TemplateBatchLayer layer;
      QRectF box;
      QString shown;
    };
    std::vector<PlacedLayer> layers;
    QRectF name;
    QString nameShown;
    QFont nameFont;
    QRectF stats;
    QString statsText;
    QFont statsFont;
    QRectF menu;
    QRectF summary;
    QString summaryText;
    QString summaryShown;
    QFont smallFont;
    QRectF autocomplete;
    QFont labelFont;
    QRectF toggle;
    QPointF chipsAt;
    LabelChips chips;
    QColor ink;
    QColor mutedInk;
  };
  const Layout& layoutNow() const;
  // The highlight of an acceptable template hovering over the card.
  bool dropHighlighted() const { return highlighted_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void attachScopes(bool required);
  std::shared_ptr<Layout> buildLayout(int width) const;
  void invalidate();
  void openMenu();
  void syncDragStart();

  std::shared_ptr<Template> template_;
  QPointer<AppState> app_;
  QPointer<ThemeScope> themes_;
  mutable std::shared_ptr<Layout> layout_;
  DragSource* dragSource_ = nullptr;
  DropTarget* dropTarget_ = nullptr;
  bool highlighted_ = false;
};

}  // namespace lumenfold
