/*
 * Builds the editor for one goal and hosts it either as an entry on a page navigator or as a card
 * in a modal dialog. The page holds the goal's id rather than the goal, and its handlers look the
 * goal up again before they write to AppState, since it may have gone while the widgets stood
 * there. Nothing can be built until attach has found both the app and the theme; from then on
 * their change signals lead through scheduleBuild to a queued build. A build updates the name,
 * description and tag areas in place, because the user may be typing in them, and replaces
 * everything below them. Closing runs through the onClose callback, which the dialog or the route
 * sets.
 */
#include "pages/projects/goal_page.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/batch_groups.h"
#include "models/canvas.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/base/undo_service.h"
#include "state/controllers/app_router.h"
#include "util/format.h"
#include "widgets/goals/canvas_picker_dialog.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/kit/pickers.h"
#include "widgets/kit/segment_style.h"
#include "widgets/kit/selection_actions.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/sharing/goal_assignees.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/tags/tag_dialogs.h"
#include "widgets/tags/tag_fields.h"
#include "widgets/tasks/batch_stack.h"

namespace lumenfold {
namespace {

constexpr int kTopBarHeight = 56;
constexpr int kDenseRowHeight = 40;
constexpr double kZoneActiveFill = 0.08;
constexpr double kModeChipFill = 0.7;
constexpr double kScrimOpacity = 0.54;
// The room the dialog leaves between its card and the window's edges.
constexpr int kDialogInsetX = 40;

// The text is forced to plain because goal, tag and task names are user input: with QLabel's
// automatic detection a name such as "<b>x</b>" would be rendered as markup instead of being shown
// as typed.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& ink) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, ink);
  label->setPalette(palette);
  return label;
}

// The glyph is turned into a pixmap in the given colour here, so a label does not follow a later
// theme change by itself. The page copes by rebuilding on ThemeScope::changed.
QLabel* iconLabel(Glyph glyph, const QColor& ink, int size = tokens::kIconMd) {
  auto* label = new QLabel;
  label->setPixmap(glyphIcon(glyph, ink, size).pixmap(size, size));
  label->setFixedSize(size, size);
  return label;
}

QPushButton* iconTextButton(Glyph glyph, const QString& label, const Theme& t) {
  QPushButton* button = textButton(label);
  button->setIcon(glyphIcon(glyph, t.color(t.colors.primary), tokens::kIconMd));
  button->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  return button;
}

// A hairline in the middle of 32 px.
QWidget* spacedDivider() {
  auto* host = new QWidget;
  host->setFixedHeight(32);
  QVBoxLayout* column = bareColumn(host);
  column->addStretch(1);
  column->addWidget(new HairlineDivider(Qt::Horizontal, host));
  column->addStretch(1);
  return host;
}

// A full-width row without insets that runs `onTap` when clicked.
class TapRow : public ThemedView {
 public:
  explicit TapRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {
    setMinimumHeight(kDenseRowHeight);
    setCursor(Qt::PointingHandCursor);
    row_ = bareRow(this, 8);
  }
  QHBoxLayout* row() const { return row_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!hovered()) return;
    const Theme& t = theme();
    // The temporary painter lives until the end of this statement, so it is finished before
    // paintEvent returns.
    QPainter(this).fillRect(rect(), withAlpha(t.color(t.colors.onSurface), kHoverLayer));
  }
  // Accepting the press keeps it from travelling on to the parent widgets; the row acts on the
  // release.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    // A release counts only with the left button and inside the row, so dragging off before
    // letting go cancels the click. The callback comes last because it may close the page that
    // contains this row, and nothing here touches the row afterwards.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onTap_)
      onTap_();
  }

 private:
  std::function<void()> onTap_;
  QHBoxLayout* row_;
};

// The goal's mode as a small tinted box: its colour dot and name.
QWidget* modeChip(AppState& app, const Theme& t, const Goal& goal) {
  const std::shared_ptr<Tag> mode = app.tagById(goal.modeId);
  // Returns null when the goal has no mode or its tag can't be found, so a caller must test the
  // result before adding it to a layout.
  if (!mode) return nullptr;
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("modeChip"));
  box->setAttribute(Qt::WA_StyledBackground);
  // The rule names the box by its object name, so the labels inside don't inherit the background.
  // HexArgb writes the alpha into the colour string; the default name format would drop it and
  // make the tint opaque.
  box->setStyleSheet(QStringLiteral("QWidget#modeChip { background: %1; border-radius: 4px; }")
                         .arg(withAlpha(t.color(t.colors.surfaceContainerHighest), kModeChipFill)
                                  .name(QColor::HexArgb)));
  QHBoxLayout* row = bareRow(box, 4);
  row->setContentsMargins(6, 2, 6, 2);
  row->addWidget(new TagColorDot(mode->colorValue, 10), 0, Qt::AlignVCenter);
  QFont font = t.font(t.text.labelSmall);
  font.setPixelSize(11);
  font.setWeight(QFont::Normal);
  row->addWidget(textLabel(mode->name, font, t.color(t.colors.onSurfaceVariant)));
  return box;
}

// The label chips as painted by the cards, at font size 11.
class LabelChipsView : public QWidget {
 public:
  explicit LabelChipsView(LabelChips chips) : chips_(std::move(chips)) {
    // toSize rounds to the nearest whole pixel, which can be downwards: chips 40.4 wide give 40,
    // and the extra pixel makes that 41, so the last fraction of the chips isn't clipped.
    setFixedSize(chips_.size().toSize() + QSize(1, 1));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    chips_.paint(p, QPointF(0, 0));
  }

 private:
  LabelChips chips_;
};

// Decides whether a focus loss ends an edit of the name or the description; eventFilter then does
// the commit. A focus loss caused by clearFocus carries Qt::OtherFocusReason and so returns false
// here, which is why the Return key handler of the name field commits by itself.
bool committingFocusOut(const QEvent* event) {
  if (event->type() != QEvent::FocusOut) return false;
  // Closing the page or switching windows commits nothing; a click
  // elsewhere or a tab away ends the editing.
  const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
  return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
         reason == Qt::BacktabFocusReason;
}

// A borderless text box at least one line tall that grows with its text.
class GrowingTextEdit : public QPlainTextEdit {
 public:
  GrowingTextEdit() {
    setFrameShape(QFrame::NoFrame);
    // Tab moves to the next control instead of inserting a tab character, and leaving that way
    // counts as a commit in committingFocusOut.
    setTabChangesFocus(true);
    // Its text lines up with the name above it.
    document()->setDocumentMargin(0);
    // The box grows to its full text height and the page's scroll area does the scrolling, so the
    // box needs no bars of its own.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit, QPlainTextEdit:focus { background: transparent;"
                                 " border: none; padding: 0; }"));
    // Each change of the text, typed or set by a build, recomputes the height.
    connect(document(), &QTextDocument::contentsChanged, this, &GrowingTextEdit::fit);
  }
  void fit() {
    // For a QPlainTextEdit the document's height is a count of laid-out lines, not pixels, so it
    // has to be multiplied by the line spacing below. Three wrapped lines with a spacing of 18 and
    // no margins give a height of 54. The lower bound of one keeps an empty box clickable.
    const int lines = std::max(1, int(document()->size().height()));
    const QMargins around = contentsMargins();
    const int margin = int(2 * document()->documentMargin()) + around.top() + around.bottom();
    setFixedHeight(lines * fontMetrics().lineSpacing() + margin);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    // The base class must run first, as the new width changes where lines wrap and fit reads the
    // resulting line count. Setting the height resizes the box once more at most until the count
    // is stable; an unchanged height causes no further resize.
    QPlainTextEdit::resizeEvent(event);
    fit();
  }
  void changeEvent(QEvent* event) override {
    QPlainTextEdit::changeEvent(event);
    // The line spacing comes from the font, and build sets the font again each time, so the height
    // has to follow it.
    if (event->type() == QEvent::FontChange) fit();
  }
};

}  // namespace

