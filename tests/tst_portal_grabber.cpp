// Capture through the desktop portal, against a stand-in portal on a private bus: what the
// program asks for, how each refusal or failure reads, and that a failed start leaves no
// session, descriptor or thread behind.

#include "capture/portal_screen_grabber.h"
#include "os/errors.h"
#include "os/quit_request.h"
#include "support/fake_portal.h"
#include "support/private_bus.h"
#include "support/process_counts.h"

#include <QtTest>

using namespace vantelo;
using namespace vantelo::test;
using namespace std::chrono_literals;

namespace {

// The expected error texts. failedStarts checks them only as the start of the message; the other
// tests compare the whole text.
const QString NO_PORTAL = QStringLiteral("The desktop offers no screen capture (xdg-desktop-portal is not running)");
const QString REFUSED = QStringLiteral("Screen capture was refused");
const QString START_FAILED = QStringLiteral("The desktop could not start screen capture");
const QString NO_ANSWER = QStringLiteral("The desktop did not answer the request for screen capture");
// The 0.3 seconds are the 300ms given as last argument to makePortalScreenGrabber; change the two
// together.
const QString NO_PICTURE = QStringLiteral("The desktop sent no picture of the screen within 0.3 seconds");
const QString STREAM_FAILED = QStringLiteral("The screen capture stream failed");


// Runs beginCapture and gives the error's text, or empty when it succeeded.
QString beginError(IScreenGrabber &grabber)
{
    // Only Error is caught; another exception type would escape and fail the test. As success
    // gives an empty text, it can't pass for one of the expected errors.
    try {
        grabber.beginCapture({});
    } catch (const Error &e) {
        return e.text();
    }
    return {};
}

enum class Behaviour { Answers, Silent, EndsSession, NoStreams, BadStreams, HangsUp };

} // namespace

// Lets the test table carry the enum in its columns. It specialises a Qt template, so it has to
// stay outside the anonymous namespace.
Q_DECLARE_METATYPE(Behaviour)

class TestPortalGrabber final : public QObject {
    Q_OBJECT

    PrivateBus m_bus;
    // QDBusConnection has no default constructor, so both ends begin as placeholders and get their
    // real connections in initTestCase.
    QDBusConnection m_client{QString()};
    QDBusConnection m_portalSide{QString()};

