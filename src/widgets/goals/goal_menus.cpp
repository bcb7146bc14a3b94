/*
 * Builds the right-click menu of a goal card and carries out what is chosen from it.
 * showGoalCardMenu settles the selection, then freezes what the entries need into one shared
 * GoalMenuOpening, and goalMenuEntries turns that into entries whose closures keep it alive.
 * Submenus and dialogs start from the same snapshot, so they act on the goals that were selected
 * when the menu opened. Bulk changes go through runCommand, either on the cards themselves
 * (status, accomplished, move, delete) or on the goals behind them (due date, mode, label). The
 * widget and the app state are held weakly and checked again when an entry finally acts.
 */
#include "widgets/goals/goal_menus.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <algorithm>

#include "models/canvas.h"
#include "models/goal.h"
#include "models/tag.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"
#include "widgets/goals/canvas_picker_dialog.h"
#include "widgets/kit/context_menus.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/pickers.h"
#include "widgets/kit/selection_actions.h"
#include "widgets/kit/theme.h"
#include "widgets/sharing/goal_assignees.h"
#include "widgets/kit/cloud_session_scope.h"

namespace lumenfold {
namespace {

constexpr int kDescriptionWidth = 420;
constexpr int kDescriptionMinLines = 2;
constexpr int kDescriptionMaxLines = 6;


// What one opening of the menu acts on, fixed when it opens: entries chosen
// later (submenus, dialogs) still see these values.
struct GoalMenuOpening {
  // Both pointers are weak, since the menu and its dialogs run on after the opening call returns.
  // Each reads as null once its object is destroyed.
  QPointer<QWidget> context;
  QPointer<AppState> state;
  // The card that was clicked, which may be a link; the single-goal entries start from it.
  std::shared_ptr<Goal> goal;
  QPoint position;
  // Moving and deleting depend on this alone; `editable` also weighs the share of the goal behind
  // the card.
  bool canEdit = false;
  std::function<void(const QString&)> onRename;
  // The cards, for placement and state.
  GoalList targets;
  // True from two targets up. The single-goal entries are then left out, and the submenus tick
  // nothing, since the goals may differ.
  bool multi = false;
  bool isLink = false;
  // What the clicked card stands for; the current mode, labels and due date are read from it.
  std::shared_ptr<Goal> resolved;
  bool editable = false;
  // The value the accomplish entry sets on every target. It is the opposite of the clicked goal's
  // state, so a mixed selection ends up uniform instead of each goal flipping.
  bool accomplishing = false;
  // The goals the cards stand for, each once, for content.
  GoalList resolvedTargets;
  DateTime today;
  std::vector<std::shared_ptr<Tag>> modeTags;
  std::vector<std::shared_ptr<Tag>> labelTags;

