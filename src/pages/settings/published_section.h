#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <vector>

#include "widgets/kit/tokens.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace lumenfold {

class CloudSession;
class PublishedTemplate;

// The "Published links" subpage: every link of the account, newest first,
// with a menu to copy it, update it from the local template or delete it.
class PublishedSection : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kIconSize = tokens::kIconLg;
  static constexpr int kMenuIconSize = tokens::kIconMd;

  explicit PublishedSection(CloudSession& session, QWidget* parent = nullptr);

  // The menu buttons of the rows, in list order.
  const std::vector<QToolButton*>& menuButtons() const { return menuButtons_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void rebuild();
  QWidget* row(const PublishedTemplate& link);
  void openMenu(QToolButton* button, const PublishedTemplate& link);
  // The current name and a fresh export of the link's local source; none
  // once the source is gone.
  std::optional<std::pair<QString, QString>> localSource(const PublishedTemplate& link) const;
  QCoro::Task<> updateFromLocal(QString id);
  QCoro::Task<> deleteLink(QString id, QString name);

  QPointer<CloudSession> session_;
  QVBoxLayout* column_ = nullptr;
  std::vector<QToolButton*> menuButtons_;
};

}  // namespace lumenfold