// --- GoalTaskZone

GoalTaskZone::GoalTaskZone(std::function<void()> onTap,
                           std::function<void(const std::shared_ptr<Task>&)> onDropTask,
                           QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), onDropTask_(std::move(onDropTask)) {
  setObjectName(QStringLiteral("goalTaskZone"));
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // Repaints only when the highlight really changes, since the accept check may run repeatedly
  // during one drag.
  const auto setActive = [this](bool on) {
    if (active_ == on) return;
    active_ = on;
    update();
  };
  // Turns a drag payload into the task it stands for. The result is null when the payload is some
  // other kind of drag, when no AppState is found above the zone, or when the task is no longer
  // known; all three mean the drop is refused.
  const auto draggedTask = [this](const DragPayload& payload) -> std::shared_ptr<Task> {
    const auto* drag = payload.as<TaskDrag>();
    AppState* app = Scope<AppState>::maybeOf(this);
    return drag && app ? app->taskById(drag->taskId) : nullptr;
  };
  new DropTarget(this, {.willAccept =
                            [=](const DragPayload& payload, QPoint) {
                              // One lookup decides both whether the drop is accepted and whether
                              // the zone lights up, so the highlight can't promise a drop that
                              // would be refused.
                              const bool takes = draggedTask(payload) != nullptr;
                              setActive(takes);
                              return takes;
                            },
                        .move = {},
                        .leave = [=] { setActive(false); },
                        .drop =
                            [=, this](const DropDetails& details) {
                              // The highlight is cleared here as well as on leave, so it goes out
                              // whichever way the drag ends. The task is then looked up again,
                              // because it may have been deleted between hovering and dropping.
                              setActive(false);
                              if (auto task = draggedTask(details.payload); task && onDropTask_)
                                onDropTask_(task);
                            }});
}

void GoalTaskZone::paintEvent(QPaintEvent*) {
  const Theme& t = ThemeScope::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = t.color(active_ ? t.colors.primary : t.colors.outlineVariant);
  p.setPen(QPen(ink, 1));
  p.setBrush(active_ ? withAlpha(t.color(t.colors.primary), kZoneActiveFill) : Qt::transparent);
  // The half-pixel inset puts the centre of the one-pixel pen in the middle of the edge pixels: a
  // zone 100 wide is stroked from 0.5 to 99.5, which fills whole pixels instead of smearing over
  // two.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens::kRadiusSm,
                    tokens::kRadiusSm);
  constexpr int kPlus = 16;
  glyphIcon(Glyph::plus, ink, kPlus)
      .paint(&p, QRect(width() / 2 - kPlus / 2, height() / 2 - kPlus / 2, kPlus, kPlus));
}

void GoalTaskZone::mouseReleaseEvent(QMouseEvent* event) {
  // As in TapRow, letting go outside the zone cancels the click.
  event->accept();
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
    onTap_();
}

// --- GoalPage

GoalPage::GoalPage(QString goalId, QWidget* parent) : QWidget(parent), goalId_(std::move(goalId)) {
  // The constructor creates just the parts that last as long as the page. Icons, fonts and
  // whatever depends on the goal wait for build, because neither the app nor the theme is known
  // until attach has succeeded.
  setObjectName(QStringLiteral("goalPage"));
  // A click on no control takes the focus, which ends a field's editing.
  setFocusPolicy(Qt::ClickFocus);
  QVBoxLayout* outer = bareColumn(this);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("goalPageBar"));
  bar->setFixedHeight(kTopBarHeight);
  QHBoxLayout* barRow = bareRow(bar, 4);
  barRow->setContentsMargins(4, 0, 8, 0);
  auto* back = new QToolButton(bar);
  back->setObjectName(QStringLiteral("goalPageBack"));
  back->setToolTip(QStringLiteral("Back"));
  back->setAutoRaise(true);
  // Escape does the same from anywhere on the page.
  back->setFocusPolicy(Qt::NoFocus);
  back->setIconSize(QSize(24, 24));
  back->setFixedSize(40, 40);
  connect(back, &QToolButton::clicked, this, &GoalPage::closePage);
  barRow->addWidget(back);
  title_ = new QLabel(bar);
  title_->setTextFormat(Qt::PlainText);
  barRow->addWidget(title_, 1);
  delete_ = new QToolButton(bar);
  delete_->setObjectName(QStringLiteral("goalPageDelete"));
  delete_->setToolTip(QStringLiteral("Delete goal"));
  delete_->setAccessibleName(QStringLiteral("Delete goal"));
  delete_->setAutoRaise(true);
  delete_->setIconSize(QSize(24, 24));
  delete_->setFixedSize(40, 40);
  // confirmDelete is a coroutine that starts at once and runs on after its task object is dropped,
  // so the click handler returns while the question is still open.
  connect(delete_, &QToolButton::clicked, this,
          [this] { [[maybe_unused]] QCoro::Task<> run = confirmDelete(); });
  barRow->addWidget(delete_);
  outer->addWidget(bar);

  // Stands in for the scroll area when the goal can't be found. Both have the same stretch, and
  // build shows exactly one of them.
  gone_ = new QLabel(QStringLiteral("This goal no longer exists."), this);
  gone_->setObjectName(QStringLiteral("goalGone"));
  gone_->setAlignment(Qt::AlignCenter);
  gone_->hide();
  outer->addWidget(gone_, 1);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("goalPageScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // Lets the content take the width of the viewport, so long names and descriptions wrap; without
  // it the content would keep its own width, and there is no horizontal bar to reach the rest.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->viewport()->setAutoFillBackground(false);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("goalPageContent"));
  content_->setAutoFillBackground(false);
  // The order in this column matters: name row, description and tags take positions 0 to 2, with a
  // stretch after them. build relies on it when it inserts the rest of the page.
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(16, 12, 16, 32);
  column_->setSpacing(0);

  nameRow_ = new QWidget(content_);
  QHBoxLayout* nameRow = bareRow(nameRow_, 8);
  // The read-only form of the name. The editable field is created in buildNameRow the first time
  // the goal can be edited, and from then on one of the two is visible.
  nameText_ = new QLabel(nameRow_);
  nameText_->setTextFormat(Qt::PlainText);
  nameText_->setWordWrap(true);
  nameText_->hide();
  nameRow->addWidget(nameText_, 1);
  accomplished_ = new QCheckBox(nameRow_);
  accomplished_->setObjectName(QStringLiteral("goalAccomplished"));
  accomplished_->setToolTip(QStringLiteral("Accomplished"));
  accomplished_->setAccessibleName(QStringLiteral("Accomplished"));
  // Uses clicked rather than toggled, so setting the box from the goal during a build never comes
  // back here as if the user had changed it.
  connect(accomplished_, &QCheckBox::clicked, this, [this] {
    if (!app_) return;
    if (const auto goal = app_->goalById(goalId_)) app_->toggleGoalAccomplished(goal);
    // A refused toggle fires no bus; the box shows the goal again anyway.
    scheduleBuild();
  });
  nameRow->addWidget(accomplished_, 0, Qt::AlignVCenter);
  column_->addWidget(nameRow_);

  descHost_ = new QWidget(content_);
  QVBoxLayout* descColumn = bareColumn(descHost_);
  descText_ = new QLabel(descHost_);
  descText_->setTextFormat(Qt::PlainText);
  descText_->setWordWrap(true);
  descText_->setContentsMargins(0, 2, 0, 0);
  descText_->hide();
  descColumn->addWidget(descText_);
  column_->addWidget(descHost_);

  tagsHost_ = new QWidget(content_);
  // Just installs the layout on the host; buildTags gets hold of it again through
  // tagsHost_->layout().
  bareColumn(tagsHost_);
  column_->addWidget(tagsHost_);
  column_->addStretch(1);
  scroll_->setWidget(content_);
  outer->addWidget(scroll_, 1);
  // Selecting by object name keeps the transparent background on these three widgets; a bare rule
  // would pass it down to the controls inside them.
  setStyleSheet(QStringLiteral("QScrollArea#goalPageScroll, QWidget#goalPageContent,"
                               " QWidget#goalPageBar { background: transparent; }"));
}

