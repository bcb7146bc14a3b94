/*
 * Maps a screen kind to a new widget, or null for unknown values.
 */
#include "app/screen_factory.h"

#include "pages/shell/root_shell.h"

namespace lumenfold {

QWidget* makeScreen(ScreenKind kind, PlannerApp&, QWidget* host) {
  switch (kind) {
    case ScreenKind::shell:
      return new RootShell(host);
  }
  return nullptr;
}

}  // namespace lumenfold
