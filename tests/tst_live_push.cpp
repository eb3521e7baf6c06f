// The push of each generation to a push server (nginx's push module): one POST at a time,
// the newest after the one under way, a bound on each, and the addresses it accepts.

#include "net/server/live_push.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace vantelo;

namespace {

// A push server that answers each POST after delayMs (never, when negative) and records
// the bodies.
class FakePushServer final : public QTcpServer {
public:
    // Port 0 lets the system pick a free port on the loopback address, so test runs side by side
    // do not clash.
    explicit FakePushServer(int delayMs) : m_delayMs(delayMs)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces, so its bytes are gathered per socket until
                    // the whole body is there. For the body "1" that is end + 4 + 1 bytes, the 4
                    // being the line ends that close the head.
                    m_input[socket] += socket->readAll();
                    const QByteArray &input = m_input[socket];
                    const qsizetype end = input.indexOf("\r\n\r\n");
                    if (end < 0 || input.size() < end + 4 + bodyLength(input))
                        return;
                    requests.append(input);
                    bodies.append(input.sliced(end + 4));
                    // Without an answer the socket stays open, so the poster's own timeout has to
                    // end the wait. With the socket as context, the timer is dropped if the socket
                    // goes first.
                    if (m_delayMs >= 0)
                        QTimer::singleShot(m_delayMs, socket, [socket] {
                            socket->write("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
                            // Closing after each answer means a socket carries one request, so its
                            // gathered input need not be cleared.
                            socket->disconnectFromHost();
                        });
                });
            }
        });
    }
    QList<QByteArray> requests;
    QList<QByteArray> bodies;

private:
    static qsizetype bodyLength(const QByteArray &input)
    {
        // 16 is the length of the searched text. The number runs up to the end of its line;
        // without such a header the body counts as empty.
        const qsizetype at = input.indexOf("Content-Length: ");
        return at < 0 ? 0 : input.mid(at + 16, input.indexOf("\r\n", at) - at - 16).toLongLong();
    }
    int m_delayMs;
    QHash<QTcpSocket *, QByteArray> m_input;
};

} // namespace

class TestLivePush final : public QObject {
    Q_OBJECT
private slots:
    void postsEachGenerationOnce()
    {
        FakePushServer push(0);
        LivePush poster;
        poster.setUrl(QStringLiteral("http://127.0.0.1:%1/pub/live?x=1").arg(push.serverPort()));
        QSignalSpy posted(&poster, &LivePush::posted);
        poster.publish(1);
        // wait() runs the event loop, which the push server in this thread needs to take the
        // request and answer it.
        QVERIFY(posted.wait());
        QCOMPARE(posted.front().at(0).toLongLong(), 1);
        QCOMPARE(posted.front().at(1).toInt(), 201);
        QCOMPARE(push.bodies, QList<QByteArray>({"1"}));
        QVERIFY(push.requests.front().startsWith("POST /pub/live?x=1 HTTP/1.1\r\n"));
        QVERIFY(push.requests.front().contains("\r\nHost: 127.0.0.1:"));
    }

    // Generations published while one is on its way: only the newest follows it.
    void sendsTheNewestAfterThePostUnderWay()
    {
        // The answer takes 300 ms, so 2 to 5 are published while 1 is under way; each replaces the
        // one waiting, and 5 is sent.
        FakePushServer push(300);
        LivePush poster;
        poster.setUrl(QStringLiteral("http://127.0.0.1:%1/pub").arg(push.serverPort()));
        QSignalSpy posted(&poster, &LivePush::posted);
        for (qint64 generation = 1; generation <= 5; ++generation)
            poster.publish(generation);
        QVERIFY(QTest::qWaitFor([&] { return posted.size() == 2; }));
        // Longer than the server's delay, so a third POST would have shown.
        QTest::qWait(400);
        QCOMPARE(push.bodies, QList<QByteArray>({"1", "5"}));
    }

    void givesUpASilentServer_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("never answers") << true;
        QTest::newRow("nothing listens") << false;
    }
    void givesUpASilentServer()
    {
        QFETCH(bool, listening);
        FakePushServer push(-1);
        // Read before close(), since a closed server no longer reports its port.
        const quint16 port = push.serverPort();
        if (!listening)
            push.close();
        LivePush poster;
        poster.timeout = std::chrono::milliseconds(300);
        poster.setUrl(QStringLiteral("http://127.0.0.1:%1/pub").arg(port));
        QSignalSpy posted(&poster, &LivePush::posted);
        QElapsedTimer clock;
        clock.start();
        // The second waits until the first is given up. With a silent server two timeouts of 300
        // ms pass one after the other, about 600 ms, well below the 2000 allowed.
        poster.publish(1);
        poster.publish(2);
        QVERIFY(QTest::qWaitFor([&] { return posted.size() == 2; }, 3000));
        QCOMPARE(posted.at(0).at(0).toLongLong(), 1);
        // Status 0 stands for no HTTP answer, be it a timeout or a refused connection.
        QCOMPARE(posted.at(0).at(1).toInt(), 0);
        QCOMPARE(posted.at(1).at(0).toLongLong(), 2);
        QCOMPARE(posted.at(1).at(1).toInt(), 0);
        QVERIFY(clock.elapsed() < 2000);
    }

    void urls_data()
    {
        QTest::addColumn<QString>("url");
        // Accepted means setUrl() does not throw; on is what isOn() says afterwards. Blank text is
        // accepted and switches the push off.
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("on");
        QTest::newRow("empty: off") << QString() << true << false;
        QTest::newRow("spaces: off") << QStringLiteral("  ") << true << false;
        QTest::newRow("http with a port") << QStringLiteral("http://127.0.0.1:8090/pub") << true << true;
        QTest::newRow("http by name") << QStringLiteral("http://localhost/pub") << true << true;
        QTest::newRow("https") << QStringLiteral("https://127.0.0.1/pub") << false << false;
        QTest::newRow("no scheme") << QStringLiteral("127.0.0.1:8090/pub") << false << false;
        QTest::newRow("no host") << QStringLiteral("http:///pub") << false << false;
        QTest::newRow("garbage") << QStringLiteral("http://exa mple/%zz") << false << false;
    }
    void urls()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QFETCH(bool, on);
        LivePush poster;
        // A good address comes first, so that a refused one is seen to switch the push off and not
        // to leave the old address in force.
        poster.setUrl(QStringLiteral("http://127.0.0.1:1/before"));
        bool threw = false;
        try {
            poster.setUrl(url);
        } catch (const std::exception &e) {
            threw = true;
            QVERIFY(QString::fromUtf8(e.what()).contains(url));
        }
        QCOMPARE(!threw, accepted);
        QCOMPARE(poster.isOn(), on);
        // Off, publishing posts nothing.
        if (!on) {
            QSignalSpy posted(&poster, &LivePush::posted);
            poster.publish(1);
            QTest::qWait(50);
            QCOMPARE(posted.size(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestLivePush)
#include "tst_live_push.moc"