bool GoalPage::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Ahead of the window's shortcuts, as keyPressEvent closes the page on it.
    if (key == Qt::Key_Escape || key == Qt::Key_Back) {
      event->accept();
      return true;
    }
  }
  // Getting a new parent is the first chance to find the app and theme above the page, but the
  // tree may not be complete yet, so this attempt may fail quietly. Polish comes just before the
  // page is first shown, and by then both must be there.
  if (event->type() == QEvent::ParentChange) attach(false);
  if (event->type() == QEvent::Polish) attach(true);
  // The page, not its first button, takes the focus, so Escape reaches it
  // and no button shows a focus frame.
  if (event->type() == QEvent::Show) QMetaObject::invokeMethod(this, [this] { setFocus(); }, Qt::QueuedConnection);
  return QWidget::event(event);
}

// Connects the page to the app and the theme once and does the first build. With `required` it
// uses the lookups that return a reference; otherwise those that may return null.
void GoalPage::attach(bool required) {
  // A set app_ marks the page as attached. Without this check, the Polish event after a successful
  // ParentChange would connect every signal a second time.
  if (app_) return;
  AppState* app = required ? &AppScope::of(this) : AppScope::maybeOf(this);
  ThemeScope* themes = required ? &Scope<ThemeScope>::of(this) : Scope<ThemeScope>::maybeOf(this);
  // Takes both or neither. Storing the app without a theme would make the check above block the
  // later attempt, and build would never have a theme to draw with.
  if (!app || !themes) return;
  app_ = app;
  themes_ = themes;
  for (const ChangeBus* bus : {&app->projectsBus(), &app->itemsBus(), &app->tagsBus()})
    connect(bus, &ChangeBus::changed, this, &GoalPage::scheduleBuild);
  connect(themes, &ThemeScope::changed, this, &GoalPage::scheduleBuild);
  // Built directly rather than through scheduleBuild, so when Polish is what attaches the page,
  // its content is there before it is first shown.
  build();
}

void GoalPage::scheduleBuild() {
  if (buildPending_) return;
  buildPending_ = true;
  // One build for the several buses a single change fires.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The flag is cleared before building, so a change fired during the build queues another
        // one instead of being lost. The page is the context of the queued call, so Qt drops the
        // call if the page is destroyed first.
        buildPending_ = false;
        build();
      },
      Qt::QueuedConnection);
}

// Brings the whole page in line with the goal as it is now. It may run at any time, including
// while the user is typing, so the parts it calls must not disturb unfinished input.
void GoalPage::build() {
  if (!app_ || !themes_) return;
  const Theme& t = themes_->theme();
  // The back button isn't kept in a field, so it is found by the object name given in the
  // constructor; renaming it there would leave the button without an icon.
  if (auto* back = findChild<QToolButton*>(QStringLiteral("goalPageBack")))
    back->setIcon(glyphIcon(Glyph::arrowBack, t.color(t.colors.onSurface), 24));
  delete_->setIcon(glyphIcon(Glyph::deleteOutlined, t.color(t.colors.onSurfaceVariant), 24));
  title_->setFont(t.font(t.text.titleLarge));

  const std::shared_ptr<Goal> goal = app_->goalById(goalId_);
  // The goal may have been deleted elsewhere while its page was open. The back button stays, so
  // the page can still be left.
  if (!goal) {
    title_->clear();
    delete_->hide();
    scroll_->hide();
    gone_->setFont(t.font(t.text.bodyLarge));
    gone_->show();
    return;
  }
  // Reverses the state set above, since a goal that was missing in one build can be found in a
  // later one, for example after its deletion is undone.
  gone_->hide();
  scroll_->show();
  title_->setText(QStringLiteral("Goal"));
  const bool canEdit = app_->canEditShare(goal->shareId);
  delete_->setVisible(canEdit);

  // These three keep their input widgets from build to build. Recreating them would throw away the
  // text, cursor and focus of someone in the middle of an edit.
  buildNameRow(goal, canEdit);
  buildDescription(goal, canEdit);
  buildTags(goal, canEdit);

  // Everything below the tags holds no unfinished input, so it is made anew instead of being
  // compared and patched. Rows that don't apply to this goal come back as null and are left out.
  auto* rest = new QWidget(content_);
  QVBoxLayout* column = bareColumn(rest);
  column->addSpacing(12);
  column->addWidget(activeRow(goal));
  column->addSpacing(12);
  column->addWidget(projectRow(goal, canEdit));
  if (QWidget* assignees = assigneesRow(goal, canEdit)) column->addWidget(assignees);
  if (QWidget* due = dueDateRow(goal, canEdit)) column->addWidget(due);
  column->addWidget(spacedDivider());
  column->addWidget(taskSections(goal, canEdit));
  column->addWidget(spacedDivider());
  column->addWidget(subcanvases(goal, canEdit));
  if (QWidget* prerequisites = dependencies(goal, canEdit)) column->addWidget(prerequisites);
  if (rest_) {
    column_->removeWidget(rest_);
    // It may hold the button whose click led here.
    rest_->hide();
    rest_->deleteLater();
  }
  rest_ = rest;
  // Position 3 is after the name row, description and tags and before the stretch. The old widget
  // must be removed from the column first, or the index would still be right but both would take
  // up room until the old one is deleted.
  column_->insertWidget(3, rest_);
  rest_->show();
}

