/*
 * Starts a dbus-daemon from a generated configuration, waits for its socket to appear and opens
 * connections to it. The address is filled in as the last step of construction, so it stays empty
 * after a failed start and serves as the running flag. Shutdown happens in the destructor body,
 * while the temporary folder still exists.
 */
#include "support/private_bus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>

namespace vantelo::test {

PrivateBus::PrivateBus()
{
    const QString socket = m_dir.filePath(QStringLiteral("bus"));
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>\n"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                   .arg(socket)
                   .toUtf8());
    // Closing flushes the configuration before the daemon reads it.
    file.close();
    // Should the test die before its clean-up, the bus goes with it.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Without --nofork the daemon could detach, and QProcess would lose track of it.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config});
    if (!m_daemon.waitForStarted(5000))
        return;
    // A started process is not yet listening, so the socket file is polled every 10 ms.
    const QDeadlineTimer deadline(5000);
    while (!QFile::exists(socket) && !deadline.hasExpired())
        QThread::msleep(10);
    if (QFile::exists(socket))
        m_address = QStringLiteral("unix:path=") + socket;
}

PrivateBus::~PrivateBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // Forced only after five seconds; the last wait collects the ended process.
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect(const QString &name) const
{
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace vantelo::test
