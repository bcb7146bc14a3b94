/*
 * Shows an alert's text above a live checklist of its tasks and their subtasks, in a modal dialog
 * that can tick tasks off or open their editors. Rows hold no completion state of their own: a tap
 * goes through the app state, and a change announced on the items bus makes the dialog throw its
 * rows away and build them again from current data. Titles, body and descriptions share one text
 * widget that wraps and cuts at two lines. The coroutine at the end finds the app state from the
 * context widget and waits until the dialog closes.
 */
#include "widgets/dialogs/micro_checklist_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "models/task.h"
#include "state/app_state/app_state.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/tap_tracker.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kIconSize = 22;
constexpr int kLines = 2;
// Holding the left button this long opens the editor; letting go sooner counts as a possible tap.
constexpr std::chrono::milliseconds kLongPress{500};

const TextStyle kBodyStyle{12.5, 17, 400, 0.2};
const TextStyle kTaskStyle{14, 20, 400, 0.25};
const TextStyle kSubtaskStyle{13, 18, 400, 0.25};
const TextStyle kDescriptionStyle{12, 16, 400, 0.4};

// Text wrapped to at most two lines, the second cut with an ellipsis.
class ClampedText : public QWidget {
 public:
  ClampedText(const QString& text, const QFont& font, QPalette::ColorRole role)
      : text_(text) {
    setFont(font);
    setForegroundRole(role);
    // The layout has to ask for a height at each width, because narrowing the dialog can turn one
    // line into two.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
    // Presses on the words go to the widget behind them, so a row reacts over its whole area.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  const QString& text() const { return text_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // Empty text still takes one line. With a line spacing of 17, empty or one-line text is 17
    // high and anything that wraps is 34.
    const auto lines = std::max<qsizetype>(1, wrappedLines(text_, font(), width, kLines).size());
    return static_cast<int>(lines) * fontMetrics().lineSpacing();
  }
  QSize sizeHint() const override {
    // The preferred width is the whole text on a single line; wrapping starts only when the layout
    // gives less.
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().lineSpacing()};
  }
  // A small minimum width lets long text shrink and wrap instead of forcing the dialog wider.
  QSize minimumSizeHint() const override { return {fontMetrics().averageCharWidth() * 6, 0}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const int spacing = fontMetrics().lineSpacing();
    int top = 0;
    // Wraps with the same font and limit as heightForWidth, so the lines drawn fit the height that
    // was asked for.
    for (const QString& line : wrappedLines(text_, font(), width(), kLines)) {
      p.drawText(QRect(0, top, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
      top += spacing;
    }
  }

 private:
  QString text_;
};

QFont styled(const Theme& t, const TextStyle& style, bool struck = false) {
  QFont font = t.font(style);
  font.setStrikeOut(struck);
  return font;
}

// One task or subtask: a tap or the box toggles it, a long press opens its
// editor.
class ChecklistRow : public QWidget {
 public:
  ChecklistRow(AppState& state, const std::shared_ptr<Task>& task, bool subtask, const Theme& t)
      : state_(state), task_(task) {
    setObjectName(QStringLiteral("checklistRow-") + task->id);
    // Repaints the row when the pointer enters or leaves, which paintEvent needs to show and clear
    // its highlight.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(tokens::kSpaceSm, tokens::kSpaceSm, tokens::kSpaceSm, tokens::kSpaceSm);
    row->setSpacing(8);
    box_ = new QCheckBox(this);
    box_->setObjectName(QStringLiteral("checklistBox"));
    box_->setChecked(task->isCompleted);
    box_->setAccessibleName(task->name);
    // The clicked signal comes from the user and not from setChecked, so putting the box back in
    // toggle() doesn't set off another toggle.
    connect(box_, &QCheckBox::clicked, this, [this] { toggle(); });
    row->addWidget(box_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    const bool done = task->isCompleted;
    texts->addWidget(new ClampedText(task->name, styled(t, subtask ? kSubtaskStyle : kTaskStyle, done),
                                     done ? QPalette::PlaceholderText : QPalette::Text));
    // A finished task shows only its struck-out name, and a description of nothing but spaces adds
    // no line.
    if (!done && !task->description.trimmed().isEmpty())
      texts->addWidget(new ClampedText(task->description, styled(t, kDescriptionStyle),
                                       QPalette::PlaceholderText));
    row->addLayout(texts, 1);
    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPress);
    connect(&longPress_, &QTimer::timeout, this, [this] {
      // Forget the press before the editor opens, or the release that follows would also toggle
      // the task.
      tap_ = {};
      openTaskEditor(this, task_);
    });
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    tap_.press(event);
    // Only the left button arms the long press.
    if (event->button() == Qt::LeftButton) longPress_.start();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // After a long press the tracker has forgotten the press.
    longPress_.stop();
    if (tap_.release(event)) toggle();
  }
  void paintEvent(QPaintEvent*) override {
    if (!underMouse()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(palette().color(QPalette::Text), kHoverLayer));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }

 private:
  // An ordinary undoable change; the dialog rebuilds from the bus.
  void toggle() {
    // A refused tick leaves the box as the task is.
    if (!toggleTaskDone(this, state_, task_->id)) box_->setChecked(task_->isCompleted);
  }

  AppState& state_;
  // Shared ownership keeps the task readable for as long as the row exists, even if the state
  // drops it.
  std::shared_ptr<Task> task_;
  QCheckBox* box_;
  QTimer longPress_;
  TapTracker tap_;
};

int contentWidthFor(const QWidget* context) {
  // Leaves 96 pixels of the window's width free, within limits: a 300 pixel window leaves 204,
  // which is raised to 240. Without a context the maximum is used. That maximum must not be below
  // 240, as std::clamp requires.
  const int room = context ? context->window()->width() - 96 : MicroChecklistDialog::kMaxContentWidth;
  return std::clamp(room, 240, MicroChecklistDialog::kMaxContentWidth);
}

}  // namespace

