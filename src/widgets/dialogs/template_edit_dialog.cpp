/*
 * Shows the form for a template and saves it. One constructor serves three cases: an existing
 * template is edited, a task supplies the starting values for a new one, and with neither the form
 * starts from defaults. Text, switches, end-of-day flags, goal and subtasks stay in the widgets
 * and members until save() passes them on, while the tags and batch companions of an existing
 * template change directly. A change in the app state requests rebuild(), which redraws only the
 * goal and batch parts, so typed text survives it. The two functions at the end run the dialog
 * modally.
 */
#include "widgets/dialogs/template_edit_dialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "models/goal.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "state/services/template_service.h"
#include "widgets/goals/goal_picker_dialog.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/description_location_fields.h"
#include "widgets/kit/dialog_actions_row.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/end_of_day_field.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/queued_subtasks_field.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/tags/tag_fields.h"

namespace lumenfold {

namespace {

constexpr int kEstimateWidth = 140;
constexpr int kDefaultEstimate = 30;
constexpr int kMaxEstimate = 1440;

const QString kBatchHint = QStringLiteral(
    "Drag another template card onto this one to batch them — scheduling this task then "
    "places both events.");

// The estimate as saved: a whole number or the default, within one day.
int estimateFromText(const QString& text) {
  bool whole = false;
  const int read = text.trimmed().toInt(&whole);
  // Text that is no whole number, or is too large for an int, gives the default; other numbers are
  // clamped. " 45 " gives 45, "2000" gives 1440, "-5" gives 0, and "1h" or an empty field gives
  // 30.
  return std::clamp(whole ? read : kDefaultEstimate, 0, kMaxEstimate);
}

QLabel* sectionCaption(const QString& text) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

}  // namespace

// Places the "min" suffix inside the line edit by giving the edit a layout of its own. Returns the
// captioned wrapper for the caller's layout; the caller keeps its own pointer to the edit for
// reading the text.
QWidget* estimatedMinutesField(QLineEdit* edit) {
  // This is a hint to input methods such as on-screen keyboards and does not stop other
  // characters, so the text still has to be parsed with a fallback.
  edit->setInputMethodHints(Qt::ImhDigitsOnly);
  QLabel* suffix = mutedLine(QStringLiteral("min"));
  suffix->setWordWrap(false);
  // A click on the suffix goes through to the edit and puts the cursor there.
  suffix->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* inside = new QHBoxLayout(edit);
  inside->setContentsMargins(0, 0, 8, 0);
  inside->addStretch(1);
  inside->addWidget(suffix);
  // Reserves the suffix width plus the layout's right margin of 8, so long input does not run
  // under the label. A suffix 24 wide gives a margin of 32.
  edit->setTextMargins(0, 0, suffix->sizeHint().width() + 8, 0);
  QWidget* field = captioned(QStringLiteral("Estimated"), edit);
  field->setFixedWidth(kEstimateWidth);
  return field;
}

// A given template wins over a given task, so at most one of template_ and fromTask_ is set, and
// the code below tells the three cases apart by them. Members initialise in declaration order, so
// template_ has to be declared before fromTask_, whose initialiser reads it.
TemplateEditDialog::TemplateEditDialog(std::shared_ptr<Template> tmpl,
                                       std::shared_ptr<Task> fromTask, QWidget* context)
    : ModalDialog(context),
      app_(AppScope::of(context)),
      template_(std::move(tmpl)),
      fromTask_(template_ ? nullptr : std::move(fromTask)) {
  setObjectName(QStringLiteral("templateEditDialog"));
  const QString title = template_   ? QStringLiteral("Edit template")
                        : fromTask_ ? QStringLiteral("Save as template")
                                    : QStringLiteral("New template");
  setWindowTitle(title);

  // The starting values: the template's, else the task's, else the defaults.
  QString name, description, location;
  int estimate = kDefaultEstimate;
  bool active = true, showStats = true, quickAccess = false;
  // The fields a template shares with the task it is made from.
  const auto takeShared = [&](const auto& from) {
    // Generic so that it takes a Template or a Task; both must keep these field names.
    name = from.name;
    description = from.description;
    location = from.location;
    estimate = from.estimatedMinutes;
    disposable_ = from.isDisposable;
    toBacklog_ = from.toBacklog;
    toNextDay_ = from.toNextDay;
    goalId_ = from.goalId;
  };
  if (template_) {
    // Taken before the fields are read and kept for as long as the dialog is being answered.
    hold_ = SyncHold(app_, template_->id);
    const Template& t = *template_;
    takeShared(t);
    active = t.active;
    showStats = t.showStats;
    quickAccess = t.quickAccess;
    quickStartsNow_ = t.quickAccessStartsNow;
    defs_ = t.subtasks;
  } else if (fromTask_) {
    const Task& t = *fromTask_;
    takeShared(t);
    // Mode and labels are copied only from a task. For an existing template the tag field works on
    // the record itself, so the pending values stay unused.
    pendingModeId_ = t.modeId;
    pendingLabelIds_ = t.labelIds;
    for (const std::shared_ptr<Task>& subtask : app_.plainSubtasksOf(t))
      defs_.append({subtask->name, subtask->description, subtask->estimatedMinutes});
  }
  // rowTexts_ runs parallel to defs_: the same index means the same subtask. Rows are added and
  // removed in both, while typed text goes only to rowTexts_ until save() joins them again.
  for (const TemplateSubtaskDef& def : defs_) rowTexts_ << def.name;
  // finished is sent for every result, so the hold ends with Save, Cancel and Delete alike and
  // does not wait for the object to be destroyed.
  connect(this, &QDialog::finished, this, [this] { hold_.release(); });

  auto* outer = dialogColumn(this, title);
  fitContentWidth(this, outer, kContentWidth);
  QVBoxLayout* body = scrollingColumn(this, outer);
  body->setSpacing(tokens::kSpaceLg);
  QWidget* content = body->parentWidget();
  content->setObjectName(QStringLiteral("templateEditContent"));

  // Name.
  name_ = new QLineEdit(name, content);
  name_->setObjectName(QStringLiteral("templateName"));
  body->addWidget(captioned(QStringLiteral("Name"), name_));
  connect(name_, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });

  // Estimate and goal.
  auto* estimateRow = new QWidget(content);
  QHBoxLayout* estimateLine = bareRow(estimateRow, tokens::kSpaceXs);
  estimate_ = new QLineEdit(QString::number(estimate));
  estimate_->setObjectName(QStringLiteral("templateEstimate"));
  estimateLine->addWidget(estimatedMinutesField(estimate_), 0, Qt::AlignBottom);
  estimateLine->addStretch(1);
  // Left empty here, but it needs its layout now, because rebuildGoal() fills the box through
  // goalBox_->layout().
  goalBox_ = new QWidget(estimateRow);
  bareRow(goalBox_, tokens::kSpaceXs);
  estimateLine->addWidget(goalBox_, 0, Qt::AlignBottom);
  body->addWidget(estimateRow);

  // Description and location.
  desc_ = new QPlainTextEdit(content);
  desc_->setObjectName(QStringLiteral("templateDescription"));
  desc_->setPlainText(description);
  // Tab moves on to the next field; by default a plain text edit would insert a tab character.
  desc_->setTabChangesFocus(true);
  location_ = new QLineEdit(location, content);
  location_->setObjectName(QStringLiteral("templateLocation"));
  body->addWidget(descriptionLocationFields(desc_, location_));

  // The end of the day.
  endOfDay_ = new EndOfDayField({disposable_, toBacklog_, toNextDay_}, content);
  connect(endOfDay_, &EndOfDayField::flagsChanged, this,
          [this](bool isDisposable, bool toBacklog, bool toNextDay) {
            disposable_ = isDisposable;
            toBacklog_ = toBacklog;
            toNextDay_ = toNextDay;
          });
  body->addWidget(endOfDay_);

  // Mode and labels: an existing template's change at once, a new one's
  // kept here.
  if (template_) {
    // Because the field is bound to the record, the draft that save() builds carries no mode or
    // labels, and Cancel does not take back a change made here.
    tags_ = new TagFields({.record = template_, .showMode = true, .showLabels = true}, content);
  } else {
    // There is no record to write to yet, so the callbacks collect the choices for addTemplate().
    tags_ = new TagFields(
        {.showMode = true,
         .showLabels = true,
         .pendingModeId = pendingModeId_,
         .pendingLabelIds = pendingLabelIds_,
         .onModeChanged = [this](const std::optional<QString>& modeId) { pendingModeId_ = modeId; },
         .onLabelsChanged = [this](const QStringList& labelIds) { pendingLabelIds_ = labelIds; }},
        content);
  }
  body->addWidget(tags_);