  int n() const { return static_cast<int>(targets.size()); }
  // The singular label, or `prefix` n `suffix` for several targets.
  QString counted(const QString& single, const QString& prefix, const QString& suffix) const {
    // With three targets, "Delete " and " goals" give "Delete 3 goals"; with one, `single` is used
    // as it is.
    return multi ? prefix + QString::number(n()) + suffix : single;
  }
};

using Opening = std::shared_ptr<const GoalMenuOpening>;

// At the main menu's position, once it has closed; not when its card went.
void showSubmenu(const Opening& menu, ContextMenuSlots entries) {
  if (menu->context) showCardContextMenu(menu->context, menu->position, std::move(entries));
}

// The shared last step of applyGoals and applyContent. It replaces any goals already in `input`,
// and does nothing once the state is gone, so callers may come here after a wait without checking
// first.
void applyOver(const Opening& menu, const GoalList& goals, const QString& id, CommandInput input) {
  if (!menu->state) return;
  input.goals = goals;
  runCommand(*menu->state, id, input);
}

// Placement and state: the cards themselves.
void applyGoals(const Opening& menu, const QString& id, CommandInput input = {}) {
  applyOver(menu, menu->targets, id, std::move(input));
}

// Content: the goals behind the cards, so two links to one goal change it
// once.
void applyContent(const Opening& menu, const QString& id, CommandInput input) {
  applyOver(menu, menu->resolvedTargets, id, std::move(input));
}

void accomplishAll(const Opening& menu) {
  applyGoals(menu, cmd::accomplishGoals, {.flag = menu->accomplishing});
}

// The tick compares with the card, not with the goal behind it, because the status is set on the
// cards too.
void statusMenu(const Opening& menu) {
  const std::pair<const char*, GoalStatus> choices[] = {
      {"Auto", GoalStatus::Auto}, {"Always", GoalStatus::Active}, {"Never", GoalStatus::Inactive}};
  ContextMenuSlots entries;
  for (const auto& [text, status] : choices) {
    entries.push_back(
        ContextMenuEntry{QString::fromUtf8(text),
                         [menu, status] {
                           // The status travels as its integer value in the input's general number
                           // field.
                           applyGoals(menu, cmd::setGoalsStatus,
                                      {.number = static_cast<int>(status)});
                         },
                         QIcon(), true, !menu->multi && menu->goal->status == status});
  }
  showSubmenu(menu, std::move(entries));
}

// Takes the opening by value: the closure that started this coroutine may be gone by the time the
// picker answers, and a reference would then dangle. The picker starts at the clicked goal's due
// date, or at today if it has none. Closing it without a day changes nothing.
QCoro::Task<> pickGoalDueDate(Opening menu) {
  if (!menu->context) co_return;
  QCoro::Task<std::optional<CalendarDay>> picking =
      pickPlanningDate(menu->context, menu->resolved->dueDate.value_or(menu->today));
  const std::optional<CalendarDay> day = co_await picking;
  if (!day) co_return;
  applyContent(menu, cmd::setGoalsDue, {.when = day->toLocalMidnight()});
}

void modeMenu(const Opening& menu) {
  // Captures the opening by value, as the entries run long after this function has returned.
  const auto setMode = [menu](std::optional<QString> modeId) {
    applyContent(menu, cmd::setGoalsMode, {.ref = modeId});
  };
  const std::optional<QString>& current = menu->resolved->modeId;
  ContextMenuSlots entries;
  for (const std::shared_ptr<Tag>& tag : menu->modeTags) {
    entries.push_back(ContextMenuEntry{tag->name, [setMode, id = tag->id] { setMode(id); }, QIcon(),
                                       true, !menu->multi && current == tag->id});
  }
  // "None" sends an empty reference where the other entries send a tag id. It is ticked when the
  // single goal has no mode.
  entries.push_back(ContextMenuEntry{QStringLiteral("None"), [setMode] { setMode(std::nullopt); },
                                     QIcon(), true, !menu->multi && !current});
  showSubmenu(menu, std::move(entries));
}

void labelMenu(const Opening& menu) {
  ContextMenuSlots entries;
  for (const std::shared_ptr<Tag>& tag : menu->labelTags) {
    // A goal can carry one label several times. A count of 3 shows the name followed by ×3 and a
    // tick, a count of 1 shows the plain name with a tick, and several targets count as 0, so
    // neither appears.
    const qsizetype count = menu->multi ? 0 : menu->resolved->labelIds.count(tag->id);
    const QString text =
        count > 1 ? tag->name + QStringLiteral(" ×") + QString::number(count) : tag->name;
    entries.push_back(
        ContextMenuEntry{text,
                         // Only adds: a goal that has the label keeps it.
                         [menu, id = tag->id] {
                           applyContent(menu, cmd::addGoalsLabel, {.ref = id});
                         },
                         QIcon(), true, count > 0});
  }
  showSubmenu(menu, std::move(entries));
}

QCoro::Task<> linkToCanvas(Opening menu) {
  if (!menu->context || !menu->state) co_return;
  // Resolved again here instead of taken from the snapshot. A link made from a link thus starts
  // from the goal itself, and the canvas left out of the picker is the one that goal lies on.
  const std::shared_ptr<Goal> resolved = menu->state->resolveGoalLink(menu->goal);
  CanvasPickerOptions options;
  options.title = QStringLiteral("Link goal to…");
  options.ownNonSharedOnly = true;
  options.excludeCanvasId = resolved->canvasId;
  options.allowNew = false;
  QCoro::Task<std::optional<QString>> picking =
      showCanvasPickerDialog(menu->context, *menu->state, options);
  const std::optional<QString> canvasId = co_await picking;
  // An empty id stands for a new canvas in moveToProject; here there would be nothing to link to.
  // The state is tested again because it may have gone while the dialog was open.
  if (!canvasId || canvasId->isEmpty() || !menu->state) co_return;
  menu->state->createGoalLink(resolved, *canvasId);
}

QCoro::Task<> moveToProject(Opening menu) {
  if (!menu->context || !menu->state) co_return;
  CanvasPickerOptions options;
  options.title = menu->counted(QStringLiteral("Move goal to…"), QStringLiteral("Move "),
                                QStringLiteral(" goals to…"));
  QCoro::Task<std::optional<QString>> picking =
      showCanvasPickerDialog(menu->context, *menu->state, options);
  std::optional<QString> canvasId = co_await picking;
  if (!canvasId || !menu->state) co_return;
  // An empty id asks for a new canvas, which is named after the first target. If none is made,
  // nothing is moved.
  if (canvasId->isEmpty()) {
    const std::shared_ptr<Canvas> made = menu->state->createCanvas(menu->targets.front()->name);
    if (!made) co_return;
    canvasId = made->id;
  }
  applyGoals(menu, cmd::moveGoalsToCanvas, {.text = *canvasId});
}

// Three gates decide what is enabled: `editable` for changes to the goal, `canEdit` alone for
// moving and deleting, and none for opening, linking and unlinking. Entries that cannot apply at
// all, such as "Unlink" on a card that is no link, are left out instead of greyed. The context
// must still be alive here, as the theme is read from it.
ContextMenuSlots goalMenuEntries(const Opening& menu) {
  const Theme& theme = ThemeScope::of(menu->context);
  const QColor ink = theme.color(theme.colors.onSurfaceVariant);
  const bool editable = menu->editable;
  // Captures by reference, so it must not leave this function; the actions passed to it hold the
  // opening by value instead.
  const auto entry = [&](QString label, std::function<void()> action, Glyph glyph, bool enabled,
                         QKeySequence key = {}) {
    return std::optional<ContextMenuEntry>(ContextMenuEntry{
        std::move(label), std::move(action), glyphIcon(glyph, ink), enabled, false, std::move(key)});
  };

  ContextMenuSlots entries;
  if (!menu->multi) {
    // Only once a goal page is installed to open.
    if (offersEditor(menu->context, EditorIntents::Kind::goalPage)) {
      entries.push_back(entry(
          QStringLiteral("Open"),
          [menu] {
            if (menu->context) openGoalPage(menu->context, menu->resolved->id);
          },
          Glyph::openInNew, true));
    }
    entries.push_back(entry(
        QStringLiteral("Rename"),
        [menu] {
          // Hands over the card's own id, not that of the goal behind it, since the canvas renames
          // the card in place.
          if (menu->onRename) menu->onRename(menu->goal->id);
        },
        Glyph::rename, editable));
    entries.push_back(entry(
        QStringLiteral("Edit description…"),
        [menu] {
          if (menu->context && menu->state)
            editGoalDescription(menu->context, *menu->state, menu->goal);
        },
        Glyph::notesOutlined, editable));
    entries.push_back(entry(
        QStringLiteral("Add task"),
        [menu] {
          if (menu->state) menu->state->createTaskForGoal(menu->goal);
        },
        Glyph::addTask, editable));
  }

  entries.push_back(std::nullopt);
  CloudSessionScope* cloud = menu->context ? CloudSessionScope::maybeOf(menu->context) : nullptr;
  const auto shared = [](const std::shared_ptr<Goal>& g) { return g->shareId.has_value(); };
  // Assigning is offered only within a cloud session and when at least one goal behind the cards
  // is shared.
  if (cloud && menu->state &&
      std::any_of(menu->resolvedTargets.begin(), menu->resolvedTargets.end(), shared)) {
    // One editable shared goal is enough to enable the entry, even if others in the selection are
    // read-only.
    const bool anyEditable = std::any_of(
        menu->resolvedTargets.begin(), menu->resolvedTargets.end(),
        [&](const std::shared_ptr<Goal>& g) { return g->shareId && menu->state->canEditShare(g->shareId); });
    entries.push_back(entry(
        menu->counted(QStringLiteral("Assign to…"), QStringLiteral("Assign "),
                      QStringLiteral(" goals to…")),
        [menu] {
          // Looked up again instead of captured, because the plain pointer found while building
          // the menu may no longer be valid when the entry is chosen.
          CloudSessionScope* session =
              menu->context ? CloudSessionScope::maybeOf(menu->context) : nullptr;
          if (!session || !menu->state) return;
          // A QCoro task starts at once and runs on after its Task object is dropped, so nothing
          // needs to wait for it here.
          [[maybe_unused]] auto run = showAssignGoalMenu(menu->context, *menu->state, &session->shares(),
                                                         menu->targets, menu->position);
        },
        Glyph::personAdd, anyEditable));
  }
  entries.push_back(entry(
      QStringLiteral("Active when…"), [menu] { statusMenu(menu); }, Glyph::boltOutlined, editable));
  entries.push_back(entry(
      menu->accomplishing
          ? menu->counted(QStringLiteral("Mark accomplished"), QStringLiteral("Mark "),
                          QStringLiteral(" goals accomplished"))
          : menu->counted(QStringLiteral("Mark not accomplished"), QStringLiteral("Mark "),
                          QStringLiteral(" goals not accomplished")),
      [menu] { accomplishAll(menu); }, Glyph::verifiedOutlined, editable));
  entries.push_back(entry(
      QStringLiteral("Set due date…"), [menu] { pickGoalDueDate(menu); }, Glyph::flagOutlined,
      editable));

  entries.push_back(std::nullopt);
  if (!menu->modeTags.empty()) {
    entries.push_back(entry(
        QStringLiteral("Set mode…"), [menu] { modeMenu(menu); }, Glyph::paletteOutlined, editable));
  }
  if (!menu->labelTags.empty()) {
    entries.push_back(entry(
        QStringLiteral("Add label…"), [menu] { labelMenu(menu); }, Glyph::labelOutlined, editable));
  }

  entries.push_back(std::nullopt);
  entries.push_back(entry(
      menu->counted(QStringLiteral("Move to project…"), QStringLiteral("Move "),
                    QStringLiteral(" goals to project…")),
      [menu] { moveToProject(menu); }, Glyph::output, menu->canEdit));
  if (!menu->multi) {
    entries.push_back(entry(
        QStringLiteral("Link to canvas…"), [menu] { linkToCanvas(menu); }, Glyph::link, true));
  }
  if (!menu->multi && menu->isLink) {
    entries.push_back(entry(
        QStringLiteral("Unlink"),
        [menu] {
          if (menu->state) menu->state->unlinkGoal(menu->goal);
        },
        Glyph::linkOff, true));
  }

  entries.push_back(std::nullopt);
  entries.push_back(entry(
      menu->counted(QStringLiteral("Delete"), QStringLiteral("Delete "), QStringLiteral(" goals")),
      [menu] {
        // Names the cards, so for a link it is the link that is passed on and not the goal it
        // stands for.
        if (menu->state) runCommand(*menu->state, cmd::deleteGoals, {.goals = menu->targets});
      },
      Glyph::deleteOutlined, menu->canEdit, QKeySequence(Qt::Key_Delete)));
  return entries;
}

}  // namespace

void showGoalCardMenu(QWidget* context, AppState& state, const std::shared_ptr<Goal>& goal,
                      QPoint globalPosition, bool canEdit,
                      std::function<void(const QString& goalId)> onRename) {
  if (!context || !goal) return;
  SelectionController& selection = state.selection();
  // Whatever kind is selected: a task or event selection empties.
  selection.prune([&](const QString& id) { return state.goalById(id) != nullptr; });
  // With A and B selected, a right-click on B acts on both, while one on C first makes C the whole
  // selection. This must come before the ids are read below.
  if (!selection.containsGoal(goal->id)) selection.replace(SelectionKind::Goal, {goal->id});

  auto opening = std::make_shared<GoalMenuOpening>();
  opening->context = context;
  opening->state = &state;
  opening->goal = goal;
  opening->position = globalPosition;
  opening->canEdit = canEdit;
  opening->onRename = std::move(onRename);
  for (const QString& id : selection.ids()) {
    if (auto selected = state.goalById(id)) opening->targets.push_back(selected);
  }
  opening->multi = opening->targets.size() > 1;
  opening->isLink = goal->linkTargetId.has_value();
  opening->resolved = state.resolveGoalLink(goal);
  // The share asked about is that of the goal behind the card, since that is what gets edited. For
  // a link the page's `canEdit` is not needed, as it speaks for the canvas the card lies on.
  opening->editable =
      state.canEditShare(opening->resolved->shareId) && (opening->isLink || canEdit);
  opening->accomplishing = !state.goalAccomplished(goal);
  // Keeps the first appearance of each goal. If G is selected together with two links to it, there
  // are three targets but one resolved target.
  QSet<QString> seen;
  for (const auto& target : opening->targets) {
    std::shared_ptr<Goal> resolved = state.resolveGoalLink(target);
    if (seen.contains(resolved->id)) continue;
    seen.insert(resolved->id);
    opening->resolvedTargets.push_back(std::move(resolved));
  }
  opening->today = dateOnly(Clock::now());
  opening->modeTags = state.tagsOfKind(TagKind::Mode);
  opening->labelTags = state.tagsOfKind(TagKind::Label);

  const Opening menu = opening;
  showCardContextMenu(context, globalPosition, goalMenuEntries(menu));
}

QCoro::Task<> editGoalDescription(QWidget* context, AppState& state, std::shared_ptr<Goal> goal) {
  if (!context || !goal) co_return;
  // Only this weak pointer is used after the wait below; the `state` reference may be dead by
  // then.
  QPointer<AppState> model(&state);
  const QString title = QStringLiteral("Description");
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("goalDescriptionDialog"));
  dialog->setWindowTitle(title);
  auto* column = dialogColumn(dialog.get(), title);
  // The dialog's layout takes ownership of the field, so it can vanish together with the dialog
  // while this coroutine waits.
  QPointer<QPlainTextEdit> field(new QPlainTextEdit(state.resolveGoalLink(goal)->description));
  field->setObjectName(QStringLiteral("goalDescriptionField"));
  field->setPlaceholderText(QStringLiteral("What is this goal about?"));
  field->setInputMethodHints(Qt::ImhMultiLine);
  field->setFixedWidth(kDescriptionWidth);
  setLineRange(field, kDescriptionMinLines, kDescriptionMaxLines);
  column->addWidget(field);
  addCancelConfirmRow(dialog.get(), column, QStringLiteral("Cancel"),
                      filledButton(QStringLiteral("Save")));
  field->setFocus(Qt::OtherFocusReason);

  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  const std::optional<int> result = co_await running;
  // An empty result also differs from Accepted, so a dialog that ended without an answer counts as
  // cancelled.
  if (result != QDialog::Accepted || !field || !model) co_return;
  model->setGoalDescription(goal, field->toPlainText());
}

}  // namespace lumenfold
