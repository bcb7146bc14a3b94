#include "pages/settings/time_picker_dialog.h"

#include "widgets/kit/pickers.h"

namespace lumenfold {

QCoro::Task<std::optional<QTime>> showTimePickerDialog(QWidget* parent, QTime initial) {
  // The due-time picker is this dialog already, counting in minutes.
  QCoro::Task<std::optional<int>> picking =
      pickDueMinutes(parent, initial.hour() * 60 + initial.minute());
  const std::optional<int> minutes = co_await picking;
  if (!minutes) co_return std::nullopt;
  co_return QTime(*minutes / 60, *minutes % 60);
}

}  // namespace lumenfold