void GoalPage::buildNameRow(const std::shared_ptr<Goal>& goal, bool canEdit) {
  const Theme& t = themes_->theme();
  const bool accomplished = app_->goalAccomplished(goal);
  QFont font = t.font(t.text.headlineSmall);
  font.setStrikeOut(accomplished);
  if (canEdit) {
    // Made once and then hidden or shown as the right to edit comes and goes, so the event filter
    // and the signal are connected a single time.
    if (!nameField_) {
      nameField_ = new QLineEdit(nameRow_);
      nameField_->setObjectName(QStringLiteral("goalNameField"));
      nameField_->setPlaceholderText(QStringLiteral("Goal name"));
      nameField_->setFrame(false);
      nameField_->setStyleSheet(QStringLiteral("QLineEdit, QLineEdit:focus { background: transparent;"
                                               " border: none; padding: 0; }"));
      nameField_->installEventFilter(this);
      connect(nameField_, &QLineEdit::returnPressed, this, [this] {
        // The commit has to be made explicitly: the focus loss from clearFocus is not one that
        // committingFocusOut accepts, so without this call Return would leave the new name
        // unsaved.
        commitName();
        nameField_->clearFocus();
      });
      // Goes in at position 0, ahead of the read-only label and the checkbox. The cast holds
      // because bareRow gave this widget a horizontal layout.
      static_cast<QHBoxLayout*>(nameRow_->layout())->insertWidget(0, nameField_, 1);
    }
    // Must come after the field is created, as it writes to nameField_ without a null check.
    syncedNameController(*goal);
    nameField_->setFont(font);
    nameField_->show();
    nameText_->hide();
  } else {
    if (nameField_) nameField_->hide();
    nameText_->setText(goal->name);
    nameText_->setFont(font);
    nameText_->show();
  }
  const QSignalBlocker quiet(accomplished_);
  accomplished_->setChecked(accomplished);
}

void GoalPage::buildDescription(const std::shared_ptr<Goal>& goal, bool canEdit) {
  const Theme& t = themes_->theme();
  if (canEdit) {
    if (!descField_) {
      auto* field = new GrowingTextEdit;
      descField_ = field;
      descField_->setObjectName(QStringLiteral("goalDescriptionField"));
      descField_->setPlaceholderText(QStringLiteral("Add a description…"));
      descField_->installEventFilter(this);
      descHost_->layout()->addWidget(descField_);
    }
    syncedDescController(*goal);
    descField_->setFont(t.font(t.text.bodyMedium));
    descField_->show();
    descText_->hide();
  } else {
    if (descField_) descField_->hide();
    descText_->setText(goal->description);
    descText_->setFont(t.font(t.text.bodyMedium));
    QPalette palette = descText_->palette();
    palette.setColor(QPalette::WindowText, t.color(t.colors.onSurfaceVariant));
    descText_->setPalette(palette);
    // A reader sees no empty gap when there is no description; an editor gets the field with its
    // placeholder instead.
    descText_->setVisible(!goal->description.isEmpty());
  }
}

void GoalPage::buildTags(const std::shared_ptr<Goal>& goal, bool canEdit) {
  const Theme& t = themes_->theme();
  auto* column = static_cast<QVBoxLayout*>(tagsHost_->layout());
  // Takes the pointer by reference and sets it to null, so the member can't be left pointing at a
  // widget that is about to be deleted.
  const auto drop = [column](QWidget*& widget) {
    if (!widget) return;
    column->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
    widget = nullptr;
  };
  drop(pathHost_);
  drop(chipsHost_);
  // The tag fields work on the goal that resolveGoalLink returns, which need not be the one shown.
  // The read-only chips and the path block below use the shown goal itself.
  const std::shared_ptr<Goal> target = app_->resolveGoalLink(goal);
  // drop needs a reference to a QWidget pointer, which can't bind to the more specific type of
  // tagFields_. It therefore clears this copy, and the member is reset by hand below.
  QWidget* fields = tagFields_;
  // The fields survive as long as they edit the same goal and editing is allowed, which protects a
  // half-made entry from a rebuild. Losing the right to edit, or a link that now resolves to
  // another goal, replaces them.
  if (!canEdit || tagFieldsFor_ != target->id) {
    drop(fields);
    tagFields_ = nullptr;
    tagFieldsFor_.clear();
  }
  if (!canEdit) {
    // A mode whose tag no longer exists counts as none. With no labels either, the method returns
    // before creating the host, so no empty spacing is left behind.
    const bool hasMode = goal->modeId && app_->tagById(goal->modeId);
    if (!hasMode && goal->labelIds.isEmpty()) return;
    chipsHost_ = new QWidget(tagsHost_);
    chipsHost_->setObjectName(QStringLiteral("goalTagChips"));
    QVBoxLayout* chipsColumn = bareColumn(chipsHost_);
    chipsColumn->addSpacing(8);
    auto* wrap = new QWidget(chipsHost_);
    QHBoxLayout* row = bareRow(wrap, 6);
    if (QWidget* mode = modeChip(*app_, t, *goal)) row->addWidget(mode, 0, Qt::AlignVCenter);
    LabelChips labels = labelChips(*app_, t, goal->labelIds, {.fontSize = 11});
    if (!labels.isEmpty()) row->addWidget(new LabelChipsView(std::move(labels)), 0, Qt::AlignVCenter);
    row->addStretch(1);
    chipsColumn->addWidget(wrap);
    column->addWidget(chipsHost_);
    return;
  }
  pathHost_ = pathOrigin(goal);
  // The path block is rebuilt each time while the tag fields may have been kept, so it has to be
  // inserted at the top; appending it would put it below them.
  column->insertWidget(0, pathHost_);
  if (!tagFields_) {
    tagFields_ = new TagFields({.record = target}, tagsHost_);
    tagFieldsFor_ = target->id;
    column->addWidget(tagFields_);
  }
}

QWidget* GoalPage::pathOrigin(const std::shared_ptr<Goal>& goal) {
  const Theme& t = themes_->theme();
  const QColor muted = t.color(t.colors.onSurfaceVariant);
  auto* host = new QWidget(tagsHost_);
  host->setObjectName(QStringLiteral("goalPathBlock"));
  QVBoxLayout* column = bareColumn(host);
  column->addSpacing(8);
  column->addWidget(textLabel(QStringLiteral("Path (left stripe)"), t.font(t.text.labelSmall), muted));
  column->addSpacing(4);
  const std::shared_ptr<Tag> own = app_->goalPathTag(*goal);
  // Shared by the chip that makes a Path and the button that recolours one. pickColor works out
  // which of the two applies after the colour has been chosen.
  const auto pick = [this] { [[maybe_unused]] QCoro::Task<> run = pickColor(); };
  if (!own) {
    auto* make = new Chip({.label = QStringLiteral("Make this a Path"), .leading = Glyph::plus});
    make->setObjectName(QStringLiteral("makePathChip"));
    connect(make, &Chip::pressed, this, pick);
    auto* row = new QWidget;
    QHBoxLayout* line = bareRow(row);
    line->addWidget(make);
    line->addStretch(1);
    column->addWidget(row);
  } else {
    auto* row = new QWidget;
    QHBoxLayout* line = bareRow(row, 8);
    line->addWidget(new TagColorDot(own->colorValue), 0, Qt::AlignVCenter);
    line->addWidget(textLabel(QStringLiteral("This goal is a Path"), t.font(t.text.bodyMedium),
                              t.color(t.colors.onSurface)),
                    1);
    QPushButton* color = textButton(QStringLiteral("Color"));
    connect(color, &QPushButton::clicked, this, pick);
    line->addWidget(color);
    QPushButton* remove = textButton(QStringLiteral("Remove"));
    connect(remove, &QPushButton::clicked, this, [this] {
      if (!app_) return;
      if (const auto live = app_->goalById(goalId_)) app_->removeGoalPath(live);
    });
    line->addWidget(remove);
    column->addWidget(row);
  }
  std::vector<std::shared_ptr<Tag>> inherited;
  // Lists the path tags other than the goal's own and skips ids without a tag. With pathIds A, B,
  // C, where B is the goal's own and C is unknown, just the dot for A is shown.
  for (const QString& id : goal->pathIds) {
    if (own && id == own->id) continue;
    if (auto tag = app_->tagById(id)) inherited.push_back(std::move(tag));
  }
  if (!inherited.empty()) {
    column->addSpacing(6);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("inheritedPaths"));
    QHBoxLayout* line = bareRow(row);
    line->addWidget(textLabel(QStringLiteral("Inherited: "), t.font(t.text.labelSmall), muted));
    for (const auto& tag : inherited) {
      line->addWidget(new TagColorDot(tag->colorValue, 12), 0, Qt::AlignVCenter);
      line->addSpacing(4);
    }
    line->addStretch(1);
    column->addWidget(row);
  }
  column->addSpacing(8);
  return host;
}

