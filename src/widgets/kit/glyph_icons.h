#pragma once

#include <QColor>
#include <QIcon>

namespace lumenfold {

// The small line icons of the forms and dialogs, drawn in a given colour so
// they follow the palette.
enum class Glyph {
  peopleOutlined,
  peopleFilled,
  place,
  hourglassEmpty,
  hourglassFull,
  calendar,
  calendarOff,
  close,
  check,
  plus,
  turnRight,
  repeat,
  chevronLeft,
  chevronRight,
  playCircleOutlined,
  playCircleFilled,
  editCalendarOutlined,
  editCalendarFilled,
  viewDay,
  personAdd,
  moreVert,
  expandMore,
  rssFeed,
  sellOutlined,
  undo,
  redo,
  // The task menu's entries.
  checkCircleOutlined,
  circleOutlined,
  event,
  copyOutlined,
  flagOutlined,
  linkOff,
  calendarMonthOutlined,
  eventBusyOutlined,
  mediation,
  layersClearOutlined,
  paletteOutlined,
  labelOutlined,
  inventoryOutlined,
  unarchiveOutlined,
  deleteOutlined,
  dragIndicator,
  checkBoxChecked,
  checkBoxOutline,
  // The event tile's badge and grip.
  lockClosed,
  lockOpen,
  unfoldMore,
  // Batches: links, stacks and invitations.
  link,
  unfoldLess,
  playlistAdd,
  block,
  layersOutlined,
  groupOutlined,
  // Event, chapter band and template menus.
  visibilityOutlined,
  visibilityOffOutlined,
  moveToInboxOutlined,
  deselect,
  fileDownloadOutlined,
  // The goal menu.
  rename,
  notesOutlined,
  addTask,
  boltOutlined,
  verifiedOutlined,
  // The chip bar.
  accountTreeOutlined,
  // Task lists and the backlog.
  inventoryFilled,
  // The board: bins bar and week header.
  expandLess,
  keyboardDoubleArrowUp,
  minimize,
  dragHandle,
  keyboardDoubleArrowLeft,
  keyboardDoubleArrowRight,
  viewWeek,
  // Day bins.
  // Chapter strip and separator.
  bookmarkOutlined,
  // Tasks panel.
  // Pomodoro timer and quick actions.
  playArrow,
  pause,
  refresh,
  removeCircle,
  addCircle,
  checkCircle,
  // The Now panel.
  splitscreen,
  timerOutlined,
  // Tag fields.
  search,
  minus,
  // Task-name suggestions.
  today,
  // The current event view.
  stopCircleOutlined,
  newLabel,
  // The event editor.
  schedule,
  // A box with an arrow leaving its corner: opens elsewhere.
  openInNew,
  // What opens the task editor.
  editOutlined,
  taskAlt,
  // An arrow leaving a tray: moves something out.
  output,
  // The event editor's reminders.
  notificationsOutlined,
  // The template editor and "Save as template".
  history,
  arrowUpward,
  arrowDownward,
  copyAllOutlined,
  // The goal picker and the task menu's goal entry.
  route,
  flagCircleOutlined,
  // The settings hub, its sections and the update banner.
  person,
  cloudOutlined,
  menuBook,
  infoOutlined,
  arrowBack,
  mailOutlined,
  brightnessAuto,
  darkMode,
  lightMode,
  systemUpdate,
  // The calendars page.
  fileUploadOutlined,
  playlist,
  dateRange,
  // The in-app reminder banner: a bell that rings.
  notificationsActive,
  // The rail's projects and reflect destinations when selected.
  accountTreeFilled,
  menuBookFilled,
  // The mobile reflect tab's analytics segment: a ring cut in two.
  donutLarge,
  // The project canvas: spotlight frames, reset view and the parent goal.
  centerFocusStrong,
  centerFocusWeak,
  keyboardReturn,
  // The history search's filters button.
  filterList,
  // The mobile shell: its tabs, the Schedule tab's modes and the top bar.
  viewDayFilled,
  inboxOutlined,
  inboxFilled,
  calendarViewDay,
  calendarViewWeek,
  linearScale,
  // The mobile tasks page.
  tune,
  eventNote,
  // Project templates: use one, import one.
  rocketLaunch,
  fileOpen,
  // The goal page's missing canvas: a triangle with an exclamation mark.
  warning,
  // Sharing: a member's removal and the inbox's announcements.
  personRemove,
  campaignOutlined,
  // The first-sync banner while the server is out of reach.
  cloudOff,
  // The account page's sync status: done, syncing, partly synced.
  cloudDone,
  sync,
  cloudSync,
};

QIcon glyphIcon(Glyph glyph, const QColor& color, int size = 18);

}  // namespace lumenfold