  // Subtask definitions; a row's text is read on save.
  subtasks_ = new QueuedSubtasksField(rowTexts_, content);
  connect(subtasks_, &QueuedSubtasksField::addRequested, this, [this](const QString& text) {
    // A typed subtask starts with no description and an estimate of 0; this form offers only its
    // name.
    defs_.append({text, QString(), 0});
    rowTexts_.append(text);
    subtasks_->setSubtasks(rowTexts_);
  });
  connect(subtasks_, &QueuedSubtasksField::removeRequested, this, [this](int index) {
    // An index outside the list is ignored. Otherwise both lists lose the same row: removing 1 of
    // three makes the old row 2 the new row 1 in each.
    if (index < 0 || index >= defs_.size()) return;
    defs_.removeAt(index);
    rowTexts_.removeAt(index);
    subtasks_->setSubtasks(rowTexts_);
  });
  connect(subtasks_, &QueuedSubtasksField::subtaskEdited, this,
          [this](int index, const QString& text) {
            // The field already shows the text it reports, so the rows are not set again as they
            // are after adding or removing.
            if (index >= 0 && index < rowTexts_.size()) rowTexts_[index] = text;
          });
  body->addWidget(subtasks_);

  // The switches.
  auto* switches = new QWidget(content);
  QVBoxLayout* switchColumn = bareColumn(switches, tokens::kSpaceLg);
  body->addWidget(switches);
  // Returns the inner toggle and not the tile, since save() reads the switches through their
  // checked state.
  const auto addTile = [&](const QString& heading, const QString& subtitle, bool on,
                           const QString& objectName) {
    auto* tile = new SwitchTile(heading, subtitle, on, switches);
    tile->toggle()->setObjectName(objectName);
    switchColumn->addWidget(tile);
    return tile->toggle();
  };
  active_ = addTile(QStringLiteral("Autocomplete"),
                    QStringLiteral("Offer this template while typing a task name"), active,
                    QStringLiteral("autocompleteSwitch"));
  stats_ = addTile(QStringLiteral("Show counters"),
                   QStringLiteral("\"N created · M done\" on the card"), showStats,
                   QStringLiteral("countersSwitch"));
  quick_ = addTile(QStringLiteral("Quick access in Do Now"),
                   QStringLiteral("A one-tap button on the Active view that records this as an event"),
                   quickAccess, QStringLiteral("quickAccessSwitch"));
  // Built after quick_ exists, because showQuickChoice() reads that switch. It is called once by
  // hand below, as toggled reports only later changes.
  quickChoice_ = buildQuickChoice();
  switchColumn->addWidget(quickChoice_);
  connect(quick_, &QAbstractButton::toggled, this, [this] { showQuickChoice(); });
  showQuickChoice();

  // The batch companions of an existing template.
  if (template_) {
    // Created only for an existing template; rebuildBatch() takes a null box as the sign that
    // there is nothing to show.
    batchBox_ = new QWidget(content);
    batchBox_->setObjectName(QStringLiteral("templateBatch"));
    bareColumn(batchBox_, tokens::kSpaceXs);
    body->addWidget(batchBox_);
  }
  body->addStretch(1);

  // Actions.
  if (template_) {
    // The button exists only when template_ is set, which is what lets deleteTemplate() use
    // template_ without a test.
    delete_ = destructiveTextButton(QStringLiteral("Delete"));
    delete_->setObjectName(QStringLiteral("deleteButton"));
    connect(delete_, &QPushButton::clicked, this, &TemplateEditDialog::deleteTemplate);
  }
  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  confirm_ = filledButton(template_ ? QStringLiteral("Save") : QStringLiteral("Create"));
  confirm_->setObjectName(QStringLiteral("confirmButton"));
  connect(confirm_, &QPushButton::clicked, this, &TemplateEditDialog::save);
  outer->addWidget(new DialogActionsRow(delete_, {cancel, confirm_}, this));

  // A goal may have been renamed or a companion removed while the dialog is open. The direct call
  // below does the first fill of both boxes.
  connect(&app_, &AppState::changed, this, [this] { rebuildLater_.request(); });
  rebuild();
  if (!template_) name_->setFocus();
}

TemplateEditDialog::~TemplateEditDialog() = default;

