#include "net/address/address.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QtTest>

using namespace vantelo;
using Addresses = QList<QHostAddress>;

namespace {

Addresses addresses(std::initializer_list<const char *> texts)
{
    Addresses list;
    for (const char *text : texts)
        list.append(QHostAddress(QString::fromLatin1(text)));
    return list;
}

} // namespace

class TestAddress final : public QObject {
    Q_OBJECT
private slots:
    void extraction_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("address");
        QTest::newRow("page with closing tags")
            << "<html><body>Current address: 203.0.113.7</body></html>" << " 203.0.113.7";
        QTest::newRow("no colon") << "<html><body>nothing here</body></html>" << "";
        QTest::newRow("no less-than keeps the line break") << "Your address: 198.51.100.4\r\n"
                                                           << " 198.51.100.4\r\n";
        QTest::newRow("only the first colon counts") << "a: b: c<d" << " b: c";
        QTest::newRow("colon as last character") << "address:" << "";
        QTest::newRow("less-than right after the colon") << "address:<b>1.2.3.4</b>" << "";
        QTest::newRow("less-than before the colon is skipped") << "<p>ip:9.8.7.6</p>" << "9.8.7.6";
        QTest::newRow("empty body") << "" << "";
        QTest::newRow("blanks and tabs stay") << "ip:\t 10.0.0.1 \t<" << "\t 10.0.0.1 \t";
        QTest::newRow("8-bit text stays") << QString::fromLatin1("Adresse:\xA0" "1.2.3.4\xE9<") << QString::fromLatin1("\xA0" "1.2.3.4\xE9");
    }
    void extraction()
    {
        QFETCH(QString, body);
        QFETCH(QString, address);
        QCOMPARE(ExtractPublicAddress(body), address);
    }

    void choice_data()
    {
        QTest::addColumn<Addresses>("resolved");
        QTest::addColumn<Addresses>("interfaces");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first resolved address wins") << addresses({"192.168.1.20", "10.0.0.5"})
                                                     << addresses({"10.0.0.5"}) << "192.168.1.20";
        QTest::newRow("Debian's 127.0.1.1 gives way to an interface")
            << addresses({"127.0.1.1"}) << addresses({"127.0.0.1", "192.0.2.2"}) << "192.0.2.2";
        QTest::newRow("any 127 address is loopback") << addresses({"127.255.0.9"}) << addresses({"192.0.2.2"})
                                                     << "192.0.2.2";
        QTest::newRow("interface IPv6 addresses are passed over")
            << addresses({"127.0.0.1"}) << addresses({"fe80::1", "::1", "2001:db8::5", "198.51.100.3"})
            << "198.51.100.3";
        QTest::newRow("loopback kept without another interface")
            << addresses({"127.0.1.1"}) << addresses({"127.0.0.1", "::1"}) << "127.0.1.1";
        QTest::newRow("loopback kept without any interface") << addresses({"127.0.1.1"}) << Addresses{}
                                                             << "127.0.1.1";
        QTest::newRow("resolver's IPv6 addresses are passed over")
            << addresses({"2001:db8::1", "192.168.1.20"}) << Addresses{} << "192.168.1.20";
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

    void localAddressForm()
    {
        const QString text = LocalAddressText();
        if (text == QLatin1String("No. IP Address"))
            return;
        static const QRegularExpression dotted(QStringLiteral(
            "^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}$"));
        QVERIFY2(dotted.match(text).hasMatch(), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestAddress)
#include "tst_address.moc"
