#include "widgets/dialogs/new_task_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/task.h"
#include "models/template.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"
#include "widgets/app_scope.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/editor_hooks.h"
#include "widgets/glyph_icons.h"
#include "widgets/task_name_autocomplete.h"

namespace lumenfold {

namespace {

const QString kTargetKey = QStringLiteral("quick_task_target");
constexpr int kSegmentIcon = 18;

QToolButton* segment(const QString& label, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(label);
  button->setCheckable(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setIconSize(QSize(kSegmentIcon, kSegmentIcon));
  button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  return button;
}

}  // namespace

QuickTaskDialog::QuickTaskDialog(bool toToday, QWidget* context)
    : ModalDialog(context), app_(AppScope::of(context)), toToday_(toToday) {
  setObjectName(QStringLiteral("quickTaskDialog"));
  const QString title = QStringLiteral("New task");
  setWindowTitle(title);
  setFixedWidth(kWidth);
  auto* column = dialogColumn(this, title);

  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("quickTaskName"));
  name_->setPlaceholderText(QStringLiteral("What needs doing?"));
  column->addWidget(captioned(QStringLiteral("Name"), name_));
  new TaskNameAutocomplete(
      name_, {.onPickTask = [this](std::shared_ptr<Task> task) { pickExisting(task); },
              .onPickTemplate = [this](std::shared_ptr<Template> tmpl) { pickTemplate(tmpl); }});

  auto* strip = new QWidget(this);
  strip->setObjectName(QStringLiteral("quickTaskTarget"));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  backlog_ = segment(QStringLiteral("Backlog"), strip);
  today_ = segment(QStringLiteral("Today"), strip);
  row->addWidget(backlog_, 1);
  row->addWidget(today_, 1);
  connect(backlog_, &QToolButton::clicked, this, [this] { setToToday(false); });
  connect(today_, &QToolButton::clicked, this, [this] { setToToday(true); });
  column->addWidget(strip);
  setToToday(toToday_);

  QPushButton* add = filledButton(QStringLiteral("Add"));
  add->setObjectName(QStringLiteral("confirmButton"));
  addCancelConfirmRow(this, column, QStringLiteral("Cancel"), add, [this] { submit(); });
  connect(name_, &QLineEdit::returnPressed, this, &QuickTaskDialog::submit);
  name_->setFocus();
}

void QuickTaskDialog::setToToday(bool toToday) {
  toToday_ = toToday;
  backlog_->setChecked(!toToday);
  today_->setChecked(toToday);
  paintSelected(backlog_, !toToday);
  paintSelected(today_, toToday);
  // The icons take the text colour of their state.
  backlog_->setIcon(glyphIcon(Glyph::moveToInboxOutlined,
                              backlog_->palette().color(QPalette::ButtonText), kSegmentIcon));
  today_->setIcon(
      glyphIcon(Glyph::today, today_->palette().color(QPalette::ButtonText), kSegmentIcon));
}

// The current local calendar date, not the logical day: the user said
// "today" looking at the clock.
std::optional<DateTime> QuickTaskDialog::target() const {
  if (!toToday_) return std::nullopt;
  return dateOnly(Clock::now());
}

void QuickTaskDialog::storeTarget() {
  // Written without waiting: the dialog closes at once.
  [[maybe_unused]] auto write =
      app_.setSetting(kTargetKey, toToday_ ? QStringLiteral("today") : QStringLiteral("backlog"));
}

void QuickTaskDialog::submit() {
  const QString name = name_->text().trimmed();
  if (!name.isEmpty()) app_.addTask(name, target(), std::nullopt, {.estimatedMinutes = 30});
  storeTarget();
  done(QDialog::Rejected);
}

void QuickTaskDialog::pickExisting(const std::shared_ptr<Task>& task) {
  storeTarget();
  if (toToday_) {
    app_.assignTaskToDate(task->id, target());
    return done(QDialog::Rejected);
  }
  picked_ = task;
  accept();
}

void QuickTaskDialog::pickTemplate(const std::shared_ptr<Template>& tmpl) {
  app_.instantiateTemplate(tmpl, target());
  storeTarget();
  done(QDialog::Rejected);
}

QCoro::Task<> showQuickBacklogTaskDialog(QWidget* context) {
  QPointer<QWidget> caller(context);
  AppState& app = AppScope::of(context);
  const std::optional<QString> stored = co_await app.getSetting(kTargetKey);
  if (!caller) co_return;
  DialogHandle<QuickTaskDialog> dialog(
      new QuickTaskDialog(stored == QStringLiteral("today"), context));
  const std::optional<int> result = co_await runModal(dialog.get());
  if (result != QDialog::Accepted || !dialog || !dialog->picked()) co_return;
  const std::shared_ptr<Task> task = dialog->picked();
  if (caller && EditorHooks::taskEditor()) EditorHooks::taskEditor()(caller, task);
}

}  // namespace lumenfold
