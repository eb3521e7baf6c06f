// When nobody arrives: the help line the join window shows, from ufw's configuration file
// and from firewalld's presence on the system bus (here a private bus, on which a stand-in
// takes firewalld's name).

#include "net/address/firewall.h"
#include "support/private_bus.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vantelo;
using vantelo::test::PrivateBus;

namespace {

// The port in both lines is the one helpLineOfThisMachine passes to joinHelpLine; change them
// together.
const QString UFW_LINE = QStringLiteral("The ufw firewall is on; let viewers in with:  sudo ufw allow 8080/tcp");
const QString FIREWALLD_LINE =
    QStringLiteral("firewalld is running; let viewers in with:  sudo firewall-cmd --add-port=8080/tcp");
// Expected when neither firewall is reported, and absent as soon as one of them is.
const QString GUEST_NOTE = QStringLiteral(
    "Viewers must be on the same network as this computer. Guest networks (hotels, caf\u00e9s, offices) often keep "
    "devices from reaching each other: try another network or a phone's hotspot.");

// The question opens the line in each case, whether a firewall command or the note on guest
// networks follows.
QString helpLine(const QString &body)
{
    return QStringLiteral("Nobody arriving? ") + body;
}

} // namespace

// The tests share one temporary folder. Rows overwrite ufw.conf there, while absent.conf is not
// written by any of them and so stands for a missing file.
class TestFirewall final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Truncating drops what an earlier row wrote, so a short text does not keep the tail of a
    // longer one. The file is closed, and its bytes flushed, when the function returns. An empty
    // path reports that it could not be opened.
    QString writeConfiguration(const QByteArray &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("ufw.conf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(text);
        return path;
    }

private slots:
    // ufw's configuration as ufw itself writes it and as people edit it. A null text: no
    // file at all.
    void ufwConfiguration_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << QByteArray("# /etc/ufw/ufw.conf\n\nENABLED=yes\nLOGLEVEL=low\n") << true;
        QTest::newRow("disabled") << QByteArray("ENABLED=no\nLOGLEVEL=low\n") << false;
        // QByteArray() is null, whereas QByteArray("") in the next row is empty but not null. The
        // test function tells them apart with isNull(): the first names a file that does not
        // exist, the second writes one of no bytes.
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray("") << false;
        QTest::newRow("commented out") << QByteArray("#ENABLED=yes\n") << false;
        QTest::newRow("quoted") << QByteArray("ENABLED=\"yes\"\n") << true;
        QTest::newRow("single-quoted") << QByteArray("ENABLED='yes'\n") << true;
        // With the key set twice the later value holds, so a reader that stops at the first match
        // would fail here.
        QTest::newRow("the last line counts") << QByteArray("ENABLED=yes\nENABLED=no\n") << false;
        // Blanks before the key and the carriage return after the value must not count as part of
        // either.
        QTest::newRow("indented, CRLF") << QByteArray("  ENABLED=yes\r\n") << true;
        QTest::newRow("another key that ends alike") << QByteArray("IPV6_ENABLED=yes\n") << false;
        QTest::newRow("a value that begins alike") << QByteArray("ENABLED=yesterday\n") << false;
        // The length is given because the text holds zero bytes: 3 + 7 + 1 + 4 = 15. The literal
        // is split after \xfe because the E that follows would otherwise be read as another hex
        // digit.
        QTest::newRow("binary rubbish") << QByteArray("\0\xff\xfe" "ENABLED\0=yes", 15) << false;
    }
    void ufwConfiguration()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, enabled);
        const QString path = text.isNull() ? m_dir.filePath(QStringLiteral("absent.conf")) : writeConfiguration(text);
        QVERIFY(!path.isEmpty());
        QCOMPARE(ufwEnabled(path), enabled);
    }

    void ufwConfigurationThatIsAFolder()
    {
        // The path exists but cannot be read as a file, which must count as "not enabled".
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.conf")));
        QCOMPARE(ufwEnabled(m_dir.filePath(QStringLiteral("folder.conf"))), false);
    }

    // The line the presenter reads, from ufw's file and from a firewalld stand-in on a bus.
    void helpLineOfThisMachine_data()
    {
        QTest::addColumn<QByteArray>("ufw"); // null: no configuration file
        QTest::addColumn<bool>("firewalld");
        QTest::addColumn<QString>("line");
        QTest::newRow("ufw enabled") << QByteArray("ENABLED=yes\n") << false << helpLine(UFW_LINE);
        QTest::newRow("ufw disabled") << QByteArray("ENABLED=no\n") << false << helpLine(GUEST_NOTE);
        QTest::newRow("no ufw") << QByteArray() << false << helpLine(GUEST_NOTE);
        QTest::newRow("firewalld running") << QByteArray() << true << helpLine(FIREWALLD_LINE);
        QTest::newRow("firewalld running, ufw disabled") << QByteArray("ENABLED=no\n") << true
                                                         << helpLine(FIREWALLD_LINE);
        // With both firewalls on, ufw's line comes first, then firewalld's on a line of its own.
        QTest::newRow("both") << QByteArray("ENABLED=yes\n") << true
                              << helpLine(UFW_LINE + u'\n' + FIREWALLD_LINE);
    }
    void helpLineOfThisMachine()
    {
        QFETCH(QByteArray, ufw);
        QFETCH(bool, firewalld);
        QFETCH(QString, line);
        PrivateBus bus;
        // Without a bus daemon the row is skipped rather than failed.
        if (!bus.isRunning())
            QSKIP("dbus-daemon did not start");
        QDBusConnection standIn = bus.connect(QStringLiteral("firewalld stand-in"));
        if (firewalld)
            QVERIFY(standIn.registerService(QString::fromLatin1(FIREWALLD_SERVICE)));
        const QDBusConnection asker = bus.connect(QStringLiteral("asker"));
        QVERIFY(asker.isConnected());
        const QString path = ufw.isNull() ? m_dir.filePath(QStringLiteral("absent.conf")) : writeConfiguration(ufw);

        QCOMPARE(joinHelpLine({ufwEnabled(path), firewalldRunning(asker)}, QStringLiteral("8080")), line);

        // Qt keeps connections by name, and the next row uses these names again with a new bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("asker"));
        QDBusConnection::disconnectFromBus(QStringLiteral("firewalld stand-in"));
    }

    // Gone from the bus, firewalld is no longer named; a bus that is not there at all names
    // nothing and costs no wait.
    void firewalldLeavesTheBus()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon did not start");
        {
            // The block ends the life of both connection objects before their names are
            // disconnected below: Qt closes a connection only when no object refers to it any
            // more.
            QDBusConnection standIn = bus.connect(QStringLiteral("firewalld stand-in"));
            QVERIFY(standIn.registerService(QString::fromLatin1(FIREWALLD_SERVICE)));
            const QDBusConnection asker = bus.connect(QStringLiteral("asker"));
            QVERIFY(firewalldRunning(asker));
            // Giving up the name while the connection stays open shows that the answer follows the
            // name's owner and is not remembered from the first question.
            QVERIFY(standIn.unregisterService(QString::fromLatin1(FIREWALLD_SERVICE)));
            QVERIFY(!firewalldRunning(asker));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("asker"));
        QDBusConnection::disconnectFromBus(QStringLiteral("firewalld stand-in"));

        // No socket exists at this path, so the connection fails at once and yields an object that
        // is not connected.
        const QDBusConnection nowhere =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")),
                                          QStringLiteral("nowhere"));
        QVERIFY(!nowhere.isConnected());
        QVERIFY(!firewalldRunning(nowhere));
        QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
    }
};

QTEST_GUILESS_MAIN(TestFirewall)
#include "tst_firewall.moc"
