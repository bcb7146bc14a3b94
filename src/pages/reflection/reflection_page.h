#pragma once

#include <QWidget>

namespace lumenfold {

// The desktop reflect screen: the journal and the analytics panel side by
// side, both showing the page's one day.
class ReflectionPage : public QWidget {
  Q_OBJECT

 public:
  explicit ReflectionPage(QWidget* parent = nullptr);
  ~ReflectionPage() override;
};

}  // namespace lumenfold