// Builds the two segments without a parent; the caller's layout takes the strip over. A click
// stores the choice in quickStartsNow_ and then redraws, so that member, not the look of a button,
// is what gets saved.
QWidget* TemplateEditDialog::buildQuickChoice() {
  auto* strip = new QWidget;
  strip->setObjectName(QStringLiteral("quickAccessChoice"));
  QHBoxLayout* row = bareRow(strip);
  endsNow_ = choiceSegment(QStringLiteral("Ends now"),
                           QStringLiteral("Press when you finish — logs a completed event ending now"),
                           strip);
  startsNow_ = choiceSegment(QStringLiteral("Starts now"),
                             QStringLiteral("Press when you begin — creates the event starting now"),
                             strip);
  row->addWidget(endsNow_, 1);
  row->addWidget(startsNow_, 1);
  connect(endsNow_, &QToolButton::clicked, this, [this] {
    quickStartsNow_ = false;
    showQuickChoice();
  });
  connect(startsNow_, &QToolButton::clicked, this, [this] {
    quickStartsNow_ = true;
    showQuickChoice();
  });
  return strip;
}

// Hiding the strip does not reset the choice: switching quick access off and on again brings back
// the segment picked before, and save() passes the choice on even while the strip is hidden.
void TemplateEditDialog::showQuickChoice() {
  quickChoice_->setVisible(quick_->isChecked());
  showSegments({{endsNow_, Glyph::history}, {startsNow_, Glyph::playArrow}},
               quickStartsNow_ ? startsNow_ : endsNow_);
}

void TemplateEditDialog::rebuild() {
  rebuildGoal();
  rebuildBatch();
}

void TemplateEditDialog::rebuildGoal() {
  clearLayout(goalBox_->layout());
  // The old button goes with the cleared layout, and a new one is made only when a goal is set, so
  // the pointer must not keep its old value. goalButton_ needs no reset because it is assigned on
  // every pass.
  clearGoal_ = nullptr;
  std::shared_ptr<Goal> goal = goalId_ ? app_.goalById(*goalId_) : nullptr;
  // Only the name shown comes from the resolved goal; goalId_ keeps the id that was picked, and
  // that is the one saved.
  if (goal) goal = app_.resolveGoalLink(goal);
  goalButton_ = textButton(goal ? goal->name : QStringLiteral("No goal"));
  goalButton_->setObjectName(QStringLiteral("goalButton"));
  goalButton_->setIcon(glyphIcon(
      Glyph::flagOutlined, goalButton_->palette().color(QPalette::ButtonText), tokens::kIconMd));
  // A QCoro task starts at once and runs on after its Task object is dropped, so the slot can
  // return while the picker is open.
  connect(goalButton_, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto run = pickGoal(); });
  goalBox_->layout()->addWidget(goalButton_);
  // Goes by the id and not by the goal found: an id whose goal cannot be found reads "No goal" but
  // can still be cleared.
  if (!goalId_) return;
  clearGoal_ = compactIconButton(Glyph::close, palette().color(QPalette::PlaceholderText),
                                 QStringLiteral("Clear goal"));
  clearGoal_->setObjectName(QStringLiteral("clearGoalButton"));
  connect(clearGoal_, &QToolButton::clicked, this, [this] {
    goalId_.reset();
    rebuildGoal();
  });
  goalBox_->layout()->addWidget(clearGoal_);
}

void TemplateEditDialog::rebuildBatch() {
  // Past this test template_ is known to be set, as the box is created only together with it.
  if (!batchBox_) return;
  clearLayout(batchBox_->layout());
  batchBox_->layout()->addWidget(sectionCaption(QStringLiteral("Batch")));
  const auto companions = app_.resolvedTemplateCompanions(*template_);
  if (companions.empty()) {
    batchBox_->layout()->addWidget(mutedLine(kBatchHint));
    return;
  }
  auto* chips = new QWidget;
  auto* flow = new FlowLayout(chips, tokens::kChipGap);
  for (const auto& [companion, other] : companions) {
    QString label = other->name;
    // A gap below one minute is left out. A companion "Stretch" with a gap of 10 reads "Stretch ·
    // 10m gap", with an up arrow if it comes before this template and a down arrow if not.
    if (companion.gapMinutes >= 1)
      label += QStringLiteral(" · ") + QString::number(companion.gapMinutes) + QStringLiteral("m gap");
    auto* chip = new Chip({.label = label,
                           .leading = companion.before ? Glyph::arrowUpward : Glyph::arrowDownward,
                           .deleteGlyph = Glyph::close});
    chip->setObjectName(QStringLiteral("companion-") + other->id);
    // The id is copied because the companion list is local to this call. The handler changes only
    // the app state; the chip itself goes with the next rebuild.
    connect(chip, &Chip::deletePressed, this, [this, id = other->id] {
      app_.removeTemplateCompanion(template_, id);
    });
    flow->addWidget(chip);
  }
  batchBox_->layout()->addWidget(chips);
}

