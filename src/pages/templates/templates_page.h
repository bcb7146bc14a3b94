#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "util/height_index.h"
#include "widgets/kit/tokens.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace lumenfold {

class AppState;
class Template;
class TemplateCard;
class ThemeScope;

// The templates screen as a full-screen page: a top bar with back, the
// title, the import and "New template" actions, over the list.
QWidget* templatesPageRoute();

// Pushes the templates screen on the navigator of `context`.
void openTemplatesPage(QWidget* context);

// The three centred lines shown while there are no templates.
class TemplatesEmptyView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kIconSize = 48;
  static constexpr int kIconGap = tokens::kSpaceLg;

  explicit TemplatesEmptyView(QWidget* parent = nullptr);
  static QString text();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Every template as a card in `templatesSorted` order. Only the cards in
// or near the view exist; scrolling hands them on to other templates.
class TemplatesPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kInset = tokens::kSpaceXl;
  // How far beyond the view cards are kept, in view heights.
  static constexpr double kOverscan = 0.5;

  explicit TemplatesPage(QWidget* parent = nullptr);
  ~TemplatesPage() override;

  const std::vector<std::shared_ptr<Template>>& templates() const { return templates_; }
  bool showsEmptyView() const;
  QAbstractScrollArea* scrollArea() const;
  // The cards shown now, by template id.
  const QHash<QString, TemplateCard*>& liveCards() const { return live_; }
  TemplateCard* cardFor(const QString& templateId) const { return live_.value(templateId); }
  int contentHeight() const;
  // Scrolls until the template's card is in view and answers it.
  TemplateCard* revealCard(const QString& templateId);

 protected:
  bool event(QEvent* event) override;

 private:
  class List;

  void attachScopes(bool required);
  void rebuild();
  void layCards();
  int heightOf(size_t index) const;
  int estimate(const Template& taskTemplate) const;
  // Every card's height estimated from what it will hold.
  void estimateHeights();
  TemplateCard* cardAt(size_t index, QHash<QString, TemplateCard*>& previous);

  QPointer<AppState> app_;
  QStackedLayout* stack_ = nullptr;
  TemplatesEmptyView* empty_ = nullptr;
  List* scroll_ = nullptr;
  std::vector<std::shared_ptr<Template>> templates_;
  // Heights in list order: measured at `measuredWidth_`, the rest
  // estimated.
  HeightIndex heights_;
  int measuredWidth_ = -1;
  QHash<QString, TemplateCard*> live_;
  std::vector<TemplateCard*> spare_;
  // The cards already handed the current templates.
  QSet<TemplateCard*> current_;
  bool laying_ = false;
};

// The page pushed on the navigator.
class TemplatesPageRoute : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBarHeight = 56;

  explicit TemplatesPageRoute(QWidget* parent = nullptr);

  TemplatesPage* page() const { return page_; }
  QAbstractButton* backButton() const;
  QToolButton* importButton() const { return import_; }
  QPushButton* newTemplateButton() const { return new_; }
  void goBack();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void restyle();

  QPointer<ThemeScope> themes_;
  QToolButton* back_;
  QLabel* title_;
  QToolButton* import_;
  QPushButton* new_;
  TemplatesPage* page_;
};

}  // namespace lumenfold
