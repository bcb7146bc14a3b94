/*
 * Filters the canvases that can be offered and lets the user pick one in a modal dialog. The
 * dialog gets one button for each candidate, plus an optional one for a new canvas, and the
 * coroutine then suspends until the dialog ends. A click writes the button's id into a local of
 * the coroutine and accepts the dialog.
 */
#include "widgets/goals/canvas_picker_dialog.h"

#include <QAbstractButton>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>

#include "models/canvas.h"
#include "state/app_state/app_state.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kChoiceWidth = 280;
constexpr int kChoiceHeight = 40;

// One line of the simple dialog: an optional plus, then the text on one
// line with an ellipsis.
class Choice : public QAbstractButton {
 public:
  Choice(const QString& text, bool plus, QWidget* parent = nullptr)
      : QAbstractButton(parent), plus_(plus) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kChoiceHeight);
    setMinimumWidth(kChoiceWidth);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    if (isDown() || underMouse() || hasFocus())
      p.fillRect(rect(), withAlpha(t.color(t.colors.onSurface), isDown() ? kPressedLayer : kHoverLayer));
    int left = tokens::kSpaceXl;
    if (plus_) {
      glyphIcon(Glyph::plus, t.color(t.colors.onSurface), tokens::kIconMd)
          .paint(&p,
                 QRect(left, (height() - tokens::kIconMd) / 2, tokens::kIconMd, tokens::kIconMd));
      left += tokens::kIconMd + tokens::kSpaceMd;
    }
    p.setFont(t.font(t.text.bodyLarge));
    p.setPen(t.color(t.colors.onSurface));
    // The text keeps the same margin on the right as on the left. The maximum with 0 stops a
    // button narrower than its margins from giving a negative width.
    const QRect box(left, 0, std::max(0, width() - left - tokens::kSpaceXl), height());
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
  }

 private:
  bool plus_;
};

}  // namespace

std::vector<std::shared_ptr<Canvas>> canvasPickerCandidates(AppState& state,
                                                            const CanvasPickerOptions& options) {
  std::vector<std::shared_ptr<Canvas>> candidates;
  QHash<QString, bool> isTemplate;
  for (const std::shared_ptr<Canvas>& canvas : state.canvases()) {
    // Canvases that belong to a parent goal are left out. An unset excludeCanvasId equals no id,
    // so it excludes nothing.
    if (canvas->parentGoalId || canvas->id == options.excludeCanvasId) continue;
    // The template answer is kept by id, so the state is asked once even if an id comes up again.
    auto known = isTemplate.constFind(canvas->id);
    if (known == isTemplate.constEnd())
      known = isTemplate.insert(canvas->id, state.isTemplateCanvas(canvas->id));
    if (*known) continue;
    // A canvas without a share passes. A shared one passes only when ownNonSharedOnly is off and
    // its share can be edited.
    if (canvas->shareId && (options.ownNonSharedOnly || !state.canEditShare(canvas->shareId)))
      continue;
    candidates.push_back(canvas);
  }
  return candidates;
}

QCoro::Task<std::optional<QString>> showCanvasPickerDialog(QWidget* context, AppState& state,
                                                           CanvasPickerOptions options) {
  // The list is fixed before the dialog opens; canvases added while it is up do not appear in it.
  const std::vector<std::shared_ptr<Canvas>> candidates = canvasPickerCandidates(state, options);
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("canvasPicker"));
  dialog->setWindowTitle(options.title);
  auto* column = dialogColumn(dialog.get(), options.title);
  std::optional<QString> answer;
  const auto add = [&](const QString& text, bool plus, const QString& id) {
    auto* choice = new Choice(text, plus);
    column->addWidget(choice);
    // The answer can be captured by reference because it lives in the coroutine's frame, which
    // outlasts the wait below. The id is copied, as the reference passed to this lambda may end
    // sooner. With the dialog as context object, the connection goes when the dialog does.
    QObject::connect(choice, &QAbstractButton::clicked, dialog.get(),
                     [&answer, id, d = dialog.get()] {
                       answer = id;
                       d->accept();
                     });
  };
  for (const std::shared_ptr<Canvas>& canvas : candidates) add(canvas->name, false, canvas->id);
  if (options.allowNew) add(QStringLiteral("New canvas"), true, QString());
  QCoro::Task<std::optional<int>> shown = runModal(dialog.get());
  const std::optional<int> result = co_await shown;
  // An empty result compares unequal to Accepted too, so it also counts as a dismissal.
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return answer;
}

}  // namespace lumenfold