QWidget* GoalPage::activeRow(const std::shared_ptr<Goal>& goal) {
  const Theme& t = themes_->theme();
  // The status and the right to change it are read from the goal behind the link, while whether it
  // counts as active is asked for the shown goal.
  const std::shared_ptr<Goal> target = app_->resolveGoalLink(goal);
  const bool editable = app_->canEditShare(target->shareId);
  const bool automatic = target->status == GoalStatus::Auto;
  const bool active = app_->isGoalActive(goal);
  // Both the checkbox and the segments write through this. The explicit rebuild matters because Qt
  // has already flipped the clicked control; if the app changes nothing, it would otherwise go on
  // showing a state the goal doesn't have.
  const auto setStatus = [this](GoalStatus status) {
    if (!app_) return;
    if (const auto live = app_->goalById(goalId_)) app_->setGoalStatus(live, status);
    // An unchanged status fires no bus; the controls show the goal again.
    scheduleBuild();
  };

  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("goalStatusRow"));
  QVBoxLayout* column = bareColumn(host);
  auto* controls = new QWidget(host);
  QHBoxLayout* row = bareRow(controls);
  auto* autoBox = new QCheckBox(QStringLiteral("Auto"), controls);
  autoBox->setObjectName(QStringLiteral("goalAutoBox"));
  autoBox->setChecked(automatic);
  autoBox->setEnabled(editable);
  // Clearing it pins the goal as it is now.
  connect(autoBox, &QCheckBox::clicked, this, [setStatus, active](bool checked) {
    // `active` is the state at the time of the build. For an automatic goal that is currently
    // active, clearing the box sets Active, so nothing visibly changes except that it stops
    // following its dependencies; for one that is inactive it sets Inactive.
    setStatus(checked ? GoalStatus::Auto : active ? GoalStatus::Active : GoalStatus::Inactive);
  });
  row->addWidget(autoBox);
  row->addSpacing(12);
  auto* segments = new QWidget(controls);
  QHBoxLayout* segmentRow = bareRow(segments);
  QToolButton* on = choiceSegment(QStringLiteral("Active"), QString(), segments);
  QToolButton* off = choiceSegment(QStringLiteral("Inactive"), QString(), segments);
  // The chosen segment follows the effective state, so it is also meaningful while Auto is ticked.
  // Clicking a segment then pins the goal and ends the automatic mode.
  for (auto [segment, status, chosen] :
       {std::tuple{on, GoalStatus::Active, active}, std::tuple{off, GoalStatus::Inactive, !active}}) {
    segment->setChecked(chosen);
    segment->setEnabled(editable);
    segment->setFixedHeight(tokens::kSegmentHeight);
    connect(segment, &QToolButton::clicked, this,
            [setStatus, picked = status] { setStatus(picked); });
    segmentRow->addWidget(segment);
  }
  styleSegments({on, off}, {}, t, tokens::kSegmentHeight);
  row->addWidget(segments);
  row->addStretch(1);
  column->addWidget(controls);
  column->addSpacing(2);
  // Automatic is tested first, because an automatic goal also has an active or inactive state and
  // would otherwise be described as pinned.
  const QString caption = automatic ? QStringLiteral("Following dependencies")
                          : active  ? QStringLiteral("Pinned active — its tasks stay in your lists")
                                    : QStringLiteral("Pinned inactive — its tasks stay out of your lists");
  QLabel* captionLabel =
      textLabel(caption, t.font(t.text.bodySmall), t.color(t.colors.onSurfaceVariant));
  captionLabel->setObjectName(QStringLiteral("goalStatusCaption"));
  column->addWidget(captionLabel);
  return host;
}

QWidget* GoalPage::projectRow(const std::shared_ptr<Goal>& goal, bool canEdit) {
  const Theme& t = themes_->theme();
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("goalCanvasRow"));
  QHBoxLayout* row = bareRow(host, 8);
  // Null covers both a goal without a canvas and one whose canvas no longer exists. Either leads
  // to the error row with the offer to move it.
  const std::shared_ptr<Canvas> canvas = app_->canvasById(goal->canvasId);
  if (canvas) {
    row->addWidget(iconLabel(Glyph::accountTreeOutlined, t.color(t.colors.onSurfaceVariant)));
    auto* name = new ElidedLabel(host);
    name->setFont(t.font(t.text.bodyMedium));
    name->setFullText(canvas->name);
    row->addWidget(name, 1);
    QPushButton* open = iconTextButton(Glyph::openInNew, QStringLiteral("Open canvas"), t);
    connect(open, &QPushButton::clicked, this, [this, id = canvas->id] { openCanvas(id); });
    row->addWidget(open);
    return host;
  }
  const QColor error = t.color(t.colors.error);
  row->addWidget(iconLabel(Glyph::warning, error));
  row->addWidget(textLabel(QStringLiteral("Not on any canvas"), t.font(t.text.bodyMedium), error), 1);
  // Only an editor may move the goal; the service would refuse anyone else.
  if (canEdit) {
    QPushButton* move = iconTextButton(Glyph::moveToInboxOutlined, QStringLiteral("Move to a canvas…"), t);
    connect(move, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] QCoro::Task<> run = moveToCanvas(); });
    row->addWidget(move);
  }
  return host;
}

QWidget* GoalPage::assigneesRow(const std::shared_ptr<Goal>& goal, bool canEdit) {
  CloudSessionScope* cloud = CloudSessionScope::maybeOf(this);
  // Assigning needs both a shared goal and a cloud session above the page. If either is missing,
  // the null result makes build leave the row out.
  if (!goal->shareId || !cloud) return nullptr;
  const Theme& t = themes_->theme();
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("goalAssignees"));
  QVBoxLayout* column = bareColumn(host);
  column->addSpacing(8);
  auto* line = new QWidget(host);
  QHBoxLayout* row = bareRow(line, 8);
  const QColor muted = t.color(t.colors.onSurfaceVariant);
  row->addWidget(iconLabel(Glyph::personAdd, muted));
  row->addWidget(textLabel(QStringLiteral("Assigned to"), t.font(t.text.bodyMedium),
                           t.color(t.colors.onSurface)));
  if (goal->assigneeUids.isEmpty()) {
    row->addWidget(textLabel(QStringLiteral("nobody yet"), t.font(t.text.bodyMedium), muted));
  } else {
    row->addWidget(new GoalAssigneeStack(cloud->shares(), goal));
  }
  row->addStretch(1);
  QPushButton* change = textButton(QStringLiteral("Change…"));
  change->setObjectName(QStringLiteral("changeAssignees"));
  change->setEnabled(canEdit);
  change->setToolTip(canEdit ? QStringLiteral(
                                   "Assigning delegates the project: each member sees the goals "
                                   "assigned to them")
                             : QStringLiteral("Only editors can assign"));
  // The session and the goal are fetched again on the click, as either may have gone since the row
  // was built. The menu opens at the lower left corner of the button; a button that has no width
  // yet gives a null point instead.
  connect(change, &QPushButton::clicked, this, [this, change] {
    CloudSessionScope* session = CloudSessionScope::maybeOf(this);
    const std::shared_ptr<Goal> live = app_ ? app_->goalById(goalId_) : nullptr;
    if (!session || !live) return;
    const QPoint at = change->width() > 0 ? change->mapToGlobal(QPoint(0, change->height())) : QPoint();
    [[maybe_unused]] auto run = showAssignGoalMenu(this, *app_, &session->shares(), {live}, at);
  });
  row->addWidget(change);
  column->addWidget(line);
  return host;
}

