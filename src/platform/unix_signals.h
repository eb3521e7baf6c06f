#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vantelo {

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
