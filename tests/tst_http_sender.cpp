// The sending half of a connection on its own, over a real connection on 127.0.0.1: what
// arrives must be each answer's bytes in order, whatever way they went out (straight to the
// system or queued in the socket's buffer) and whatever the reader or the file did meanwhile.

#include "net/server/http_sender.h"
#include "os/atomic_file.h"
#include "os/unix_signals.h"
#include "support/raw_http.h"
#include "support/served_site.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <deque>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantelo;
using vantelo::test::patterned;

namespace {

QByteArray headOf(int status, qint64 length)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

// What happens to the file while the reader stalls in the middle of its transfer.
enum class Meanwhile { Nothing, RenamedOver, CutShort };

// One answer of a row: a header, perhaps a page, perhaps a range of a file.
struct AnswerPlan {
    QByteArray page;          // the body of an error answer
    qint64 fileSize = 0;      // 0: no file
    qint64 offset = 0;
    qint64 length = -1;       // -1: from offset to the end
    bool headOnly = false;    // HEAD: the header promises the file, nothing of it follows

    qint64 rangeLength() const { return length < 0 ? fileSize - offset : length; }
};

// The listening side hands its accepted socket to a sender; the sender is driven the way a
// connection drives it: again whenever the socket's buffer has drained.
class Wire final {
public:
    explicit Wire(int receiveBuffer, int sendBuffer)
    {
        QVERIFY(m_listener.listen(QHostAddress::LocalHost, 0));
        m_client = std::make_unique<PlainClient>(m_listener.serverPort(), receiveBuffer);
        QVERIFY(m_client->connected());
        QVERIFY(m_listener.waitForNewConnection(5000));
        m_socket = m_listener.nextPendingConnection();
        QVERIFY(m_socket);
        if (sendBuffer > 0)
            ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        QObject::connect(m_socket, &QTcpSocket::bytesWritten, m_socket, [this] { pump(); });
    }

    HttpSender sender;
    std::deque<HttpAnswer> queue;        // answers still to begin, in order
    int blockedTurns = 0;
    bool failed = false;
    int failure = -1;

    PlainClient &client() { return *m_client; }
    QTcpSocket &socket() { return *m_socket; }
    bool done() const { return !m_sending && queue.empty(); }

    void start(int maxBlockSize)
    {
        sender.attach(m_socket, maxBlockSize);
        pump();
    }

    // Sends as far as the system takes it, beginning the next answer once one is done.
    void pump()
    {
        while (!failed) {
            if (!m_sending) {
                if (queue.empty())
                    return;
                sender.begin(std::move(queue.front()));
                queue.pop_front();
                m_sending = true;
            }
            switch (sender.send().progress) {
            case HttpSender::Progress::Blocked:
                ++blockedTurns;
                return;
            case HttpSender::Progress::Failed:
                failed = true;
                failure = sender.failure();
                sender.drop();
                m_socket->abort();
                return;
            case HttpSender::Progress::Done:
                m_sending = false;
                break;
            }
        }
    }

private:
    QTcpServer m_listener;
    std::unique_ptr<PlainClient> m_client;
    QTcpSocket *m_socket = nullptr;
    bool m_sending = false;
};

} // namespace

Q_DECLARE_METATYPE(AnswerPlan)
Q_DECLARE_METATYPE(Meanwhile)

