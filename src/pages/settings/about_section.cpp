/*
 * Builds the About page: a feedback row, the version with its update button, web links, the build
 * id and the list of licences. Clicks on the feedback and link rows start coroutines that look for
 * a desktop opener above the section and hand it an address; only feedback acts on a refusal, by
 * showing the mailbox instead. The version row follows the update service: each change signal
 * recomputes its text from the service's stage and replaces the button only when the action itself
 * changes.
 */
#include "pages/settings/about_section.h"

#include <QPointer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "pages/settings/settings_kit.h"
#include "state/build_info.h"
#include "state/update_service.h"
#include "widgets/kit/desktop_opener.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/kit/update_scope.h"

namespace lumenfold {

namespace {

constexpr int kRowMinHeight = 48;
constexpr int kTrailingSize = 20;

// Buttons the version row can show; the index is what `actionKind_` holds.
enum class TileAction { none, checkNow, updateAndRestart, restartNow, retry };

// A title over an optional muted subtitle.
QWidget* titleColumn(const QString& title, const QString& subtitle, QLabel** subtitleLabel = nullptr) {
  auto* column = new QWidget;
  // Lets presses pass through the labels to the button below; otherwise most of an AboutRow would
  // not react.
  column->setAttribute(Qt::WA_TransparentForMouseEvents);
  QVBoxLayout* lines = bareColumn(column, tokens::kSpace2xs);
  auto* heading = new QLabel(title);
  heading->setTextFormat(Qt::PlainText);
  heading->setWordWrap(true);
  // Inside a button a label would take the button's accent text.
  heading->setForegroundRole(QPalette::WindowText);
  lines->addWidget(heading);
  auto* small = new QLabel(subtitle);
  small->setTextFormat(Qt::PlainText);
  small->setWordWrap(true);
  small->setFont(scaledFont(small->font(), 0.9));
  small->setForegroundRole(QPalette::PlaceholderText);
  small->setVisible(!subtitle.isEmpty());
  lines->addWidget(small);
  // Gives the caller the label to rewrite later, as UpdateTile does on each refresh.
  if (subtitleLabel) *subtitleLabel = small;
  return column;
}

// A dense row of the About page: title, subtitle, a glyph at its end; it
// reacts to a click only when it has something to open.
class AboutRow : public QAbstractButton {
 public:
  AboutRow(const QString& title, const QString& subtitle, std::optional<Glyph> trailing,
           QWidget* parent = nullptr)
      : QAbstractButton(parent), trailing_(trailing) {
    // The button's own text stays empty because child labels show the title, so assistive tools
    // need the name set here.
    setAccessibleName(title);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    QHBoxLayout* row = bareRow(this);
    // The trailing glyph is painted and not part of the layout, so the right margin keeps its
    // place free; long text would otherwise run under it.
    row->setContentsMargins(0, tokens::kSpaceMd, trailing ? kTrailingSize + tokens::kSpaceXl : 0,
                            tokens::kSpaceMd);
    row->addWidget(titleColumn(title, subtitle), 1, Qt::AlignVCenter);
    setMinimumHeight(kRowMinHeight);
  }

  void makeActive() {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    active_ = true;
  }

  QSize sizeHint() const override {
    // The button has no text or icon of its own to measure, so the size comes from the layout,
    // with a floor: a hint of 36 becomes 48, and 60 stays 60.
    return layout()->sizeHint().expandedTo(QSize(0, kRowMinHeight));
  }

 protected:
  // Paints only the state layer and the glyph, as the child labels draw the text. Keyboard focus
  // gets the same layer as hover, so the focused row can be seen.
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (active_ && (underMouse() || isDown() || hasFocus())) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(t.color(t.colors.onSurface), isDown() ? kPressedLayer : kHoverLayer));
      p.drawRoundedRect(QRectF(rect()), t.radii.small, t.radii.small);
    }
    if (trailing_) {
      // Flush with the right edge and centred: in a row 48 high the box starts at (48 - 20) / 2 =
      // 14.
      const QRect box(width() - kTrailingSize, (height() - kTrailingSize) / 2, kTrailingSize,
                      kTrailingSize);
      glyphIcon(*trailing_, t.color(t.colors.onSurfaceVariant), kTrailingSize).paint(&p, box);
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    // An inactive row drops the press before the base class sees it, so the mouse can neither push
    // it down nor click it.
    if (active_) QAbstractButton::mousePressEvent(event);
  }

 private:
  std::optional<Glyph> trailing_;
  bool active_ = false;
};

// Whether the desktop opener above `from` took the address; none there
// takes nothing.
QCoro::Task<bool> openFrom(QPointer<QWidget> from, QUrl url) {
  // The parameters are taken by value because the coroutine can outlive the call that started it.
  // `from` is a guarded pointer, so a destroyed widget counts as having no opener.
  DesktopOpener* opener = from ? DesktopOpenerScope::maybeOf(from) : nullptr;
  if (!opener) co_return false;
  co_return co_await opener->open(std::move(url));
}

