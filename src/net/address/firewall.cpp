/*
 * Finds out whether ufw or firewalld is active and words a hint for the presenter. probeFirewalls
 * joins a file read and a question on the system bus into one state; joinHelpLine turns that state
 * into text and probes nothing itself. Both probes answer false when they cannot find out, which
 * leads to the guest network note.
 */
#include "net/address/firewall.h"

#include <QDBusMessage>
#include <QFile>

namespace vantelo {

namespace {

constexpr int BUS_TIMEOUT_MS = 1000;
// ufw's configuration is a few lines; anything much larger is not it.
constexpr qint64 LONGEST_CONFIGURATION = 64 * 1024;

QByteArray unquoted(QByteArray value)
{
    // Quotes go only as a matching pair; the size check keeps a lone quote from counting as both
    // ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.trimmed();
}

} // namespace

bool ufwEnabled(const QString &configuration)
{
    QFile file(configuration);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // ufw reads the file as shell assignments: the last ENABLED line counts.
    bool enabled = false;
    // Only the first 64 KiB are looked at, so an assignment beyond that has no effect.
    const QList<QByteArray> lines = file.read(LONGEST_CONFIGURATION).split('\n');
    for (const QByteArray &raw : lines) {
        const QByteArray line = raw.trimmed();
        // A commented line starts with "#" and so does not match.
        if (!line.startsWith("ENABLED="))
            continue;
        // sizeof counts the terminating null, 9 in all, so 8 characters are skipped. Each match
        // overwrites the last: "no" followed by "YES" gives true.
        enabled = unquoted(line.mid(int(sizeof "ENABLED=") - 1)).toLower() == "yes";
    }
    return enabled;
}

bool firewalldRunning(const QDBusConnection &systemBus)
{
    if (!systemBus.isConnected())
        return false;
    // The question goes to the bus daemon, not to firewalld, so asking does not start the service.
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << QString::fromLatin1(FIREWALLD_SERVICE);
    const QDBusMessage answer = systemBus.call(ask, QDBus::Block, BUS_TIMEOUT_MS);
    // An error or a timeout comes back as a message of another type; the emptiness check must come
    // before front().
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()
           && answer.arguments().front().toBool();
}

FirewallState probeFirewalls()
{
    return {ufwEnabled(QString::fromLatin1(UFW_CONFIGURATION)), firewalldRunning(QDBusConnection::systemBus())};
}

QString joinHelpLine(const FirewallState &state, const QString &port)
{
    QStringList lines;
    if (state.ufwEnabled)
        lines << QStringLiteral("The ufw firewall is on; let viewers in with:  sudo ufw allow %1/tcp").arg(port);
    if (state.firewalldRunning)
        lines << QStringLiteral("firewalld is running; let viewers in with:  sudo firewall-cmd --add-port=%1/tcp").arg(port);
    if (lines.isEmpty())
        lines << QStringLiteral("Viewers must be on the same network as this computer. Guest networks (hotels, "
                                "caf\u00e9s, offices) often keep devices from reaching each other: try another "
                                "network or a phone's hotspot.");
    // With both firewalls on, the two commands stand on separate lines and the question leads only
    // the first.
    return QStringLiteral("Nobody arriving? ") + lines.join(u'\n');
}

} // namespace vantelo
