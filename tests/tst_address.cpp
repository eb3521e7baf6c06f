/*
 * Checks the address logic with tables: taking the public address out of a page, choosing the
 * local one, writing the viewer's URL and caption, and ordering and choosing the addresses offered
 * for joining. Each _data slot fills the rows that the slot of the same name then runs one by one.
 * Interfaces, resolver results and service names are made up by the helpers, so those rows give
 * the same result on every machine. Only the last test asks the real machine, and it therefore
 * checks the form of the answer, not its value.
 */
#include "net/address/address.h"
#include "net/address/join_addresses.h"
#include "net/address/viewer_address.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QtTest>

using namespace vantelo;
using Addresses = QList<QHostAddress>;
using Interfaces = QList<InterfaceInfo>;
using Offers = QList<OfferedAddress>;

namespace {

Addresses addresses(std::initializer_list<const char *> texts)
{
    Addresses list;
    for (const char *text : texts)
        list.append(QHostAddress(QString::fromLatin1(text)));
    return list;
}

// A services list of two names, so that the table does not depend on the machine's.
std::optional<quint16> twoServices(const QString &name)
{
    // Port rows can thus name port 80, another port or no service at all, which are the three
    // cases the URL has to tell apart.
    if (name == QLatin1String("http"))
        return 80;
    if (name == QLatin1String("http-alt"))
        return 8080;
    return std::nullopt;
}

// Each value is a bit of its own, so flags can be joined with |. With 0 the interface is up and
// ordinary, which is what most rows want; that is why the flag says Down and not up.
enum Flag { Down = 1, Loopback = 2, PointToPoint = 4, DefaultRoute = 8 };

// Builds an interface in one line of a table; the order of texts is kept, and some rows depend on
// it.
InterfaceInfo interface(const char *name, std::initializer_list<const char *> texts, int flags = 0)
{
    InterfaceInfo info;
    info.name = QString::fromLatin1(name);
    // The one flag that is turned round: Down set means up is false.
    info.up = !(flags & Down);
    info.loopback = flags & Loopback;
    info.pointToPoint = flags & PointToPoint;
    info.defaultRoute = flags & DefaultRoute;
    info.addresses = addresses(texts);
    return info;
}

// "address interface" per offer, which reads well in a failure.
QStringList shown(const Offers &offers)
{
    // The network kind is left out, so the order tests see a wrong kind only through the place it
    // gives an address.
    QStringList lines;
    for (const OfferedAddress &offer : offers)
        lines << offer.address + u' ' + offer.interfaceName;
    return lines;
}

// The kind is Local unless a row says otherwise.
OfferedAddress offer(const char *address, const char *name, NetworkKind kind = NetworkKind::Local)
{
    return {QString::fromLatin1(address), QString::fromLatin1(name), kind};
}

} // namespace

// QVariant must know these types, because the test tables store their columns in it.
Q_DECLARE_METATYPE(Interfaces)
Q_DECLARE_METATYPE(Offers)