// Strings are UTF-8, since some hold letters outside ASCII, and have to be read with fromUtf8.
struct Licence {
  const char* component;
  const char* licence;
  const char* copyright;
};

// Listed on the page in this order; LicensesList loops over the array, so a new entry needs no
// other change.
constexpr Licence kLicences[] = {
    {"Qt 6", "GNU Lesser General Public License v3.0 (LGPL-3.0-only)",
     "Copyright (C) The Qt Company Ltd. and other contributors."},
    {"QCoro", "MIT License", "Copyright (c) Daniel Vrátil and the QCoro contributors."},
    {"nlohmann/json", "MIT License", "Copyright (c) Niels Lohmann."},
    {"SQLite", "Public domain", "The authors of SQLite have dedicated it to the public domain."},
    {"Inter", "SIL Open Font License 1.1", "Copyright (c) The Inter Project Authors."},
};

}  // namespace

UpdateTile::UpdateTile(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("updateTile"));
  setMinimumHeight(kRowMinHeight);
  QHBoxLayout* row = bareRow(this, tokens::kSpaceXl);
  row->setContentsMargins(0, tokens::kSpaceMd, 0, tokens::kSpaceMd);
  row->addWidget(titleColumn(QStringLiteral("Version"), build::appVersion(), &subtitle_), 1,
                 Qt::AlignVCenter);
  subtitle_->setObjectName(QStringLiteral("updateTileSubtitle"));
}

QString UpdateTile::subtitle() const { return subtitle_->text(); }

bool UpdateTile::event(QEvent* event) {
  // The update scope is found by way of the parents, so the lookup is repeated when the tile moves
  // and again before it is first shown.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) attach();
  return QWidget::event(event);
}

void UpdateTile::attach() {
  // Refreshes even without a service: the tile then shows the plain version and no button.
  if (rebind(updater_, UpdateScope::maybeOf(this), this) && updater_)
    connect(updater_, &UpdateService::changed, this, &UpdateTile::refresh);
  refresh();
}

// Starts from the plain version with no action, and each stage changes only what differs. While
// checking, for example, only the text is replaced, so no button is offered until the stage moves
// on.
void UpdateTile::refresh() {
  const QString version = build::appVersion();
  QString text = version;
  TileAction kind = TileAction::none;
  if (updater_) {
    // A stage can be reached with no update on record; the announced version is then empty.
    const QString announced = updater_->update() ? updater_->update()->version : QString();
    switch (updater_->stage()) {
      case UpdateStage::idle:
        kind = TileAction::checkNow;
        break;
      case UpdateStage::checking:
        text = QStringLiteral("Checking…");
        break;
      case UpdateStage::upToDate:
        text = version + QStringLiteral(" — up to date");
        break;
      case UpdateStage::available:
        text = QStringLiteral("Lumenfold %1 is available").arg(announced);
        kind = TileAction::updateAndRestart;
        break;
      case UpdateStage::downloading:
        text = QStringLiteral("Downloading Lumenfold %1…").arg(announced);
        break;
      case UpdateStage::ready:
        text = QStringLiteral("Ready to install");
        kind = TileAction::restartNow;
        break;
      case UpdateStage::failed:
        text = QStringLiteral("Couldn't check for updates");
        kind = TileAction::retry;
        break;
    }
  }
  subtitle_->setText(text);
  // The text is already set, so this skips only the button. Going from checking to up to date
  // changes the words while the action stays none; a button that still applies keeps its focus.
  if (int(kind) == actionKind_) return;
  actionKind_ = int(kind);
  // The old button stops taking presses at once, so a second quick press
  // finds nothing; it may be the one whose press is being handled now.
  if (action_) {
    action_->setEnabled(false);
    action_->hide();
    action_->deleteLater();
    action_ = nullptr;
  }
  // The click handlers hold a guarded copy, which turns null if the service is destroyed before
  // the button.
  const QPointer<UpdateService> updater = updater_;
  switch (kind) {
    case TileAction::none:
      return;
    case TileAction::checkNow:
    // Both start the same check and differ only in the label, but they count as separate actions,
    // so moving between them swaps the button.
    case TileAction::retry:
      action_ = textButton(kind == TileAction::checkNow ? QStringLiteral("Check now")
                                                        : QStringLiteral("Retry"));
      connect(action_, &QAbstractButton::clicked, this, [updater] {
        if (updater) {
          [[maybe_unused]] auto run = updater->check();
        }
      });
      break;
    case TileAction::updateAndRestart:
      action_ = filledButton(QStringLiteral("Update & restart"));
      connect(action_, &QAbstractButton::clicked, this,
              [updater] { [[maybe_unused]] auto run = updateAndRestart(updater); });
      break;
    case TileAction::restartNow:
      action_ = filledButton(QStringLiteral("Restart now"));
      connect(action_, &QAbstractButton::clicked, this, [updater] {
        if (updater) restartIntoUpdate(*updater);
      });
      break;
  }
  action_->setObjectName(QStringLiteral("updateTileAction"));
  layout()->addWidget(action_);
  // The cast holds because the constructor gives the tile a horizontal row as its layout; changing
  // that layout means changing this line.
  static_cast<QHBoxLayout*>(layout())->setAlignment(action_, Qt::AlignVCenter);
  action_->show();
}

