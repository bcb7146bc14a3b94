#include "pages/active/current_event.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/event.h"
#include "models/task.h"
#include "pages/active/event_progress.h"
#include "state/app_state/app_state.h"

namespace lumenfold {

// A placeholder until the view is built: the name and the progress.

struct EventNoteField::Parts {};

EventNoteField::EventNoteField(std::shared_ptr<Event> event, QWidget* parent)
    : QWidget(parent), event_(std::move(event)) {}
EventNoteField::~EventNoteField() = default;
void EventNoteField::setEvent(std::shared_ptr<Event> event) { event_ = std::move(event); }
bool EventNoteField::readOnly() const { return true; }
QString EventNoteField::shownText() const { return {}; }
void EventNoteField::startEditing() {}
bool EventNoteField::event(QEvent* e) { return QWidget::event(e); }

AddEventTaskField::AddEventTaskField(std::shared_ptr<Event> event, QWidget* parent)
    : QWidget(parent),
      event_(std::move(event)),
      openButton_(new QPushButton(this)),
      field_(new QLineEdit(this)) {}
AddEventTaskField::~AddEventTaskField() = default;
void AddEventTaskField::setEvent(std::shared_ptr<Event> event) { event_ = std::move(event); }
bool AddEventTaskField::isOpen() const { return false; }
std::vector<std::shared_ptr<Task>> AddEventTaskField::pool(AppState&) const { return {}; }
void AddEventTaskField::attachExisting(const std::shared_ptr<Task>&) {}
void AddEventTaskField::createAndAttach() {}

CurrentEventView::CurrentEventView(std::shared_ptr<Event> event, DateTime now, bool showHeader,
                                   QWidget* headerTrailing, QWidget* parent)
    : QWidget(parent), event_(std::move(event)), now_(now), showHeader_(showHeader) {
  auto* column = new QVBoxLayout(this);
  if (headerTrailing) column->addWidget(headerTrailing);
  column->addWidget(new QLabel(event_->name));
  progress_ = new DraggableProgress(event_, now_);
  column->addWidget(progress_);
  note_ = new EventNoteField(event_);
  addTask_ = new AddEventTaskField(event_);
  column->addWidget(note_);
  column->addWidget(addTask_);
  column->addStretch(1);
}
CurrentEventView::~CurrentEventView() = default;
void CurrentEventView::setNow(DateTime now) {
  now_ = now;
  progress_->setNow(now);
}
void CurrentEventView::setEvent(std::shared_ptr<Event> event) {
  event_ = std::move(event);
  progress_->setEvent(event_);
}
bool CurrentEventView::event(QEvent* e) { return QWidget::event(e); }

}  // namespace lumenfold
