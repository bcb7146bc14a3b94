#include "widgets/dialogs/prompt_dialogs.h"

#include <QLabel>
#include <QVBoxLayout>

#include "models/task.h"
#include "state/app_state/app_state.h"
#include "widgets/dialogs/dialog_kit.h"

namespace lumenfold {

QCoro::Task<bool> confirmTaskScheduling(QWidget* context, AppState& state, const Task& task,
                                        DateTime start) {
  // Everything the question shows is read before it opens: the task may go
  // while it waits.
  const auto unmet = state.unmetDependencies(task);
  const auto later = state.dependenciesScheduledAfter(task, start);
  if (unmet.empty() && later.empty()) co_return true;

  auto* content = new QWidget;
  auto* lines = new QVBoxLayout(content);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(0);
  auto addLine = [&](const QString& text) {
    auto* label = new QLabel(text, content);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    lines->addWidget(label);
  };
  addLine(QStringLiteral("“") + task.name + QStringLiteral("” has prerequisites that aren't ready:"));
  lines->addSpacing(8);
  for (const auto& t : unmet) addLine(QStringLiteral("•  ") + t->name + QStringLiteral(" — not done or scheduled"));
  for (const auto& t : later)
    addLine(QStringLiteral("•  ") + t->name + QStringLiteral(" — scheduled later than this"));
  co_return co_await confirmDialog(context, QStringLiteral("Dependencies not ready"),
                                   {.content = content,
                                    .confirmLabel = QStringLiteral("Schedule anyway")});
}

}  // namespace lumenfold
