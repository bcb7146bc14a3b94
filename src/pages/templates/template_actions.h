#pragma once

#include <qcoro/qcorotask.h>

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

namespace lumenfold {

class AppState;
class Template;

inline constexpr std::chrono::milliseconds kTemplateAddedSnackDuration{2000};

// Makes a task from the template, for today or the backlog, and says so in
// a fresh snack bar. Returns at once.
void instantiateTemplateWithSnack(QWidget* context, AppState& state,
                                  const std::shared_ptr<Template>& taskTemplate, bool today);

// Makes today's task from the template and, a frame later, opens its
// editor there to set the repetition. Returns at once.
void makeRecurringFromTemplate(QWidget* context, AppState& state,
                               const std::shared_ptr<Template>& taskTemplate);

// The file name an export suggests for a template. Names of shared
// templates come from other people, so nothing in one may lead the save
// dialog out of its folder or past what file names allow.
QString templateExportFileName(const QString& templateName);

// Saves the template's file where the user picks. A write that fails is
// told in a snack bar.
QCoro::Task<> exportTemplateFile(QWidget* context, AppState& state,
                                 std::shared_ptr<Template> taskTemplate);

// Imports one task-template file the user picks; what went wrong is told
// in a snack bar, and nothing is imported then.
QCoro::Task<> importTemplateFile(QWidget* context, AppState& state);

// The entries the template menus share.
enum class TemplateAction { edit, addToToday, addToBacklog, makeRecurring, exportFile, publishLink };

// The publish entry is offered only while a verified account is signed in.
bool canPublishTemplates(const QWidget* context);

// Runs the action on the template when called, while the view and the
// model it was made for are still there.
std::function<void()> templateAction(TemplateAction action, QPointer<QWidget> context,
                                     QPointer<AppState> state,
                                     std::shared_ptr<Template> taskTemplate);

// The menu of a template card.
void showTemplateCardMenu(QWidget* context, AppState& state,
                          const std::shared_ptr<Template>& taskTemplate,
                          QPoint globalPosition);

}  // namespace lumenfold
