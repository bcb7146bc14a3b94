#pragma once

#include <QPointer>
#include <QToolButton>
#include <optional>

#include "state/controllers/sync_status.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

// The settings icon button. Under a cloud session with a verified account
// its tooltip and a small dot badge follow the sync status.
class SettingsButton : public QToolButton {
  Q_OBJECT

 public:
  static constexpr int kBadgeDiameter = 8;
  static constexpr int kIconSize = tokens::kIconXl;

  explicit SettingsButton(QWidget* parent = nullptr);

  // The badge's colour, none while hidden.
  std::optional<QColor> badgeColor() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void attach();
  void refresh();

  QPointer<SyncStatusSource> source_;
  QMetaObject::Connection sourceConnection_;
};

}  // namespace lumenfold
