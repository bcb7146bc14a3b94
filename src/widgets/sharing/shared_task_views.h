#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <memory>

#include "state/shares/share_head.h"

class QVBoxLayout;

namespace lumenfold {

class CloudSessionScope;
class SharesService;
class Task;

// The preview of a task invitation with "Accept" and "Decline"; completes
// when it closes.
QCoro::Task<> showSharedTaskPreview(QWidget* context, ShareHead share, SharesService& shares);

// One pending task invitation: its name, who shared it, Accept and Decline;
// a click elsewhere opens the preview.
class TaskInviteCard : public QWidget {
  Q_OBJECT

 public:
  TaskInviteCard(ShareHead share, SharesService& shares, QWidget* parent = nullptr);

  const ShareHead& share() const { return share_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void syncBusy();

  ShareHead share_;
  QPointer<SharesService> shares_;
  QWidget* accept_ = nullptr;
  QWidget* decline_ = nullptr;
};

// The pending task invitations above a task list; no space when none.
class TaskInviteList : public QWidget {
  Q_OBJECT

 public:
  explicit TaskInviteList(QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;

 private:
  void rebuild();

  QPointer<CloudSessionScope> session_;
  QVBoxLayout* column_ = nullptr;
  QStringList shown_;
};

// The mark of a shared task: a groups icon and the avatars of its claimers.
class SharedTaskBadge : public QWidget {
  Q_OBJECT

 public:
  SharedTaskBadge(SharesService& shares, std::shared_ptr<Task> task, QWidget* parent = nullptr);

  QStringList shownUids() const { return shown_; }
  SharesService* shares() const;
  // The card hands on the store's newer record of its task.
  void setTask(std::shared_ptr<Task> task);

 private:
  void rebuild();

  QPointer<SharesService> shares_;
  std::shared_ptr<Task> task_;
  QStringList shown_;
  bool built_ = false;
};

}  // namespace lumenfold
