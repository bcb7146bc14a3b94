/*
 * Carries a termination signal from the handler to the UI thread through a socket pair. The
 * handler writes one byte to one end; the notifier on the other end wakes the event loop, and
 * drain() emits received() for each byte. The descriptors are file-level because a plain signal
 * handler gets no object to work on.
 */
#include "app/termination_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDebug>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace lumenfold {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read on the UI thread.
int wakeFds[2] = {-1, -1};
// Which signals were taken over, so that the destructor resets those and leaves ignored ones
// alone.
bool handled[std::size(kSignals)] = {};

void onSignal(int number) {
  // The interrupted code may be about to read errno, and write() can change it.
  const int savedErrno = errno;
  const char byte = char(number);
  // Non-blocking: with the pipe full, the quit is under way already.
  [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
  errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  Q_ASSERT(wakeFds[0] < 0);
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, wakeFds) != 0) {
    qWarning().noquote() << QStringLiteral("Termination signals end the program at once: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(errno)));
    wakeFds[0] = wakeFds[1] = -1;
    // The signals keep their present action, and the null notifier_ tells the destructor there is
    // nothing to undo.
    return;
  }
  notifier_ = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);

  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction previous = {};
    sigaction(kSignals[i], nullptr, &previous);
    // Under nohup, for example, SIGHUP arrives ignored and no handler is installed for it.
    handled[i] = previous.sa_handler != SIG_IGN;
    if (handled[i]) sigaction(kSignals[i], &action, nullptr);
  }
}

TerminationSignals::~TerminationSignals() {
  // The handlers go first, so that none writes to a closed descriptor; the notifier goes before
  // the descriptor it watches.
  if (!notifier_) return;
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (handled[i]) sigaction(kSignals[i], &action, nullptr);
    handled[i] = false;
  }
  delete notifier_;
  ::close(wakeFds[0]);
  ::close(wakeFds[1]);
  wakeFds[0] = wakeFds[1] = -1;
}

void TerminationSignals::drain() {
  char numbers[16];
  for (;;) {
    const ssize_t count = ::read(wakeFds[1], numbers, sizeof numbers);
    // The socket does not block, so an emptied one gives -1 and ends the loop.
    if (count <= 0) return;
    for (ssize_t i = 0; i < count; ++i) emit received(int(numbers[i]));
  }
}

}  // namespace lumenfold
