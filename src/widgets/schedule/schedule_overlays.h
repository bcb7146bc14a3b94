#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <optional>

#include "widgets/schedule/schedule_view.h"

class QEvent;
class QPainter;
class QRect;
class QTimer;
class QVariantAnimation;

namespace lumenfold {

class EventInvites;

// What the grid draws above its events and answers before the tiles: the
// links between the events of a batch, with their bars and buttons, and
// the invitations to other people's events with their answer buttons.
class ScheduleOverlays : public QObject {
  Q_OBJECT

 public:
  using BatchLink = ScheduleView::BatchLink;
  using InviteBlock = ScheduleView::InviteBlock;

  explicit ScheduleOverlays(ScheduleView& view);

  // Follows the invitations' service above the view, once it has a parent.
  void attachInvites();
  // The canvas's pointer events over the links and invitations. True when
  // taken.
  bool input(QEvent* event);
  const QList<BatchLink>& batchLinks() const;
  QList<InviteBlock> inviteBlocks() const;
  bool spinnerRunning() const;

 private:
  // What a press on the overlays hit.
  struct Hit {
    // `arriving`: an accepted invitation, which takes no tap.
    enum class Kind { link, invite, arriving, accept, decline };
    Kind kind = Kind::link;
    QString id;
    QRectF rect;
    bool operator==(const Hit&) const = default;
  };
  struct LinkCache {
    int dataGen = -1;
    int previewGen = -1;
    double zoom = 0;
    QList<double> lefts;
    QList<double> widths;
    QList<BatchLink> links;
  };

  bool linksHidden() const;
  std::optional<Hit> overlayAt(QPointF content) const;
  std::optional<Hit> linkAt(QPointF content) const;
  std::optional<Hit> inviteAt(QPointF content) const;
  void setHover(std::optional<Hit> hit);
  void activated(const Hit& hit);
  void releaseAt(QPointF content);
  void paintBatchLinks(QPainter& p, const QRect& exposed);
  void paintInvites(QPainter& p, const QRect& exposed);
  void paintInviteBlock(QPainter& p, const InviteBlock& block, bool busy);
  void paintAnswerButton(QPainter& p, const QRectF& box, bool accept, bool enabled, const Hit& hit);
  void paintSpinner(QPainter& p, const QRectF& box);
  void onSpinnerTick();
  QCoro::Task<> answerInvite(QString shareId, bool accept);
  QCoro::Task<> previewInvite(QString shareId);
  // A link's outline fades to its new strength after a toggle.
  double linkOutlineAlpha(const BatchLink& link);

  ScheduleView& view_;
  const ScheduleGeometry& geo_;
  QPointer<EventInvites> invites_;
  mutable LinkCache linkCache_;
  std::optional<Hit> press_;
  std::optional<Hit> hover_;
  bool cursorSet_ = false;
  bool moveHoverShown_ = false;
  QTimer* linkTipTimer_ = nullptr;
  QTimer* spinnerTimer_ = nullptr;
  qint64 spinnerStartMs_ = 0;
  QVariantAnimation* linkFade_ = nullptr;
  QHash<QString, bool> linkBoundShown_;
  QHash<QString, double> linkFadeFrom_;
};

}  // namespace lumenfold