QUrl AboutSection::feedbackMail() {
  const QString body = QStringLiteral("What happened / what I expected:") +
                       QStringLiteral("\n\n\n") + QStringLiteral("— build ") + build::buildId() +
                       QStringLiteral(" · ") + build::platformName();
  // Subject and body are percent-encoded separately, so a line break becomes %0A and an ampersand
  // %26; a raw ampersand would end the body early. Strict parsing yields an invalid URL when the
  // result is malformed.
  const QByteArray address = "mailto:" + build::supportMailbox().toUtf8() + "?subject=" +
                             QUrl::toPercentEncoding(QStringLiteral("Lumenfold feedback")) +
                             "&body=" + QUrl::toPercentEncoding(body);
  return QUrl::fromEncoded(address, QUrl::StrictMode);
}

AboutSection::AboutSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("aboutSection"));
  QVBoxLayout* column = bareColumn(this);

  auto* feedback = new AboutRow(QStringLiteral("Send feedback"),
                                QStringLiteral("Report a bug or suggest an idea"),
                                Glyph::mailOutlined, this);
  feedback->makeActive();
  connect(feedback, &QAbstractButton::clicked, this,
          [this] { [[maybe_unused]] auto run = sendFeedback(); });
  column->addWidget(feedback);

  column->addWidget(new UpdateTile(this));

  const auto webPage = [this, column](const QString& title, const QString& path) {
    auto* row = new AboutRow(title, {}, Glyph::openInNew, this);
    row->makeActive();
    // `path` is copied, because the reference passed to webPage is gone by the time of a click.
    // Each path brings its leading slash, so website() is joined to it as it stands.
    connect(row, &QAbstractButton::clicked, this, [this, path] {
      // Not waited for; a browser that does not open says so itself.
      [[maybe_unused]] auto run = openFrom(this, QUrl(build::website() + path));
    });
    column->addWidget(row);
  };
  webPage(QStringLiteral("Privacy policy"), QStringLiteral("/privacy"));
  webPage(QStringLiteral("Terms of service"), QStringLiteral("/terms"));

  // Never made active: it has no glyph and no click handler, and just shows the id.
  column->addWidget(new AboutRow(QStringLiteral("Build"), build::buildId(), std::nullopt, this));

  auto* licences = new AboutRow(QStringLiteral("Licenses"), {}, Glyph::chevronRight, this);
  licences->makeActive();
  connect(licences, &QAbstractButton::clicked, this, [this] {
    pushSettingsSubpage(this, QStringLiteral("Licenses"),
                        [](QWidget*) -> QWidget* { return new LicensesList; });
  });
  column->addWidget(licences);
}

QCoro::Task<> AboutSection::sendFeedback() {
  const QPointer<AboutSection> self(this);
  const bool opened = co_await openFrom(this, feedbackMail());
  // The section may have been closed or hidden while the opener ran, so `self` is tested before it
  // is used. Past this line the mail could not be opened, and the mailbox is shown for the user to
  // copy by hand.
  if (opened || !self || !self->isVisible()) co_return;
  if (SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(self)) {
    messenger->showSnackBar(QStringLiteral("Email ") + build::supportMailbox(),
                            SnackBarMessenger::kDefaultDuration);
  }
}

LicensesList::LicensesList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("licensesList"));
  QVBoxLayout* column = bareColumn(this, tokens::kSpaceXl);
  column->setContentsMargins(0, tokens::kSpaceMd, 0, tokens::kSpaceMd);
  for (const Licence& licence : kLicences) {
    auto* entry = new QWidget(this);
    entry->setAccessibleName(QString::fromUtf8(licence.component));
    QVBoxLayout* lines = bareColumn(entry, tokens::kSpace2xs);
    auto* name = new QLabel(QString::fromUtf8(licence.component), entry);
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setWeight(QFont::Medium);
    name->setFont(bold);
    lines->addWidget(name);
    for (const char* text : {licence.licence, licence.copyright}) {
      auto* line = new QLabel(QString::fromUtf8(text), entry);
      line->setTextFormat(Qt::PlainText);
      line->setWordWrap(true);
      line->setForegroundRole(QPalette::PlaceholderText);
      lines->addWidget(line);
    }
    column->addWidget(entry);
  }
}

}  // namespace lumenfold
