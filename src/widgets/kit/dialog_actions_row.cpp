/*
 * Lays out a dialog's buttons in one margin-free row, where a stretch keeps the leading one left
 * and the actions right.
 */
#include "widgets/kit/dialog_actions_row.h"

#include <QHBoxLayout>

namespace lumenfold {

DialogActionsRow::DialogActionsRow(QWidget* leading, std::vector<QWidget*> actions, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kActionGap);
  if (leading) row->addWidget(leading);
  row->addStretch(1);
  for (QWidget* action : actions) row->addWidget(action);
}

}  // namespace lumenfold
