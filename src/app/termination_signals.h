#pragma once

#include <QObject>

class QSocketNotifier;

namespace lumenfold {

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the UI thread, so that
// they end the program in order rather than at once. The handler only
// writes the signal's number to a pipe, the one thing safe to do there. One
// object at a time; destroying it gives the three signals their default
// action back. A signal the program was started with ignored stays ignored.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 signals:
  void received(int signalNumber);

 private:
  void drain();

  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace lumenfold