QWidget* GoalPage::dueDateRow(const std::shared_ptr<Goal>& goal, bool canEdit) {
  // A reader sees this row only when there is a date to read, while an editor always gets it,
  // because it is also where a date is first set.
  if (!canEdit && !goal->dueDate) return nullptr;
  const Theme& t = themes_->theme();
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("goalDueRow"));
  QVBoxLayout* column = bareColumn(host);
  column->addSpacing(12);
  auto* line = new QWidget(host);
  QHBoxLayout* row = bareRow(line, 8);
  row->addWidget(iconLabel(Glyph::calendar, t.color(t.colors.onSurfaceVariant)));
  const QString text =
      goal->dueDate ? QStringLiteral("Due ") + fmtDate(*goal->dueDate) : QStringLiteral("No due date");
  QLabel* label = textLabel(text, t.font(t.text.bodyMedium), t.color(t.colors.onSurface));
  label->setObjectName(QStringLiteral("goalDueText"));
  row->addWidget(label);
  row->addStretch(1);
  if (canEdit) {
    if (goal->dueDate) {
      QToolButton* clear = compactIconButton(Glyph::close, t.color(t.colors.onSurfaceVariant),
                                             QStringLiteral("Clear due date"));
      connect(clear, &QToolButton::clicked, this, [this] {
        if (!app_) return;
        if (const auto live = app_->goalById(goalId_)) app_->setGoalDueDate(live, std::nullopt);
      });
      row->addWidget(clear);
    }
    QPushButton* pick = textButton(goal->dueDate ? QStringLiteral("Change") : QStringLiteral("Set"));
    connect(pick, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] QCoro::Task<> run = pickDueDate(); });
    row->addWidget(pick);
  }
  column->addWidget(line);
  return host;
}

QWidget* GoalPage::taskSections(const std::shared_ptr<Goal>& goal, bool canEdit) {
  const Theme& t = themes_->theme();
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("goalTasks"));
  QVBoxLayout* column = bareColumn(host);
  column->addWidget(textLabel(goal->shareId ? QStringLiteral("Tasks (everyone)") : QStringLiteral("Tasks"),
                              t.font(t.text.titleMedium), t.color(t.colors.onSurface)));
  column->addSpacing(6);
  if (canEdit) {
    // A click opens the dialog for a new task with this goal filled in. A drop assigns the set
    // that dragSet returns for the dropped task, so more than that one task may be assigned.
    auto* zone = new GoalTaskZone(
        [this] { openNewTaskDialog(this, {.goalId = goalId_}); },
        [this](const std::shared_ptr<Task>& task) {
          if (!app_) return;
          if (const auto live = app_->goalById(goalId_))
            assignTasksToGoal(this, *app_, dragSet(*app_, task), live);
        },
        host);
    column->addWidget(zone);
  }
  const std::vector<std::shared_ptr<Task>> tasks = app_->tasksForGoal(*goal);
  // Returns early, so the batch widgets below are made just for a list with something in it.
  if (tasks.empty()) {
    column->addSpacing(12);
    QLabel* empty = textLabel(canEdit ? QStringLiteral("No tasks yet. Add one to start making progress.")
                                      : QStringLiteral("No tasks yet — an editor can add some."),
                              t.font(t.text.bodyMedium), t.color(t.colors.onSurfaceVariant));
    empty->setObjectName(QStringLiteral("goalTasksEmpty"));
    empty->setWordWrap(true);
    column->addWidget(empty);
    column->addSpacing(12);
    return host;
  }
  column->addSpacing(8);
  // A shared, constant copy of the list in its order, handed to each unit below. A reference to
  // the local vector would dangle once this method returns, while the widgets live on.
  const auto ordered = std::make_shared<const std::vector<std::shared_ptr<Task>>>(tasks);
  for (const BatchRenderUnit& unit : batchRenderUnits(tasks)) {
    column->addWidget(batchUnitWidget(unit, ordered, {.showGoal = false}));
    column->addSpacing(6);
  }
  return host;
}

QWidget* GoalPage::subcanvases(const std::shared_ptr<Goal>& goal, bool canEdit) {
  const Theme& t = themes_->theme();
  const QColor muted = t.color(t.colors.onSurfaceVariant);
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("goalSubcanvases"));
  QVBoxLayout* column = bareColumn(host);
  auto* header = new QWidget(host);
  QHBoxLayout* headerRow = bareRow(header);
  headerRow->addWidget(textLabel(QStringLiteral("Sub-canvases"), t.font(t.text.titleMedium),
                                 t.color(t.colors.onSurface)));
  headerRow->addStretch(1);
  if (canEdit) {
    QPushButton* add = iconTextButton(Glyph::plus, QStringLiteral("New canvas"), t);
    connect(add, &QPushButton::clicked, this, [this] {
      if (!app_) return;
      const auto live = app_->goalById(goalId_);
      if (!live) return;
      // The new canvas takes the goal's current name and is tied to it by id. createCanvas may
      // return nothing, and then the page stays open.
      if (const auto made = app_->createCanvas(live->name, false, live->id)) openCanvas(made->id);
    });
    headerRow->addWidget(add);
  }
  column->addWidget(header);
  column->addSpacing(4);
  // The rows capture the canvas id rather than the canvas, so a click acts on what that id means
  // at that moment.
  const auto canvases = app_->canvasesForGoal(goal->id);
  for (const auto& canvas : canvases) {
    auto* row = new TapRow([this, id = canvas->id] { openCanvas(id); });
    row->setObjectName(QStringLiteral("subcanvasRow"));
    row->row()->addWidget(iconLabel(Glyph::accountTreeOutlined, muted));
    auto* name = new ElidedLabel(row);
    name->setFont(t.font(t.text.bodyLarge));
    name->setFullText(canvas->name);
    row->row()->addWidget(name, 1);
    row->row()->addWidget(iconLabel(Glyph::chevronRight, muted));
    column->addWidget(row);
  }
  if (canvases.empty()) {
    column->addWidget(textLabel(QStringLiteral("Break this goal into its own canvas of sub-goals."),
                                t.font(t.text.bodyMedium), muted));
  }
  return host;
}

