// Capture through the real portal and PipeWire, on the headless sway desktop of
// tests/wayland/ whose background is the four-quadrant pattern: the frames arrive in their
// colours and places, a session leaves no descriptor or thread behind, and a stream that
// dies is reported. Skipped where the desktop cannot run.

#include "capture/portal_screen_grabber.h"
#include "os/errors.h"
#include "support/jpeg_fixtures.h"
#include "support/process_counts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <signal.h>

using namespace vantelo;
using namespace vantelo::test;

namespace {

const QString HARNESS = QStringLiteral(VANTELO_WAYLAND_HARNESS);


QString grabError(IScreenGrabber &grabber)
{
    try {
        grabber.grab();
    } catch (const Error &e) {
        return e.text();
    }
    return {};
}

} // namespace

class TestPortalCapture final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_state;
    QDBusConnection m_bus{QString()};

    int stackPid(const QString &name) const
    {
        QFile pids(m_state + QStringLiteral("/pids"));
        if (!pids.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : pids.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 2 && fields[0] == name.toUtf8())
                return fields[1].toInt();
        }
        return -1;
    }

    bool setOutputSize(const QString &size) const
    {
        const QStringList sockets = QDir(m_state + QStringLiteral("/run")).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        if (sockets.isEmpty())
            return false;
        return QProcess::execute(QStringLiteral("swaymsg"),
                                 {QStringLiteral("-s"), m_state + QStringLiteral("/run/") + sockets.constFirst(),
                                  QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("mode"),
                                  size + QStringLiteral("@5Hz")})
               == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The stack's own user must be able to reach its folder.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        m_state = m_dir.filePath(QStringLiteral("state"));
        QProcess start;
        start.setProcessChannelMode(QProcess::MergedChannels);
        // Should this test die before its clean-up, the stack goes with it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WLSTACK_OWNER"), QString::number(QCoreApplication::applicationPid()));
        start.setProcessEnvironment(environment);
        start.start(QStringLiteral("bash"), {HARNESS + QStringLiteral("/start-stack.sh"), m_state});
        QVERIFY(start.waitForFinished(90000));
        const QByteArray output = start.readAll();
        if (start.exitCode() == 77)
            QSKIP(output.trimmed().split('\n').constLast().constData());
        QVERIFY2(start.exitCode() == 0, output.constData());
        m_bus = QDBusConnection::connectToBus(QStringLiteral("unix:path=") + m_state + QStringLiteral("/run/bus"),
                                              QStringLiteral("stack"));
        QVERIFY(m_bus.isConnected());
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("stack"));
        if (!m_state.isEmpty())
            QProcess::execute(QStringLiteral("bash"), {HARNESS + QStringLiteral("/stop-stack.sh"), m_state});
    }

    void capturesTheDesktopAndLeavesNothingBehind()
    {
        const int descriptors = openDescriptors();
        const int threads = runningThreads();
        auto grabber = makePortalScreenGrabber(m_bus);
        for (int run = 0; run < 2; ++run) {
            QVERIFY_THROWS_NO_EXCEPTION(grabber->beginCapture({}));
            QImage picture = grabber->grab();
            QCOMPARE(picture.size(), QSize(1280, 800));
            QCOMPARE(quadrantMismatch(picture.convertToFormat(QImage::Format_RGB32)), QString());
            // The session stays open; later captures come from it.
            QTest::qWait(300);
            grabber->beginCapture({});
            picture = grabber->grab();
            QCOMPARE(quadrantMismatch(picture.convertToFormat(QImage::Format_RGB32)), QString());
            grabber->endCapture();
            QCOMPARE(openDescriptors(), descriptors);
            QCOMPARE(runningThreads(), threads);
        }
    }

    // Each frame tells that the screen changed (this desktop repaints five times a second);
    // the stream is asked for no more frames a second than the run uses.
    void framesComeNoFasterThanAsked_data()
    {
        QTest::addColumn<double>("framesPerSecond");
        QTest::addColumn<int>("atMost");
        QTest::addColumn<int>("atLeast");
        QTest::newRow("a capture every 3 s: one frame a second") << 1.0 / 3 << 4 << 1;
        QTest::newRow("five a second: the desktop's own rate") << 5.0 << 20 << 6;
    }
    void framesComeNoFasterThanAsked()
    {
        QFETCH(double, framesPerSecond);
        QFETCH(int, atMost);
        QFETCH(int, atLeast);
        int changes = 0;
        CaptureRun run;
        run.framesPerSecond = framesPerSecond;
        run.changed = [&] { ++changes; };
        auto grabber = makePortalScreenGrabber(m_bus);
        QVERIFY_THROWS_NO_EXCEPTION(grabber->beginCapture(run));
        changes = 0;
        QTest::qWait(3000);
        grabber->endCapture();
        QVERIFY2(changes >= atLeast && changes <= atMost, qPrintable(QString::number(changes)));
        // xdg-desktop-portal-wlr 0.7 takes a closed session's stream down only at what would
        // have been its next frame; a session started before that may get no frame at all.
        QTest::qWait(1500);
    }

    // One session through a change of resolution to the death of its stream. Last: it ends
    // PipeWire for the rest of the run. (xdg-desktop-portal-wlr 0.7 may fail to start a new
    // stream right after one that saw the output change size, so this stays one session.)
    void followsAResolutionChangeAndReportsTheEnd()
    {
        PortalLimits limits;
        limits.resumeAnswer = std::chrono::milliseconds(500);
        limits.resumeGrace = std::chrono::milliseconds(1500);
        auto grabber = makePortalScreenGrabber(m_bus, limits);
        QVERIFY_THROWS_NO_EXCEPTION(grabber->beginCapture({}));
        QCOMPARE(grabber->grab().size(), QSize(1280, 800));
        QVERIFY(setOutputSize(QStringLiteral("1024x768")));
        QTRY_COMPARE_WITH_TIMEOUT(grabber->grab().size(), QSize(1024, 768), 10000);
        // The background is stretched to the new size, so the pattern is the same.
        QTRY_COMPARE_WITH_TIMEOUT(quadrantMismatch(grabber->grab().convertToFormat(QImage::Format_RGB32)), QString(), 5000);

        const int pipewire = stackPid(QStringLiteral("pipewire"));
        QVERIFY(pipewire > 0);
        QCOMPARE(::kill(pipewire, SIGTERM), 0);
        // A while the last picture stands in, as the share may be opened again; PipeWire
        // staying away, that becomes an error.
        QTRY_VERIFY_WITH_TIMEOUT(grabError(*grabber).startsWith(QStringLiteral("Screen capture was stopped on the desktop")),
                                 15000);
    }
};

QTEST_MAIN(TestPortalCapture)
#include "tst_portal_capture.moc"
