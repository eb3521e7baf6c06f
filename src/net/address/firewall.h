#pragma once

// When nobody arrives: what on this machine may keep viewers out, and the one line that
// tells the presenter what to do about it.

#include <QDBusConnection>
#include <QString>

namespace vantelo {

struct FirewallState {
    bool ufwEnabled = false;        // ufw's configuration says it is enabled
    bool firewalldRunning = false;  // firewalld answers on the system bus

    friend bool operator==(const FirewallState &, const FirewallState &) = default;
};

inline constexpr auto UFW_CONFIGURATION = "/etc/ufw/ufw.conf";
inline constexpr auto FIREWALLD_SERVICE = "org.fedoraproject.FirewallD1";

// Whether ufw's configuration file enables it ("ENABLED=yes"). Anyone may read the file,
// whereas asking ufw itself needs root. A missing or unreadable file: not enabled.
bool ufwEnabled(const QString &configuration);

// Whether firewalld holds its name on the bus. A bus that is not there, or does not answer
// within a second: not running.
bool firewalldRunning(const QDBusConnection &systemBus);

// This machine's firewalls now.
FirewallState probeFirewalls();

// The help line for a port (its number, or the text as set when it stands for none): the
// exact command for each firewall that is on; with none, a note on guest networks, which
// often keep devices from reaching each other.
QString joinHelpLine(const FirewallState &state, const QString &port);

} // namespace vantelo
