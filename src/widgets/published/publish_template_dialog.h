#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>

#include "util/date_time.h"
#include "widgets/kit/modal.h"

class QVBoxLayout;

namespace lumenfold {

class CloudSession;

// A date as the locale writes it short, for the times of published links.
QString publishedDateText(const QWidget* context, DateTime at);

// Publishes one template as a link, and manages the link once it exists.
// Everything it shows comes from the published-templates and profile
// services, and it redraws on each of their changes.
class PublishDialog : public ModalDialog {
  Q_OBJECT

 public:
  static constexpr int kContentWidth = 380;

  PublishDialog(CloudSession& session, std::function<QString()> buildPayload, QString kind,
                QString name, QString sourceId, QWidget* context);

 private:
  void rebuild();
  void addErrorLine();
  void buildUnpublished();
  void buildPublished(const QString& id);
  QCoro::Task<> askDisplayName();
  QCoro::Task<> updateLink(QString id);
  QCoro::Task<> unpublishLink(QString id);

  CloudSession& session_;
  std::function<QString()> buildPayload_;
  QString kind_;
  QString name_;
  QString sourceId_;
  QVBoxLayout* column_ = nullptr;
};

// Opens the dialog only while a signed-in account's address is verified;
// otherwise completes at once. `name` is the template's name as shown.
QCoro::Task<> showPublishTemplateDialog(QWidget* context, std::function<QString()> buildPayload,
                                        QString kind, QString name, QString sourceId);

}  // namespace lumenfold