QCoro::Task<> TemplateEditDialog::pickGoal() {
  // The dialog may be destroyed while the picker is open, so this guard is tested before any
  // member is touched after the wait.
  QPointer<TemplateEditDialog> self(this);
  QCoro::Task<std::shared_ptr<Goal>> picking =
      showGoalPickerDialog(this, app_, QStringLiteral("Instances go to goal"));
  const std::shared_ptr<Goal> goal = co_await picking;
  // Closing the picker without a goal leaves the current one in place; removing it is the clear
  // button's job.
  if (!self || !goal) co_return;
  goalId_ = goal->id;
  rebuildGoal();
}

void TemplateEditDialog::save() {
  const QString name = name_->text().trimmed();
  // A name that is blank after trimming saves nothing and closes with the same result as Cancel,
  // for a new template and an existing one.
  if (name.isEmpty()) return done(QDialog::Rejected);
  const int estimate = estimateFromText(estimate_->text());
  QList<TemplateSubtaskDef> subtasks;
  // Joins each row's current text with the definition at the same index, which still holds its
  // description and estimate. With rows A, B and C and the text of B cleared, A and C are saved,
  // each with its own details. value() gives an empty string past the end, so such a row is
  // dropped too.
  for (qsizetype i = 0; i < defs_.size(); ++i) {
    const QString text = rowTexts_.value(i).trimmed();
    if (text.isEmpty()) continue;
    TemplateSubtaskDef def = defs_.at(i);
    def.name = text;
    subtasks.append(def);
  }
  const QString description = desc_->toPlainText().trimmed();
  const QString location = location_->text().trimmed();
  const bool active = active_->isChecked();
  const bool showStats = stats_->isChecked();
  const bool quickAccess = quick_->isChecked();

  if (!template_) {
    // Here the mode and labels are passed along, as no record has them yet, and the path ids come
    // from the source task if there is one. Designated initialisers must follow the order in which
    // the struct declares its fields, so a new one has to go in at its matching place.
    app_.addTemplate({.active = active,
                      .description = description,
                      .estimatedMinutes = estimate,
                      .fromTask = fromTask_,
                      .goalId = goalId_,
                      .isDisposable = disposable_,
                      .labelIds = pendingLabelIds_,
                      .location = location,
                      .modeId = pendingModeId_,
                      .name = name,
                      .pathIds = fromTask_ ? fromTask_->pathIds : QStringList(),
                      .quickAccess = quickAccess,
                      .quickAccessStartsNow = quickStartsNow_,
                      .showStats = showStats,
                      .subtasks = subtasks,
                      .toBacklog = toBacklog_,
                      .toNextDay = toNextDay_});
    return done(QDialog::Accepted);
  }
  // The draft holds every field of the form, changed or not, and goes out as one command, so a
  // field added to the form has to be added here and in the call above.
  runCommand(app_, cmd::editTemplate,
             {.taskTemplate = template_,
              .templateDraft = TemplateDraft{.name = name,
                                             .description = description,
                                             .estimatedMinutes = estimate,
                                             .location = location,
                                             .isDisposable = disposable_,
                                             .toBacklog = toBacklog_,
                                             .toNextDay = toNextDay_,
                                             .goalId = goalId_,
                                             .subtasks = subtasks,
                                             .active = active,
                                             .showStats = showStats,
                                             .quickAccess = quickAccess,
                                             .quickAccessStartsNow = quickStartsNow_}});
  done(QDialog::Accepted);
}

void TemplateEditDialog::deleteTemplate() {
  app_.deleteTemplate(template_->id);
  // Closes with the same result as a save, so the result does not tell the two apart; the
  // functions below ignore it.
  done(QDialog::Accepted);
}

QCoro::Task<> showNewTemplateDialog(QWidget* context, NewTemplateDialogOptions options) {
  if (!context) co_return;
  // The null template selects the create case; the task, if the options hold one, supplies the
  // starting values. The handle lives in the coroutine, so it lasts until the wait below is over.
  DialogHandle<TemplateEditDialog> dialog(
      new TemplateEditDialog(nullptr, std::move(options.fromTask), context));
  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  co_await running;
}

QCoro::Task<> showTemplateEditDialog(QWidget* context, std::shared_ptr<Template> tmpl) {
  // The null test matters beyond the pointer: without it a missing template would open the form
  // for a new one.
  if (!context || !tmpl) co_return;
  DialogHandle<TemplateEditDialog> dialog(new TemplateEditDialog(std::move(tmpl), nullptr, context));
  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  co_await running;
}

}  // namespace lumenfold
