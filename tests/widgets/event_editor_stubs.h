#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "models/event.h"
#include "widgets/kit/event_editors.h"
#include "widgets/kit/scope.h"

namespace lumenfold::test {

// Stands in for the event editor and the new-event dialog for the views
// under `host` while it lives, writing down what they were asked; with
// `available` false the views find no editors at all.
class StubEventEditors : public EventEditors {
 public:
  using Made = std::function<std::shared_ptr<Event>(DateTime)>;
  explicit StubEventEditors(QWidget* host, Made made = {}, bool available = true)
      : hosts_{host}, made_(std::move(made)), available_(available) {
    Scope<EventEditors>::provide(host, this);
  }
  // Over every window there is, as the root's own would be.
  static std::unique_ptr<StubEventEditors> overAllWindows(bool available) {
    auto stub = std::unique_ptr<StubEventEditors>(new StubEventEditors(available));
    for (QWidget* w : QApplication::topLevelWidgets()) {
      stub->hosts_.append(w);
      Scope<EventEditors>::provide(w, stub.get());
    }
    return stub;
  }
  ~StubEventEditors() override {
    for (const QPointer<QWidget>& host : hosts_)
      if (host) scope::withdraw(host, this);
  }

  bool available() const override { return available_; }
  void edit(QWidget* context, const std::shared_ptr<Event>& event) override {
    lastContext = context;
    edited.push_back(event);
    if (onEdit) onEdit(event);
  }
  QCoro::Task<std::shared_ptr<Event>> create(QWidget* context, DateTime day) override {
    lastContext = context;
    createdOn.append(day);
    co_return made_ ? made_(day) : nullptr;
  }

  std::vector<std::shared_ptr<Event>> edited;
  std::function<void(const std::shared_ptr<Event>&)> onEdit;
  QList<DateTime> createdOn;
  QPointer<QWidget> lastContext;

 private:
  explicit StubEventEditors(bool available) : available_(available) {}
  QList<QPointer<QWidget>> hosts_;
  Made made_;
  bool available_ = true;
};

}  // namespace lumenfold::test