class TestAddress final : public QObject {
    Q_OBJECT
private slots:
    // The expected text runs from just after the first colon to the next less-than sign, or to the
    // end, with nothing trimmed.
    void extraction_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("address");
        // The blank after the colon is part of the result, and the caption rows further down carry
        // it along.
        QTest::newRow("page with closing tags")
            << "<html><body>Current address: 203.0.113.7</body></html>" << " 203.0.113.7";
        QTest::newRow("no colon") << "<html><body>nothing here</body></html>" << "";
        // Without a less-than sign everything after the colon is kept, line break included.
        QTest::newRow("no less-than keeps the line break") << "Your address: 198.51.100.4\r\n"
                                                           << " 198.51.100.4\r\n";
        // The later colon is ordinary text: the result starts after "a:" and stops before "<d".
        QTest::newRow("only the first colon counts") << "a: b: c<d" << " b: c";
        QTest::newRow("colon as last character") << "address:" << "";
        // The address stands behind the tag, but the text ends at the first less-than sign, so
        // nothing is left.
        QTest::newRow("less-than right after the colon") << "address:<b>1.2.3.4</b>" << "";
        // The search for the less-than sign has to start after the colon; one started at the front
        // would stop at the <p> tag.
        QTest::newRow("less-than before the colon is skipped") << "<p>ip:9.8.7.6</p>" << "9.8.7.6";
        QTest::newRow("empty body") << "" << "";
        QTest::newRow("blanks and tabs stay") << "ip:\t 10.0.0.1 \t<" << "\t 10.0.0.1 \t";
        // The literal is split after \xA0 because a hex escape would swallow the digit 1 that
        // follows. Latin-1 is named outright, since these bytes are not valid UTF-8.
        QTest::newRow("8-bit text stays") << QString::fromLatin1("Adresse:\xA0" "1.2.3.4\xE9<") << QString::fromLatin1("\xA0" "1.2.3.4\xE9");
    }
    void extraction()
    {
        QFETCH(QString, body);
        QFETCH(QString, address);
        // Compared exactly, so a stray or missing blank fails.
        QCOMPARE(ExtractPublicAddress(body), address);
    }

    // The resolver's first IPv4 address is expected, and the interfaces matter only when that one
    // is loopback.
    void choice_data()
    {
        QTest::addColumn<Addresses>("resolved");
        QTest::addColumn<Addresses>("interfaces");
        QTest::addColumn<QString>("expected");
        // The interface holds the second address, which shows that it does not sway the choice.
        QTest::newRow("first resolved address wins") << addresses({"192.168.1.20", "10.0.0.5"})
                                                     << addresses({"10.0.0.5"}) << "192.168.1.20";
        QTest::newRow("Debian's 127.0.1.1 gives way to an interface")
            << addresses({"127.0.1.1"}) << addresses({"127.0.0.1", "192.0.2.2"}) << "192.0.2.2";
        QTest::newRow("any 127 address is loopback") << addresses({"127.255.0.9"}) << addresses({"192.0.2.2"})
                                                     << "192.0.2.2";
        // Three IPv6 addresses stand before the only IPv4 one, so taking the first that is not
        // IPv4 loopback would fail.
        QTest::newRow("interface IPv6 addresses are passed over")
            << addresses({"127.0.0.1"}) << addresses({"fe80::1", "::1", "2001:db8::5", "198.51.100.3"})
            << "198.51.100.3";
        QTest::newRow("loopback kept without another interface")
            << addresses({"127.0.1.1"}) << addresses({"127.0.0.1", "::1"}) << "127.0.1.1";
        QTest::newRow("loopback kept without any interface") << addresses({"127.0.1.1"}) << Addresses{}
                                                             << "127.0.1.1";
        QTest::newRow("resolver's IPv6 addresses are passed over")
            << addresses({"2001:db8::1", "192.168.1.20"}) << Addresses{} << "192.168.1.20";
        // The interface has a usable address, yet it is not used: interfaces replace a loopback
        // answer, not a missing one.
        QTest::newRow("only IPv6 resolved") << addresses({"2001:db8::1"}) << addresses({"192.0.2.2"})
                                            << "No. IP Address";
        QTest::newRow("nothing resolved") << Addresses{} << addresses({"192.0.2.2"}) << "No. IP Address";
    }
    void choice()
    {
        QFETCH(Addresses, resolved);
        QFETCH(Addresses, interfaces);
        QFETCH(QString, expected);
        QCOMPARE(chooseLocalAddress(resolved, interfaces), expected);
    }

    // Where viewers go, as the caption and the join window show it, and as the QR code
    // carries it: only the web's own port goes without saying.
    void viewerAddress_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("publicAddress");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("caption");

        const QString home = QStringLiteral("192.168.1.20");
        // The leading blank is what the extraction leaves in place. It follows the caption's own
        // blank, hence the two blanks after the bar in the expected captions.
        const QString pub = QStringLiteral(" 203.0.113.7");
        QTest::newRow("another port is named") << home << "8080" << "" << "/" << pub << "http://192.168.1.20:8080/"
                                               << "Vantelo at 192.168.1.20:8080 |  203.0.113.7";
        QTest::newRow("the web's own port goes without saying")
            << home << "80" << "" << "/" << pub << "http://192.168.1.20/" << "Vantelo at 192.168.1.20 |  203.0.113.7";
        // The port is read as a number, so 08080 is shown as 8080 and not as typed.
        QTest::newRow("leading zero names the number") << home << "08080" << "" << "/" << pub
                                                       << "http://192.168.1.20:8080/"
                                                       << "Vantelo at 192.168.1.20:8080 |  203.0.113.7";
        // Port 0 is a number like any other here, so it is written out and not treated as missing.
        QTest::newRow("any free port") << home << "0" << "" << "/" << pub << "http://192.168.1.20:0/"
                                       << "Vantelo at 192.168.1.20:0 |  203.0.113.7";
        // twoServices turns http into 80, and the port then drops out just as the digits 80 do.
        QTest::newRow("service name of 80") << home << "http" << "" << "/" << pub << "http://192.168.1.20/"
                                            << "Vantelo at 192.168.1.20 |  203.0.113.7";
        // Here the name becomes 8080, and the number is shown in its place.
        QTest::newRow("service name of another port") << home << "http-alt" << "" << "/" << pub
                                                      << "http://192.168.1.20:8080/"
                                                      << "Vantelo at 192.168.1.20:8080 |  203.0.113.7";
        // The lookup finds nothing, so the text itself goes into both the URL and the caption.
        QTest::newRow("name of no service, as typed") << home << "webby" << "" << "/" << pub
                                                      << "http://192.168.1.20:webby/"
                                                      << "Vantelo at 192.168.1.20:webby |  203.0.113.7";
        // One above 65535, the highest port; it must not wrap round to 0.
        QTest::newRow("out of range, as typed") << home << "65536" << "" << "/" << pub << "http://192.168.1.20:65536/"
                                                << "Vantelo at 192.168.1.20:65536 |  203.0.113.7";
        QTest::newRow("six digits, as typed") << home << "100000" << "" << "/" << pub << "http://192.168.1.20:100000/"
                                              << "Vantelo at 192.168.1.20:100000 |  203.0.113.7";
        // The leading 80 must not be taken for the port, which would make it vanish from the URL.
        QTest::newRow("digits and letters, as typed") << home << "80x" << "" << "/" << pub
                                                      << "http://192.168.1.20:80x/"
                                                      << "Vantelo at 192.168.1.20:80x |  203.0.113.7";
        // An empty port leaves no lone colon behind.
        QTest::newRow("empty port") << home << "" << "" << "/" << pub << "http://192.168.1.20/"
                                    << "Vantelo at 192.168.1.20 |  203.0.113.7";
        // The code goes into the URL as a query, while the caption stays the same as without one.
        QTest::newRow("code in the address, never in the caption")
            << home << "8080" << "042917" << "/" << pub << "http://192.168.1.20:8080/?code=042917"
            << "Vantelo at 192.168.1.20:8080 |  203.0.113.7";
        // Port 80 stays hidden with a path and a code as well, and the query follows the path
        // directly.
        QTest::newRow("the live page with a code") << home << "80" << "042917" << "/live" << pub
                                                   << "http://192.168.1.20/live?code=042917"
                                                   << "Vantelo at 192.168.1.20 |  203.0.113.7";
        // Left as they are, & would begin another parameter and # would cut the rest off as a
        // fragment. Blank, &, = and # become %20, %26, %3D and %23.
        QTest::newRow("hand-written code is escaped") << home << "8080" << "a b&c=d#" << "/" << pub
                                                      << "http://192.168.1.20:8080/?code=a%20b%26c%3Dd%23"
                                                      << "Vantelo at 192.168.1.20:8080 |  203.0.113.7";
        // The placeholder text is put in like an address, blanks included, and not escaped.
        QTest::newRow("no local address") << "No. IP Address" << "8080" << "" << "/" << pub
                                          << "http://No. IP Address:8080/"
                                          << "Vantelo at No. IP Address:8080 |  203.0.113.7";
        // The bar and its blank stay even with nothing to follow them.
        QTest::newRow("empty public address") << home << "8080" << "" << "/" << "" << "http://192.168.1.20:8080/"
                                              << "Vantelo at 192.168.1.20:8080 | ";
    }
    void viewerAddress()
    {
        QFETCH(QString, local);
        QFETCH(QString, port);
        QFETCH(QString, code);
        QFETCH(QString, path);
        QFETCH(QString, publicAddress);
        QFETCH(QString, url);
        QFETCH(QString, caption);
        const ViewerAddress address{local, port, code};
        // The services lookup is passed in, so the URL and the caption resolve names from the same
        // short list.
        QCOMPARE(viewerUrl(address, path, twoServices), url);
        QCOMPARE(captionText(address, publicAddress, twoServices), caption);
    }

    // The addresses the join window offers, the likely one first.
    void joinOrder_data()
    {
        QTest::addColumn<Interfaces>("interfaces");
        QTest::addColumn<QStringList>("order");

        // The rows expect loopback, link-local, IPv6 and downed interfaces to be left out, and the
        // rest in the order real networks, tunnels, bridges. Within a group the system's order
        // holds, except that the default route's interface leads the real ones.
        QTest::newRow("nothing") << Interfaces{} << QStringList{};
        QTest::newRow("only loopback") << Interfaces{interface("lo", {"127.0.0.1", "::1"}, Loopback)} << QStringList{};
        QTest::newRow("loopback and link-local passed over")
            << Interfaces{interface("lo", {"127.0.0.1"}, Loopback), interface("eth0", {"169.254.7.1", "192.168.1.20"})}
            << QStringList{"192.168.1.20 eth0"};
        // The interface is not flagged as loopback, so the address itself has to be tested as
        // well.
        QTest::newRow("a loopback address on another interface passed over")
            << Interfaces{interface("eth0", {"127.0.1.1", "10.0.0.4"})} << QStringList{"10.0.0.4 eth0"};
        QTest::newRow("IPv6 passed over") << Interfaces{interface("wlan0", {"fe80::1", "2001:db8::5", "192.168.1.20"})}
                                          << QStringList{"192.168.1.20 wlan0"};
        // The address of eth0 would be fine by itself; only its Down flag keeps it out.
        QTest::newRow("interfaces that are down passed over")
            << Interfaces{interface("eth0", {"10.0.0.2"}, Down), interface("wlan0", {"192.168.1.20"})}
            << QStringList{"192.168.1.20 wlan0"};
        QTest::newRow("docker bridge after the Wi-Fi listed after it")
            << Interfaces{interface("docker0", {"172.17.0.1"}), interface("wlan0", {"192.168.1.20"})}
            << QStringList{"192.168.1.20 wlan0", "172.17.0.1 docker0"};
        // The real interface is listed last and must come first, while the four bridges keep their
        // order among themselves.
        QTest::newRow("every kind of bridge after real interfaces, in the system's order")
            << Interfaces{interface("br-3f2a9c", {"172.18.0.1"}), interface("virbr0", {"192.168.122.1"}),
                          interface("veth1a2b", {"10.88.0.1"}), interface("vboxnet0", {"192.168.56.1"}),
                          interface("enp3s0", {"192.168.1.20"})}
            << QStringList{"192.168.1.20 enp3s0", "172.18.0.1 br-3f2a9c", "192.168.122.1 virbr0",
                           "10.88.0.1 veth1a2b", "192.168.56.1 vboxnet0"};
        // br0 must not be caught by the rule for names like br-3f2a9c: the hyphen makes the
        // difference.
        QTest::newRow("a bridge of the presenter's own is a real network")
            << Interfaces{interface("docker0", {"172.17.0.1"}), interface("br0", {"192.168.1.20"})}
            << QStringList{"192.168.1.20 br0", "172.17.0.1 docker0"};
        // The three tunnels are listed around a bridge and still come out together, in the order
        // tun0, wg0, tailscale0.
        QTest::newRow("tunnels after real interfaces, before bridges")
            << Interfaces{interface("tun0", {"10.8.0.2"}), interface("docker0", {"172.17.0.1"}),
                          interface("wg0", {"10.6.0.2"}), interface("tailscale0", {"100.101.102.103"}),
                          interface("wlan0", {"192.168.1.20"})}
            << QStringList{"192.168.1.20 wlan0", "10.8.0.2 tun0", "10.6.0.2 wg0", "100.101.102.103 tailscale0",
                           "172.17.0.1 docker0"};
        // The name says nothing about a tunnel, so only the PointToPoint flag can put it after
        // eth0.
        QTest::newRow("a point-to-point link is a tunnel whatever its name")
            << Interfaces{interface("modem0", {"10.64.0.9"}, PointToPoint), interface("eth0", {"192.168.1.20"})}
            << QStringList{"192.168.1.20 eth0", "10.64.0.9 modem0"};
        // Without the DefaultRoute flag eth0 would lead, as it is listed first.
        QTest::newRow("the default route's interface first among real ones")
            << Interfaces{interface("eth0", {"10.0.0.5"}), interface("wlan0", {"192.168.1.20"}, DefaultRoute)}
            << QStringList{"192.168.1.20 wlan0", "10.0.0.5 eth0"};
        // The default route decides only among real interfaces and does not lift wg0 out of its
        // group.
        QTest::newRow("a VPN that takes the default route stays a tunnel")
            << Interfaces{interface("wg0", {"10.6.0.2"}, DefaultRoute), interface("wlan0", {"192.168.1.20"})}
            << QStringList{"192.168.1.20 wlan0", "10.6.0.2 wg0"};
        QTest::newRow("an interface's addresses in its order")
            << Interfaces{interface("eth0", {"192.168.1.20", "192.168.1.21"})}
            << QStringList{"192.168.1.20 eth0", "192.168.1.21 eth0"};
        // The first interface that has the address keeps it, so the second adds no line.
        QTest::newRow("an address on two interfaces offered once")
            << Interfaces{interface("eth0", {"192.168.1.20"}), interface("eth0.5", {"192.168.1.20"})}
            << QStringList{"192.168.1.20 eth0"};
    }
    void joinOrder()
    {
        QFETCH(Interfaces, interfaces);
        QFETCH(QStringList, order);
        // Addresses and interface names are compared together, so a right address with a wrong
        // interface fails too.
        QCOMPARE(shown(orderJoinAddresses(interfaces)), order);
    }

    // The address the QR code and the caption use.
    void joinChoice_data()
    {
        QTest::addColumn<Offers>("offered");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("captionAddress");
        QTest::addColumn<QString>("chosen");

        const Offers wifiAndDocker{offer("192.168.1.20", "wlan0"), offer("10.0.0.5", "eth0"),
                                   offer("172.17.0.1", "docker0", NetworkKind::Bridge)};
        QTest::newRow("nothing picked: the caption's address") << wifiAndDocker << "" << "10.0.0.5" << "10.0.0.5";
        // Pick and caption are both on offer and differ, so this row shows that the pick goes
        // first.
        QTest::newRow("the pick, while this machine has it") << wifiAndDocker << "10.0.0.5" << "192.168.1.20"
                                                             << "10.0.0.5";
        // A bridge is refused only as a default; a presenter who picks one gets it.
        QTest::newRow("a bridge, when that is the pick") << wifiAndDocker << "172.17.0.1" << "192.168.1.20"
                                                         << "172.17.0.1";
        // The pick is not among the offers, so the choice goes on as if nothing had been picked.
        QTest::newRow("a pick gone with its network: the caption's address")
            << wifiAndDocker << "192.168.7.7" << "10.0.0.5" << "10.0.0.5";
        // The address is on offer, but only as a Bridge, so the first offer is taken instead.
        QTest::newRow("the caption's address on a bridge: the likely one")
            << wifiAndDocker << "" << "172.17.0.1" << "192.168.1.20";
        QTest::newRow("the caption's address offered nowhere: the likely one")
            << wifiAndDocker << "" << "127.0.1.1" << "192.168.1.20";
        // With an empty list neither the pick nor a first offer can be used, and even a loopback
        // address is returned.
        QTest::newRow("nothing offered: the caption's address") << Offers{} << "10.0.0.5" << "127.0.1.1"
                                                                << "127.0.1.1";
    }
    void joinChoice()
    {
        QFETCH(Offers, offered);
        QFETCH(QString, picked);
        QFETCH(QString, captionAddress);
        QFETCH(QString, chosen);
        QCOMPARE(chooseJoinAddress(offered, picked, captionAddress), chosen);
    }

    void localAddressForm()
    {
        // The value depends on the machine that runs the test, so only its shape can be checked.
        const QString text = LocalAddressText();
        // A machine without a usable address is a valid outcome and passes.
        if (text == QLatin1String("No. IP Address"))
            return;
        // Each part must be 0 to 255 without leading zeros: 192 fits the third choice, while 256
        // and 07 fit none. The group in braces repeats the part, with its dot, three times.
        static const QRegularExpression dotted(QStringLiteral(
            "^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}$"));
        QVERIFY2(dotted.match(text).hasMatch(), qPrintable(text));
    }
};

// These tests need no window system, so the main function made here starts without one. The class
// is declared in this source file, so its moc output has to be included below.
QTEST_GUILESS_MAIN(TestAddress)
#include "tst_address.moc"