MicroChecklistDialog::MicroChecklistDialog(QWidget* context, AppState& state, InAppAlert alert)
    : ModalDialog(context), state_(state), alert_(std::move(alert)) {
  setObjectName(QStringLiteral("microChecklistDialog"));
  setWindowTitle(alert_.title);
  // No title is passed here, since the heading below sets its own beside the flag.
  QVBoxLayout* column = dialogColumn(this, QString());
  fitContentWidth(this, column, contentWidthFor(context));

  auto* heading = new QHBoxLayout;
  heading->setSpacing(12);
  auto* flag = new QLabel;
  flag->setObjectName(QStringLiteral("checklistFlag"));
  const auto paintFlag = [flag, context] {
    const Theme& t = ThemeScope::of(context);
    flag->setPixmap(glyphIcon(Glyph::flagOutlined, t.color(t.colors.primary), kIconSize)
                        .pixmap(kIconSize, kIconSize));
  };
  paintFlag();
  if (ThemeScope* themes = ThemeScope::maybeOf(context))
    connect(themes, &ThemeScope::changed, flag, paintFlag);
  heading->addWidget(flag, 0, Qt::AlignTop);
  // The kit's title, held to two lines.
  QFont titleFont = scaledFont(font(), 1.35);
  titleFont.setWeight(QFont::DemiBold);
  auto* title = new ClampedText(alert_.title, titleFont, QPalette::WindowText);
  title->setObjectName(QStringLiteral("dialogTitle"));
  heading->addWidget(title, 1);
  column->addLayout(heading);

  content_ = scrollingColumn(this, column);
  content_->setSpacing(0);

  QPushButton* done = textButton(QStringLiteral("Done"));
  done->setObjectName(QStringLiteral("doneButton"));
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  column->addLayout(dialogButtonRow({done}));

  // Connected only once content_ exists, because rebuild() clears and refills it. The direct call
  // after it does the first fill.
  connect(&state_.itemsBus(), &ChangeBus::changed, this, &MicroChecklistDialog::rebuild);
  rebuild();
}

void MicroChecklistDialog::rebuild() {
  clearLayout(content_);
  const Theme& t = ThemeScope::of(parentWidget());
  std::vector<std::shared_ptr<Task>> tasks;
  // Ids are looked up afresh on each rebuild, so a task that no longer exists drops out while the
  // others keep the alert's order.
  for (const QString& id : alert_.checklistTaskIds)
    if (std::shared_ptr<Task> task = state_.taskById(id)) tasks.push_back(task);
  auto* body = new ClampedText(alert_.body, styled(t, kBodyStyle), QPalette::PlaceholderText);
  body->setObjectName(QStringLiteral("checklistBody"));
  content_->addWidget(body);
  // With no task left, the dialog still shows the alert's body.
  if (tasks.empty()) return;
  content_->addSpacing(tokens::kSpaceMd);
  for (const std::shared_ptr<Task>& task : tasks) {
    content_->addWidget(new ChecklistRow(state_, task, false, t));
    for (const std::shared_ptr<Task>& subtask : state_.subtasksOf(*task)) {
      auto* indented = new QHBoxLayout;
      indented->setContentsMargins(kSubtaskIndent, 0, 0, 0);
      indented->addWidget(new ChecklistRow(state_, subtask, true, t));
      // Each indented row sits in a nested layout, so clearLayout has to reach into child layouts
      // as well.
      content_->addLayout(indented);
    }
  }
}

QCoro::Task<> showMicroChecklistDialog(QWidget* context, InAppAlert alert) {
  // Without a context there is no scope to take the app state from, so the call completes without
  // showing anything.
  if (!context) co_return;
  AppState& state = AppScope::of(context);
  // The alert is taken by value and moved into the dialog, so nothing depends on the caller's copy
  // during the wait. The handle stays in the coroutine across the co_await.
  DialogHandle<MicroChecklistDialog> dialog(new MicroChecklistDialog(context, state, std::move(alert)));
  co_await runModal(dialog.get());
}

}  // namespace lumenfold