class TestHttpSender final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    // A file of the given size; its bytes, and the answer that sends the plan's range of it.
    HttpAnswer answerFor(const AnswerPlan &plan, QByteArray &expected, QString &path)
    {
        HttpAnswer answer;
        answer.status = plan.page.isEmpty() ? 200 : 404;
        const qint64 length = plan.page.isEmpty() ? plan.rangeLength() : plan.page.size();
        answer.head = headOf(answer.status, length);
        answer.body = plan.page;
        expected = answer.head + plan.page;
        if (plan.fileSize == 0)
            return answer;
        const QByteArray bytes = patterned(plan.fileSize, char('A' + m_files % 20));
        path = m_dir.filePath(QStringLiteral("file%1.bin").arg(m_files++));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return answer;
        file.close();
        if (plan.headOnly)
            return answer;
        answer.file = FileHandle(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        answer.offset = plan.offset;
        answer.length = plan.rangeLength();
        expected += bytes.mid(plan.offset, plan.rangeLength());
        return answer;
    }

private slots:
    void initTestCase()
    {
        // As the program's entry does: a reader that goes away must not end the test.
        ignoreBrokenPipeSignal();
        QVERIFY(m_dir.isValid());
    }

    void answersArriveWholeAndInOrder_data()
    {
        QTest::addColumn<QList<AnswerPlan>>("answers");
        QTest::addColumn<int>("maxBlock");
        QTest::addColumn<int>("receiveBuffer");   // 0: the system's default
        QTest::addColumn<int>("sendBuffer");
        QTest::addColumn<bool>("stall");          // the reader reads only once the sender waits
        QTest::addColumn<Meanwhile>("meanwhile");

        const int block = 8192;
        const auto file = [](qint64 size, qint64 offset = 0, qint64 length = -1) {
            AnswerPlan plan;
            plan.fileSize = size;
            plan.offset = offset;
            plan.length = length;
            return plan;
        };
        AnswerPlan head = file(3000);
        head.headOnly = true;
        AnswerPlan page;
        page.page = "<html><body>not here</body></html>\n";
        AnswerPlan hugePage;
        hugePage.page = patterned(300 * 1024, 'p');

        QTest::newRow("HEAD answer: the header alone")
            << QList<AnswerPlan>{head} << block << 0 << 0 << false << Meanwhile::Nothing;
        QTest::newRow("error page after its header")
            << QList<AnswerPlan>{page} << block << 0 << 0 << false << Meanwhile::Nothing;
        QTest::newRow("small file in the header's write")
            << QList<AnswerPlan>{file(3000)} << block << 0 << 0 << false << Meanwhile::Nothing;
        QTest::newRow("file of exactly one block") << QList<AnswerPlan>{file(block)} << block << 0 << 0 << false
                                                   << Meanwhile::Nothing;
        QTest::newRow("large file straight from the kernel")
            << QList<AnswerPlan>{file(4 << 20)} << block << 0 << 0 << false << Meanwhile::Nothing;
        QTest::newRow("range in the middle of a file")
            << QList<AnswerPlan>{file(100000, 1000, 50000)} << block << 0 << 0 << false << Meanwhile::Nothing;
        QTest::newRow("empty file") << QList<AnswerPlan>{file(0)} << block << 0 << 0 << false << Meanwhile::Nothing;
        // Both socket buffers are bounded, so that the system cannot take the whole file at once.
        QTest::newRow("stalled reader") << QList<AnswerPlan>{file(1 << 20)} << block << 4096 << 65536 << true
                                        << Meanwhile::Nothing;
        QTest::newRow("partial sendfile, the rest queued behind")
            << QList<AnswerPlan>{file(256 << 10, 7, (256 << 10) - 20)} << block << 4096 << 4096 << true << Meanwhile::Nothing;
        QTest::newRow("header larger than the socket takes")
            << QList<AnswerPlan>{hugePage, file(100000)} << block << 4096 << 4096 << true << Meanwhile::Nothing;
        QTest::newRow("pipelined answers behind a stalled one")
            << QList<AnswerPlan>{file(256 << 10), file(3000), head, page, file(50000, 10, 100)} << block << 4096 << 4096
            << true << Meanwhile::Nothing;
        QTest::newRow("tiny blocks") << QList<AnswerPlan>{file(200000)} << 1 << 4096 << 4096 << true << Meanwhile::Nothing;
        QTest::newRow("file renamed over during the send")
            << QList<AnswerPlan>{file(1 << 20)} << block << 4096 << 65536 << true << Meanwhile::RenamedOver;
    }
    void answersArriveWholeAndInOrder()
    {
        QFETCH(QList<AnswerPlan>, answers);
        QFETCH(int, maxBlock);
        QFETCH(int, receiveBuffer);
        QFETCH(int, sendBuffer);
        QFETCH(bool, stall);
        QFETCH(Meanwhile, meanwhile);

        Wire wire(receiveBuffer, sendBuffer);
        QByteArray expected;
        QString firstFile;
        for (const AnswerPlan &plan : answers) {
            QByteArray bytes;
            QString path;
            wire.queue.push_back(answerFor(plan, bytes, path));
            expected += bytes;
            if (firstFile.isEmpty())
                firstFile = path;
        }
        wire.start(maxBlock);
        if (stall) {
            QTest::qWait(50);
            QVERIFY(wire.blockedTurns > 0);
            // Held back, not piled up in memory.
            QVERIFY2(wire.socket().bytesToWrite() <= 320 * 1024, QByteArray::number(wire.socket().bytesToWrite()));
        }
        if (meanwhile == Meanwhile::RenamedOver)
            QCOMPARE(writeFileAtomically(firstFile, patterned(QFileInfo(firstFile).size(), 'z')), 0);

        const QByteArray received = wire.client().receive(expected.size());
        QVERIFY(!wire.failed);
        QVERIFY(wire.done());
        QCOMPARE(received.size(), expected.size());
        QVERIFY(received == expected);
    }

    // A file cut short in place (not replaced) cannot be sent whole: the send fails without
    // an error number, and what went out is the start of the answer, nothing invented.
    void fileCutShortFails_data()
    {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<qint64>("cutTo");
        QTest::newRow("cut in the middle") << qint64(1 << 20) << qint64(256 << 10);
        QTest::newRow("emptied") << qint64(1 << 20) << qint64(0);
    }
    void fileCutShortFails()
    {
        QFETCH(qint64, fileSize);
        QFETCH(qint64, cutTo);
        Wire wire(4096, 4096);
        AnswerPlan plan;
        plan.fileSize = fileSize;
        QByteArray expected;
        QString path;
        wire.queue.push_back(answerFor(plan, expected, path));
        wire.start(8192);
        QTest::qWait(50);
        QVERIFY(wire.blockedTurns > 0);
        QVERIFY(::truncate(QFile::encodeName(path).constData(), off_t(cutTo)) == 0);

        const QByteArray received = wire.client().receive(expected.size(), 10000);
        QVERIFY(wire.failed);
        QCOMPARE(wire.failure, 0);
        QVERIFY(received.size() < expected.size());
        QVERIFY(expected.startsWith(received));
    }
};

QTEST_GUILESS_MAIN(TestHttpSender)
#include "tst_http_sender.moc"