QWidget* GoalPage::dependencies(const std::shared_ptr<Goal>& goal, bool canEdit) {
  std::vector<std::shared_ptr<Goal>> prerequisites;
  // Ids that no longer lead to a goal are skipped. If none is left, as with two ids that are both
  // unknown, the section is dropped together with its divider and heading.
  for (const QString& id : goal->dependencyIds) {
    if (auto found = app_->goalById(id)) prerequisites.push_back(std::move(found));
  }
  if (prerequisites.empty()) return nullptr;
  const Theme& t = themes_->theme();
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("goalDependencies"));
  QVBoxLayout* column = bareColumn(host);
  column->addWidget(spacedDivider());
  column->addWidget(textLabel(QStringLiteral("Depends on"), t.font(t.text.titleMedium),
                              t.color(t.colors.onSurface)));
  for (const auto& prerequisite : prerequisites) {
    // Opens the page of the prerequisite from here without closing this one, so the user can come
    // back to it.
    auto* row = new TapRow([this, id = prerequisite->id] { showGoalPage(this, id); });
    row->setObjectName(QStringLiteral("dependencyRow"));
    const bool done = app_->goalAccomplished(prerequisite);
    row->row()->addWidget(done ? iconLabel(Glyph::checkCircle, t.color(t.colors.primary))
                               : iconLabel(Glyph::circleOutlined, t.color(t.colors.onSurfaceVariant)));
    row->row()->addWidget(
        textLabel(prerequisite->name, t.font(t.text.bodyLarge), t.color(t.colors.onSurface)), 1);
    if (canEdit) {
      QToolButton* unlink = compactIconButton(Glyph::linkOff, t.color(t.colors.onSurfaceVariant),
                                              QStringLiteral("Remove dependency"));
      connect(unlink, &QToolButton::clicked, this, [this, id = prerequisite->id] {
        if (!app_) return;
        if (const auto live = app_->goalById(goalId_)) app_->removeGoalDependency(live, id);
      });
      row->row()->addWidget(unlink);
    }
    column->addWidget(row);
  }
  return host;
}

namespace {

// A value changed elsewhere (undo, sync, another editor) replaces the
// field's text; the user's own typing survives every other build.
template <class Show>
void syncFromGoal(std::optional<QString>& last, const QString& value, Show show) {
  // `last` is the value most recently shown or committed. If it is "Plan" and the user has typed
  // "Plan B", a build that still finds "Plan" leaves the typing alone; once the goal's name has
  // become "Trip", the field is overwritten. On the first build `last` is empty, so the value is
  // always shown.
  if (last && *last == value) return;
  show(value);
  last = value;
}

}  // namespace

void GoalPage::syncedNameController(const Goal& goal) {
  syncFromGoal(lastName_, goal.name, [this](const QString& text) { nameField_->setText(text); });
}

void GoalPage::syncedDescController(const Goal& goal) {
  syncFromGoal(lastDescription_, goal.description,
               [this](const QString& text) { descField_->setPlainText(text); });
}

// Writes the name field to the goal; called on Return and on a focus loss that ends the edit. Both
// can happen for one edit, and the second call then finds nothing changed.
void GoalPage::commitName() {
  if (!app_) return;
  const auto goal = app_->goalById(goalId_);
  const QString text = nameField_ ? nameField_->text().trimmed() : QString();
  // Names are compared after trimming, so adding a space at the end is no change and makes no undo
  // step, and a name of nothing but spaces is never written.
  if (!goal || text.isEmpty() || text == goal->name) return;
  // Recorded before the rename, so the build it sets off sees the name as already shown and leaves
  // the field and its cursor alone. If the rename doesn't take effect, the next build finds a
  // difference and puts the goal's name back.
  lastName_ = text;
  app_->renameGoal(goal, text);
}

void GoalPage::commitDesc() {
  if (!app_) return;
  const auto goal = app_->goalById(goalId_);
  // Unlike the name, the description is neither trimmed nor required: line breaks and spaces are
  // kept, and an empty text clears it.
  const QString text = descField_ ? descField_->toPlainText() : QString();
  if (!goal || text == goal->description) return;
  lastDescription_ = text;
  app_->setGoalDescription(goal, text);
}

// Watches the two text fields for the end of an edit. The event is always passed on, since the
// fields still need it for their own focus handling.
bool GoalPage::eventFilter(QObject* watched, QEvent* event) {
  if (committingFocusOut(event)) {
    if (watched == nameField_) commitName();
    if (watched == descField_) commitDesc();
  }
  return QWidget::eventFilter(watched, event);
}

void GoalPage::keyPressEvent(QKeyEvent* event) {
  // Keys that the focused child doesn't use travel up to here. event has already claimed these two
  // ahead of the window's shortcuts, so they arrive as ordinary key presses.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    closePage();
    return;
  }
  QWidget::keyPressEvent(event);
}

void GoalPage::closePage() {
  // The page doesn't know whether it sits in a dialog or on a navigator; its host decides what
  // closing means. With no callback set, nothing happens.
  if (onClose) onClose();
}

void GoalPage::openCanvas(const QString& canvasId) {
  // The router must be found before closing, because the lookup goes through the widgets above the
  // page, and closing may take the page out of that tree.
  QPointer<AppRouter> router = Scope<AppRouter>::maybeOf(this);
  closePage();
  if (router) router->openCanvas(canvasId);
}

QCoro::Task<> GoalPage::pickColor() {
  if (!app_) co_return;
  const auto goal = app_->goalById(goalId_);
  if (!goal) co_return;
  // The page may be destroyed while the picker is open, so what is needed afterwards is copied
  // into locals. No member may be used after the co_await.
  QPointer<AppState> app = app_;
  const QString id = goalId_;
  const std::shared_ptr<Tag> own = app->goalPathTag(*goal);
  QCoro::Task<std::optional<qint64>> picking = showPathColorPicker(
      this, own ? own->colorValue : std::nullopt, app->usedPathColors(own));
  const std::optional<qint64> color = co_await picking;
  // An empty result means no colour was chosen, and the goal stays as it was.
  if (!color || !app) co_return;
  const auto live = app->goalById(id);
  if (!live) co_return;
  // Asked again after the wait, because the goal may have gained or lost its path while the picker
  // was open. A path removed in the meantime is made anew in the chosen colour rather than
  // recoloured.
  if (app->goalPathTag(*live)) {
    app->setGoalPathColor(live, *color);
  } else {
    app->makeGoalPath(live, *color);
  }
}

QCoro::Task<> GoalPage::pickDueDate() {
  if (!app_) co_return;
  const auto goal = app_->goalById(goalId_);
  if (!goal) co_return;
  // Same pattern as in pickColor: the locals carry the work past the co_await, so the chosen date
  // is still set if the page has closed by then.
  QPointer<AppState> app = app_;
  const QString id = goalId_;
  QCoro::Task<std::optional<CalendarDay>> picking = pickPlanningDate(this, goal->dueDate);
  const std::optional<CalendarDay> day = co_await picking;
  if (!day || !app) co_return;
  if (const auto live = app->goalById(id)) app->setGoalDueDate(live, day->toLocalMidnight());
}