    std::unique_ptr<IScreenGrabber> makeGrabber()
    {
        // Short limits keep the failing rows quick: the second one bounds the wait for the picker,
        // the last argument the wait for the first frame.
        return makePortalScreenGrabber(m_client, PortalLimits{2000ms, 300ms}, 300ms);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_bus.isRunning(), "dbus-daemon did not start");
        m_client = m_bus.connect(QStringLiteral("client"));
        m_portalSide = m_bus.connect(QStringLiteral("portal"));
        QVERIFY(m_client.isConnected());
        QVERIFY(m_portalSide.isConnected());
    }

    // A test that fails halfway must not leave its stop signal to the next.
    void cleanup() { setQuitRequested(false); }

    void failedStarts_data()
    {
        // The method column names the portal call that the code or behaviour applies to. The last
        // two columns count what the program itself must close: a session that was made and is
        // still open, and a request still waiting for its answer.
        QTest::addColumn<bool>("portalRuns");
        QTest::addColumn<QString>("method");
        QTest::addColumn<uint>("code");
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("sessionsClosed");
        QTest::addColumn<int>("requestsClosed");

        using enum Behaviour;
        const QString none;
        QTest::newRow("no portal on the bus") << false << none << 0u << Answers << NO_PORTAL << 0 << 0;
        QTest::newRow("presenter refuses the screen") << true << QStringLiteral("Start") << 1u << Answers << REFUSED << 1 << 0;
        QTest::newRow("presenter refuses at the source choice")
            << true << QStringLiteral("SelectSources") << 1u << Answers << REFUSED << 1 << 0;
        QTest::newRow("desktop fails to start") << true << QStringLiteral("Start") << 2u << Answers << START_FAILED << 1 << 0;
        // No session came into being, so there is none to close.
        QTest::newRow("desktop makes no session") << true << QStringLiteral("CreateSession") << 2u << Answers << START_FAILED << 0 << 0;
        // The one row with an open request: when the wait runs out, both the request and the
        // session have to be closed.
        QTest::newRow("choice never answered") << true << QStringLiteral("Start") << 0u << Silent << NO_ANSWER << 1 << 1;
        // The portal has already ended the session here, so the program must not close it again;
        // hence 0.
        QTest::newRow("desktop ends the session while asking")
            << true << QStringLiteral("Start") << 0u << EndsSession << REFUSED << 0 << 0;
        QTest::newRow("answer without a stream") << true << none << 0u << NoStreams << START_FAILED << 1 << 0;
        QTest::newRow("streams of the wrong type") << true << none << 0u << BadStreams << START_FAILED << 1 << 0;
        QTest::newRow("no frame in time") << true << none << 0u << Answers << NO_PICTURE << 1 << 0;
        QTest::newRow("stream hangs up") << true << none << 0u << HangsUp << STREAM_FAILED << 1 << 0;
    }

    void failedStarts()
    {
        QFETCH(bool, portalRuns);
        QFETCH(QString, method);
        QFETCH(uint, code);
        QFETCH(Behaviour, behaviour);
        QFETCH(QString, error);
        QFETCH(int, sessionsClosed);
        QFETCH(int, requestsClosed);

        // Stays null in the row without a portal. Held by pointer so that it can be destroyed
        // before the final counts.
        std::unique_ptr<FakePortal> portal;
        if (portalRuns) {
            portal = std::make_unique<FakePortal>(m_portalSide);
            if (code != 0)
                portal->responseCodes.insert(method, code);
            if (behaviour == Behaviour::Silent)
                portal->unanswered.insert(method);
            if (behaviour == Behaviour::EndsSession)
                portal->closeSessionAt = method;
            if (behaviour == Behaviour::NoStreams)
                portal->streams = FakePortal::Streams::None;
            if (behaviour == Behaviour::BadStreams)
                portal->streams = FakePortal::Streams::Malformed;
            portal->hangUpRemote = behaviour == Behaviour::HangsUp;
        }
        // Counted before the grabber exists, so that whatever it opens and fails to give back
        // shows up as a difference.
        const int descriptors = openDescriptors();
        const int threads = runningThreads();

        auto grabber = makeGrabber();
        const QString text = beginError(*grabber);
        QVERIFY2(text.startsWith(error), qPrintable(text));
        grabber.reset();

        if (portal) {
            // The close arrives over the bus, so this keeps events running until it does. The
            // plain comparison after it relies on the request's close having arrived by then.
            QTRY_COMPARE(portal->sessionsClosed.size(), sessionsClosed);
            QCOMPARE(portal->requestsClosed.size(), requestsClosed);
            // The count alone would accept a wrong handle; the closed session must be the one
            // created last.
            if (sessionsClosed == 1)
                QCOMPARE(portal->sessionsClosed, QStringList{portal->sessionsCreated.constLast()});
            // The stand-in holds the far end of the PipeWire remote it handed out.
            portal.reset();
        }
        QCOMPARE(openDescriptors(), descriptors);
        QCOMPARE(runningThreads(), threads);
    }

    void sourcesAskedFor_data()
    {
        QTest::addColumn<uint>("version");
        QTest::addColumn<uint>("cursorModes");
        QTest::addColumn<uint>("sourceTypes");
        QTest::addColumn<QVariantMap>("expected");

        // The values are bits: types 1 is monitors and 2 windows; cursor modes 1 is hidden, 2
        // drawn in and 4 beside the frames.
        const QVariantMap monitorOnly{{QStringLiteral("types"), 1u}, {QStringLiteral("multiple"), false}};
        QVariantMap hidden = monitorOnly;
        hidden.insert(QStringLiteral("cursor_mode"), 1u);
        hidden.insert(QStringLiteral("persist_mode"), 2u);
        QVariantMap embeddedOnly = monitorOnly;
        embeddedOnly.insert(QStringLiteral("persist_mode"), 2u);
        QVariantMap oldPortal = monitorOnly;
        oldPortal.insert(QStringLiteral("cursor_mode"), 1u);
        QVariantMap besideTheFrames = embeddedOnly;
        besideTheFrames.insert(QStringLiteral("cursor_mode"), 4u);

        QVariantMap monitorOrWindow = hidden;
        monitorOrWindow.insert(QStringLiteral("types"), 3u);
        QVariantMap windowOnly = hidden;
        windowOnly.insert(QStringLiteral("types"), 2u);

        QTest::newRow("pointer can be hidden") << 4u << 3u << 1u << hidden;
        // With only mode 2 on offer, no cursor_mode is sent at all.
        QTest::newRow("pointer only drawn in") << 5u << 2u << 1u << embeddedOnly;
        // 6 is 2 + 4: without the hidden mode, 4 is chosen over 2.
        QTest::newRow("pointer sent beside the frames") << 4u << 6u << 1u << besideTheFrames;
        // Mode 1 wins when all three are offered, and below version 4 persist_mode is left out.
        QTest::newRow("portal before restore tokens") << 3u << 7u << 1u << oldPortal;
        QTest::newRow("monitors and windows offered: the picker offers both") << 4u << 3u << 3u << monitorOrWindow;
        QTest::newRow("only windows offered") << 4u << 3u << 2u << windowOnly;
        // Of 7 (1 + 2 + 4) only 1 + 2 = 3 is asked for.
        QTest::newRow("virtual outputs too: monitors and windows asked for") << 4u << 3u << 7u << monitorOrWindow;
        QTest::newRow("no types said: monitors") << 4u << 3u << 0u << hidden;
    }

    void sourcesAskedFor()
    {
        QFETCH(uint, version);
        QFETCH(uint, cursorModes);
        QFETCH(uint, sourceTypes);
        QFETCH(QVariantMap, expected);
        FakePortal portal(m_portalSide);
        portal.version = version;
        portal.cursorModes = cursorModes;
        portal.sourceTypes = sourceTypes;
        // Refusing Start ends the attempt once the sources have been chosen, with no wait for a
        // frame.
        portal.responseCodes.insert(QStringLiteral("Start"), 1);
        auto grabber = makeGrabber();
        QCOMPARE(beginError(*grabber), REFUSED);
        QCOMPARE(portal.selectSourcesOptions.size(), 1);
        QVariantMap asked = portal.selectSourcesOptions[0];
        // The token names the single request and isn't part of the choice. What remains must match
        // exactly, so an extra option fails too.
        asked.remove(QStringLiteral("handle_token"));
        QCOMPARE(asked, expected);
    }

    // The picker may stay open for minutes; a stop signal must not wait for it.
    void stopSignalEndsTheWaitForThePicker()
    {
        FakePortal portal(m_portalSide);
        portal.unanswered.insert(QStringLiteral("Start"));
        // The picker limit of two minutes is far above the 60 seconds checked below, so an early
        // return can only come from the stop signal.
        auto grabber = makePortalScreenGrabber(m_client, PortalLimits{2000ms, 120000ms}, 300ms);
        // The signal comes while the picker is up.
        QTimer signal;
        // Given once: a timer that went on firing would leave a stop pending for the next test.
        connect(&signal, &QTimer::timeout, [&] {
            if (portal.methodsCalled.contains(QStringLiteral("Start"))) {
                signal.stop();
                setQuitRequested(true);
            }
        });
        // The timer fires only if beginCapture keeps handling events while it waits.
        signal.start(10);
        QElapsedTimer waited;
        waited.start();
        // A stop reads the same as a timeout, so only the elapsed time tells them apart.
        QCOMPARE(beginError(*grabber), NO_ANSWER);
        setQuitRequested(false);
        QVERIFY2(waited.elapsed() < 60000, "the wait went on to its limit");
        // The picker the desktop may still show is taken down (over the bus, which a busy
        // machine may hold up for seconds).
        QTRY_COMPARE_WITH_TIMEOUT(portal.requestsClosed.size(), 1, 30000);
    }

    void restoreTokenServesTheWholeRun()
    {
        // Each session spends the token it was given and brings the next one. Every request
        // is answered: limits that a busy machine cannot overrun.
        FakePortal portal(m_portalSide);
        // One grabber makes all four tries, because it carries the token from one to the next.
        auto grabber = makePortalScreenGrabber(m_client, PortalLimits{20000ms, 20000ms}, 300ms);
        // The start fails for want of a frame, yet Start was answered, so the token that came with
        // the answer is already kept.
        QCOMPARE(beginError(*grabber), NO_PICTURE);
        portal.restoreTokenToGive = QStringLiteral("token-2");
        QCOMPARE(beginError(*grabber), NO_PICTURE);
        // A refused session leaves the token in hand for the next try.
        portal.responseCodes.insert(QStringLiteral("Start"), 1);
        QCOMPARE(beginError(*grabber), REFUSED);
        portal.responseCodes.clear();
        QCOMPARE(beginError(*grabber), NO_PICTURE);

        // Try 1 sends no token and receives token-1; try 2 sends that and receives token-2; try 3
        // sends token-2 and is refused; try 4 sends token-2 again.
        QCOMPARE(portal.selectSourcesOptions.size(), 4);
        QVERIFY(!portal.selectSourcesOptions[0].contains(QStringLiteral("restore_token")));
        QCOMPARE(portal.selectSourcesOptions[1].value(QStringLiteral("restore_token")).toString(), QStringLiteral("token-1"));
        QCOMPARE(portal.selectSourcesOptions[2].value(QStringLiteral("restore_token")).toString(), QStringLiteral("token-2"));
        QCOMPARE(portal.selectSourcesOptions[3].value(QStringLiteral("restore_token")).toString(), QStringLiteral("token-2"));
    }
};

// Creates the application object that the bus connections and timers need. The moc file is
// included below because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestPortalGrabber)
#include "tst_portal_grabber.moc"
