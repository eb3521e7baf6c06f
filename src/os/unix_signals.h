#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vantelo {

// A peer that closes a connection while the program writes to it must not end the program:
// the write fails instead. sendfile() has no flag for that, so this is the process's policy,
// set at its entry before any server starts. A handler the program set already stays.
void ignoreBrokenPipeSignal();

// Turns SIGTERM, SIGINT and SIGHUP into a call on the UI thread, so that a logout or a
// Ctrl+C ends the program the way closing its window does. The signal handler only writes
// a byte into a pipe; everything else runs from the event loop.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject *parent = nullptr);
    ~TerminationSignals() override;

private:
    std::function<void()> m_onSignal;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace vantelo