QCoro::Task<> GoalPage::moveToCanvas() {
  if (!app_) co_return;
  // This coroutine needs the page again at the end to close it and open the canvas, so it also
  // tracks the page itself and gives up if that is no longer on screen.
  QPointer<QWidget> self(this);
  QPointer<AppState> app = app_;
  const QString id = goalId_;
  QCoro::Task<std::optional<QString>> picking = showCanvasPickerDialog(this, *app);
  const std::optional<QString> answer = co_await picking;
  if (!answer || !stillOnScreen(self) || !app) co_return;
  const auto goal = app->goalById(id);
  if (!goal) co_return;
  QString canvasId = *answer;
  std::optional<qint64> made;
  // The answer has two empty forms: no value at all means the dialog was left, handled above,
  // while an empty id leads to a new canvas named after the goal.
  if (canvasId.isEmpty()) {
    // A goal the user may not move would leave the new project empty.
    if (!app->canEditShare(goal->shareId)) co_return;
    const std::shared_ptr<Canvas> canvas = app->createCanvas(goal->name);
    if (!canvas) co_return;
    canvasId = canvas->id;
    // Remembers the undo step of the canvas just created. It has to be read before the move, which
    // may add a step of its own.
    made = app->undo().lastToken();
  }
  app->moveGoalToCanvas(goal, canvasId);
  // The move returns no result that is used here, so the goal itself is checked: if its canvas is
  // still another one, the move was refused.
  if (goal->canvasId != canvasId) {
    // Refused: the page stays, and a project made for the move goes again.
    if (made) app->undo().undoIfTop(*made);
    co_return;
  }
  // The cast holds because `self` was made from this page, and the pointer is still valid since
  // nothing has been awaited after the check.
  static_cast<GoalPage*>(self.data())->openCanvas(canvasId);
}

QCoro::Task<> GoalPage::confirmDelete() {
  if (!app_) co_return;
  const auto goal = app_->goalById(goalId_);
  if (!goal) co_return;
  QPointer<QWidget> self(this);
  QCoro::Task<bool> asking = confirmDialog(
      this, QStringLiteral("Delete “") + goal->name + QStringLiteral("”?"),
      {.message = QStringLiteral("The goal is removed and its tasks are detached (not deleted).")});
  const bool confirmed = co_await asking;
  // From here on the work goes through the checked pointer instead of `this`, as the page may have
  // been destroyed while the question was open.
  if (!confirmed || !stillOnScreen(self)) co_return;
  auto* page = static_cast<GoalPage*>(self.data());
  if (!page->app_) co_return;
  // If the goal has already been deleted elsewhere, there is nothing left to do but close, which
  // happens either way.
  if (const auto live = page->app_->goalById(page->goalId_)) page->app_->deleteGoal(live);
  page->closePage();
}

// --- GoalPageDialog

GoalPageDialog::GoalPageDialog(const QString& goalId, QWidget* context)
    : ModalDialog(context), window_(context ? context->window() : nullptr) {
  setObjectName(QStringLiteral("goalPageDialog"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  // The dialog covers the whole window and paints the dimmed area and the card's surface itself,
  // so both its own background and that of the card widget have to be transparent.
  setAttribute(Qt::WA_TranslucentBackground);
  setStyleSheet(QStringLiteral("QDialog#goalPageDialog, QWidget#goalPageCard { background: transparent; }"));
  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("goalPageCard"));
  QVBoxLayout* column = bareColumn(card_);
  page_ = new GoalPage(goalId, card_);
  column->addWidget(page_);
  LayoutScope::install(card_, false);
  // The result code carries no meaning here: runGoalPageDialog waits for the end and ignores the
  // value.
  page_->onClose = [this] { done(QDialog::Accepted); };
  if (window_) window_->installEventFilter(this);
}

void GoalPageDialog::place() {
  if (!window_) return;
  // Both are top-level windows, so their geometries are in the same global coordinates. This has
  // to come first, because the card is measured against the dialog's own new size.
  setGeometry(window_->geometry());
  // Leaves the inset on both sides and never goes below zero: a window 600 wide allows 600 - 2 *
  // 40 = 520, further capped by kMaxWidth, and one 60 wide gives 0 instead of -20.
  const int width = std::min(kMaxWidth, std::max(0, this->width() - 2 * kDialogInsetX));
  const int height = std::min(kMaxHeight, std::max(0, this->height() - 2 * tokens::kSpace2xl));
  card_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void GoalPageDialog::showEvent(QShowEvent* event) {
  // Placed before the base class handles the event, so the window's current position is used even
  // if it moved while the dialog was hidden.
  place();
  ModalDialog::showEvent(event);
}

bool GoalPageDialog::eventFilter(QObject* watched, QEvent* event) {
  // Keeps the dialog over its window while that is moved or resized. A hidden dialog is skipped,
  // as showEvent places it anyway.
  if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
      isVisible())
    place();
  return ModalDialog::eventFilter(watched, event);
}

void GoalPageDialog::paintEvent(QPaintEvent*) {
  const Theme& t = ThemeScope::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The dimming goes down first over everything, then the card's surface on top of it. The rounded
  // shape is taken from card_'s geometry, so it follows whatever place has set.
  p.fillRect(rect(), withAlpha(t.color(t.colors.scrim), kScrimOpacity));
  const QColor surface =
      t.dialogBackground ? t.color(t.dialogBackground) : t.color(t.colors.surfaceContainerHigh);
  p.setPen(Qt::NoPen);
  p.setBrush(surface);
  p.drawRoundedRect(QRectF(card_->geometry()), t.radii.extraLarge, t.radii.extraLarge);
}

void GoalPageDialog::mousePressEvent(QMouseEvent* event) {
  // A press on the dimmed area around the card closes the dialog, without going through the page's
  // onClose.
  if (!card_->geometry().contains(event->position().toPoint())) {
    reject();
    return;
  }
  ModalDialog::mousePressEvent(event);
}

// --- The route and the entry

namespace {

// Hosts the page as an entry on a navigator. It fills its own background, since there is no dialog
// here to paint a surface behind the page.
class GoalPageRoute : public QWidget {
 public:
  explicit GoalPageRoute(const QString& goalId) {
    setObjectName(QStringLiteral("goalPageRoute"));
    setAutoFillBackground(true);
    QVBoxLayout* column = bareColumn(this);
    page_ = new GoalPage(goalId, this);
    column->addWidget(page_);
    LayoutScope::installProbing(this);
    page_->onClose = [this] {
      // The navigator is looked up when closing, not in the constructor, because the route has no
      // parent until it has been pushed.
      if (PageNavigator* navigator = PageNavigator::maybeOf(this)) navigator->popPage(this);
    };
  }

 private:
  GoalPage* page_;
};

QCoro::Task<> runGoalPageDialog(GoalPageDialog* dialog) {
  // The handle is a local of the coroutine, so it lives until the modal run below has ended, long
  // after showGoalPage has returned.
  const DialogHandle<GoalPageDialog> handle(dialog);
  QCoro::Task<std::optional<int>> running = runModal(dialog);
  co_await running;
}

}  // namespace

// The widget comes back without a parent, so the caller has to hand it to something that takes it
// over, as showGoalPage does with the navigator.
QWidget* goalPageRoute(const QString& goalId) { return new GoalPageRoute(goalId); }

void showGoalPage(QWidget* context, const QString& goalId) {
  if (!context) return;
  // The route is used when the probe says so and there is a navigator above the context. If either
  // fails, the goal opens in the dialog, so a missing navigator doesn't leave the click without
  // effect.
  if (LayoutScope::probe(context)) {
    if (PageNavigator* navigator = PageNavigator::maybeOf(context)) {
      navigator->push(goalPageRoute(goalId));
      return;
    }
  }
  [[maybe_unused]] QCoro::Task<> run = runGoalPageDialog(new GoalPageDialog(goalId, context));
}

}  // namespace lumenfold
