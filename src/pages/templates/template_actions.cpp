/*
 * Carries out what the template menus offer, and imports template files. templateAction wraps an
 * entry in a closure that checks the view, the model and the template when it is called and then
 * hands over to the function for that entry; showTemplateCardMenu fills a menu with such closures.
 * Work that waits for a dialog or a timer holds the view in a QPointer and looks again before
 * using it. Outcomes are told in snack bars found from the view.
 */
#include "pages/templates/template_actions.h"

#include <QPointer>
#include <QTimer>

#include "models/template.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"
#include "util/error.h"
#include "widgets/dialogs/template_edit_dialog.h"
#include "widgets/events/menu_rows.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/file_save_io.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/undo_shortcuts.h"
#include "widgets/published/publish_template_dialog.h"
#include "widgets/tasks/task_edit_dialog.h"

namespace lumenfold {

namespace {

QString quotedName(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

void snack(QWidget* context, const QString& text) {
  // Without a messenger above the context the message is dropped.
  if (SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(context))
    messenger->showSnackBar(text);
}

// Today's calendar date, not the logical day: at 00:30 that is the new
// date even before the day's start hour.
DateTime calendarToday() { return dateOnly(Clock::now().toLocal()); }

}  // namespace

void instantiateTemplateWithSnack(QWidget* context, AppState& state,
                                  const std::shared_ptr<Template>& taskTemplate, bool today) {
  if (!taskTemplate) return;
  // No day stands for the backlog, as the message below words it.
  const std::optional<DateTime> day =
      today ? std::optional<DateTime>(calendarToday()) : std::nullopt;
  // A template deleted meanwhile makes nothing, and nothing is told.
  if (!state.instantiateTemplate(taskTemplate, day)) return;
  // The task has been made by now, with or without a context; a null one merely leaves no
  // messenger to look up.
  showFreshSnackBar(context ? SnackBarMessenger::maybeOf(context) : nullptr,
                    quotedName(taskTemplate->name) + QStringLiteral(" added to ") +
                        (today ? QStringLiteral("today") : QStringLiteral("the backlog")),
                    kTemplateAddedSnackDuration);
}

void makeRecurringFromTemplate(QWidget* context, AppState& state,
                               const std::shared_ptr<Template>& taskTemplate) {
  if (!taskTemplate) return;
  std::shared_ptr<Task> task = state.instantiateTemplate(taskTemplate, calendarToday());
  if (!task) return;
  QPointer<QWidget> view(context);
  // Runs after control has gone back to the event loop. The view may be gone by then, so it is
  // held weakly, while the shared pointer keeps the task alive.
  QTimer::singleShot(0, [view, task] {
    if (!stillOnScreen(view)) return;
    [[maybe_unused]] auto editing = showTaskEditDialog(view, task);
  });
}

QString templateExportFileName(const QString& templateName) {
  static const QString kForbidden = QStringLiteral("<>:\"/\\|?*");
  QString name;
  for (const QChar c : templateName) {
    // Control characters such as tabs and line breaks are dropped along with the forbidden signs.
    if (c.category() != QChar::Other_Control && !kForbidden.contains(c)) name.append(c);
  }
  name = name.trimmed();
  // A leading dot hides the file, and dots are all that is left of "..".
  while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
  name = name.trimmed();
  if (name.isEmpty()) name = QStringLiteral("template");
  return name + QStringLiteral(".lumentask");
}

QCoro::Task<> exportTemplateFile(QWidget* context, AppState& state,
                                 std::shared_ptr<Template> taskTemplate) {
  if (!context || !taskTemplate) co_return;
  QPointer<QWidget> view(context);
  // Every error of ours carries a message for the user; one that escaped
  // this detached task would go unseen.
  try {
    // Both the file name and the contents are worked out before the first wait, so later edits do
    // not reach the file and state is not used once the wait has begun.
    QCoro::Task<void> saving = saveTextFile(context, templateExportFileName(taskTemplate->name),
                                            state.exportTemplate(*taskTemplate));
    co_await saving;
  } catch (const Error& e) {
    // The view may have closed during the save; the message is dropped then.
    if (view) snack(view, e.message());
  }
}

QCoro::Task<> importTemplateFile(QWidget* context, AppState& state) {
  if (!context) co_return;
  QPointer<QWidget> view(context);
  QPointer<AppState> model(&state);
  QCoro::Task<std::optional<PickedFile>> picking = pickFileToOpen(
      context, {QStringLiteral("lumentask"), QStringLiteral("lumenfold"), QStringLiteral("json")},
      QStringLiteral("importTemplateFile"));
  const std::optional<PickedFile> picked = co_await picking;
  // A cancelled pick, an empty file, a view off screen or a vanished model ends the import without
  // a message.
  if (!picked || picked->bytes.isEmpty() || !stillOnScreen(view) || !model) co_return;
  std::shared_ptr<Template> imported;
  // Any error of ours, not only a format error: one escaping here would
  // end the program.
  try {
    // fromUtf8 does not fail on bad bytes but puts replacement characters in, so it is left to the
    // importer to refuse the text.
    imported = model->importTemplate(QString::fromUtf8(picked->bytes));
  } catch (const Error& e) {
    snack(view, e.message());
    co_return;
  }
  if (imported) snack(view, QStringLiteral("Imported template ") + quotedName(imported->name));
}

bool canPublishTemplates(const QWidget* context) {
  return CloudSessionScope::signedInOf(context) != nullptr;
}

std::function<void()> templateAction(TemplateAction action, QPointer<QWidget> context,
                                     QPointer<AppState> state,
                                     std::shared_ptr<Template> taskTemplate) {
  // Copies what it needs: the view and the model weakly, the template strongly. It thus acts on
  // the template the menu was opened for, and does nothing once the view or the model is gone.
  return [=] {
    if (!context || !state || !taskTemplate) return;
    switch (action) {
      case TemplateAction::edit: {
        [[maybe_unused]] auto editing = showTemplateEditDialog(context, taskTemplate);
        break;
      }
      case TemplateAction::addToToday:
      case TemplateAction::addToBacklog:
        // Both entries share this branch, and the comparison gives the today flag: true for
        // addToToday, false for addToBacklog.
        instantiateTemplateWithSnack(context, *state, taskTemplate,
                                     action == TemplateAction::addToToday);
        break;
      case TemplateAction::makeRecurring:
        makeRecurringFromTemplate(context, *state, taskTemplate);
        break;
      case TemplateAction::exportFile: {
        [[maybe_unused]] auto saving = exportTemplateFile(context, *state, taskTemplate);
        break;
      }
      case TemplateAction::publishLink: {
        // A name of blanks alone is passed on as "Template".
        const QString name = taskTemplate->name.trimmed();
        // The dialog gets a function instead of the text, so the template is exported when that is
        // called, not now. With the model gone it yields an empty string.
        [[maybe_unused]] auto publishing = showPublishTemplateDialog(
            context,
            [state, taskTemplate] { return state ? state->exportTemplate(*taskTemplate) : QString(); },
            QStringLiteral("task"), name.isEmpty() ? QStringLiteral("Template") : name,
            taskTemplate->id);
        break;
      }
    }
  };
}

void showTemplateCardMenu(QWidget* context, AppState& state,
                          const std::shared_ptr<Template>& taskTemplate,
                          QPoint globalPosition) {
  if (!context || !taskTemplate) return;
  const MenuOpeningRef menu = openingAt(context, state, globalPosition);
  MenuRows rows(context);
  // Captures by reference, which will do because it is called just while the rows are being added;
  // the closures it returns hold copies.
  const auto action = [&](TemplateAction kind) {
    return templateAction(kind, menu->context, menu->state, taskTemplate);
  };
  rows.add(QStringLiteral("Add to Today"), Glyph::today, action(TemplateAction::addToToday));
  rows.add(QStringLiteral("Add to Backlog"), Glyph::inventoryOutlined,
           action(TemplateAction::addToBacklog));
  rows.add(QStringLiteral("Make recurring…"), Glyph::repeat, action(TemplateAction::makeRecurring));
  rows.divider();
  rows.add(QStringLiteral("Edit…"), Glyph::editOutlined, action(TemplateAction::edit));
  rows.add(QStringLiteral("Export…"), Glyph::fileDownloadOutlined,
           action(TemplateAction::exportFile));
  // Asked as the menu is built, so a sign-in while it is open shows the next time.
  rows.add(canPublishTemplates(context), QStringLiteral("Publish link…"), Glyph::link,
           action(TemplateAction::publishLink));
  // Keeps the id instead of the template, and looks at the model again when chosen. The deletion
  // follows at once, without a question here.
  rows.add(QStringLiteral("Delete"), Glyph::deleteOutlined, [menu, id = taskTemplate->id] {
    if (menu->state) menu->state->deleteTemplate(id);
  });
  rows.show(menu);
}

}  // namespace lumenfold
