#pragma once

#include <QWidget>
#include <vector>

#include "widgets/kit/tokens.h"

namespace lumenfold {

// The one action row of a record editor: an optional leading button (Delete
// or Leave) at the left, the actions (Cancel, Save) at the right.
class DialogActionsRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kActionGap = tokens::kSpaceMd;

  DialogActionsRow(QWidget* leading, std::vector<QWidget*> actions, QWidget* parent = nullptr);
};

}  // namespace lumenfold
