// Capture on X11 against an Xvfb of the test's own and plain windows of one colour: each
// target gives its area alone, a window is followed and ends the share when it closes, what
// changes is reported only for the area shared, and the windows are listed as a presenter
// would pick them.

#include "capture/x11_display.h"
#include "capture/x11_screen_grabber.h"
#include "support/x11_fixtures.h"

#include <QCoreApplication>
#include <QtTest>

#include <memory>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// The quoted title must match the one passed to ShareTarget::ofWindow in closedWindowEndsTheShare,
// since the whole message is compared.
const QString CLOSED = QStringLiteral("The shared window \"Slides\" was closed: sharing has ended.");

// Every pixel of the picture in this colour (a flat picture, so every pixel counts).
bool allOf(const QImage &picture, QColor colour)
{
    // A null image has height 0, so the loops below would visit nothing and return true; a failed
    // grab must not pass as a flat picture.
    if (picture.isNull())
        return false;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != colour.rgb())
                return false;
        }
    }
    return true;
}

// Leaves the notice and changed callbacks unset, for tests that only look at pictures or at the
// end of the share.
CaptureRun runOf(const ShareTarget &target)
{
    CaptureRun run;
    run.target = target;
    return run;
}

// What happens on screen between the first grab and the count of reports in
// changesAreReportedForTheSharedAreaOnly; each value is one arm of its switch.
enum class Change { None, SharedRedrawn, OtherRedrawn, SharedMoved, Covered };

} // namespace

// QTest::addColumn and QFETCH carry their values through the meta-type system, so both enums have
// to be declared to it, and at global scope: the macro does not work inside a namespace.
Q_DECLARE_METATYPE(ShareTarget::Kind)
Q_DECLARE_METATYPE(Change)

class TestX11Capture final : public QObject {
    Q_OBJECT

    std::unique_ptr<Xvfb> m_server;
    // Declared after m_server so that it is destroyed first: the client disconnects while its
    // server still exists.
    std::unique_ptr<XClient> m_client;
    // Windows made by the current test or data row, destroyed by cleanup().
    QList<uint32_t> m_windows;

    // Make test windows through this method rather than on m_client directly, or cleanup() will
    // not know of them and they stay on the server for the tests that follow.
    uint32_t window(const QRect &place, QColor colour, const QString &title = QStringLiteral("Slides"), int64_t pid = 0)
    {
        const uint32_t made = m_client->window(place, colour, title, pid);
        m_windows << made;
        return made;
    }

    // Each call builds a new grabber on the test's own server, so no capture state passes from one
    // test to the next.
    std::unique_ptr<ICaptureBackend> grabber() { return makeX11ScreenGrabber(m_server->name()); }

private slots:
    // Server and client are started once and shared by the tests. A QSKIP here skips every test in
    // the class, so a machine without Xvfb reports a skip and not a failure.
    void initTestCase()
    {
        m_server = std::make_unique<Xvfb>();
        if (!m_server->isRunning())
            QSKIP("Xvfb cannot start here");
        m_client = std::make_unique<XClient>(m_server->name());
        QVERIFY(m_client->isConnected());
    }

    // QtTest runs this after every test function and every data row, failed ones included. A
    // window left behind could cover the next test's window or turn up in its window list.
    void cleanup()
    {
        for (uint32_t made : std::as_const(m_windows))
            m_client->destroy(made);
        m_windows.clear();
    }

    void sharesItsTargetAlone_data()
    {
        QTest::addColumn<ShareTarget::Kind>("kind");
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("notices");

        using Kind = ShareTarget::Kind;
        const QSize screen(640, 480);
        QTest::newRow("primary screen") << Kind::PrimaryScreen << QString() << screen << QStringList();
        QTest::newRow("whole desktop") << Kind::Desktop << QString() << screen << QStringList();
        QTest::newRow("monitor by its name") << Kind::Monitor << QStringLiteral("screen") << screen << QStringList();
        QTest::newRow("window alone") << Kind::Window << QString() << QSize(200, 100) << QStringList();
        // An unknown monitor name does not fail the capture: it falls back to the full 640x480
        // screen and gives one notice.
        QTest::newRow("monitor that is gone: the whole screen, told once")
            << Kind::Monitor << QStringLiteral("HDMI-9") << screen
            << QStringList{QStringLiteral("The monitor \"HDMI-9\" is not connected: the whole screen is shared instead.")};
    }
    void sharesItsTargetAlone()
    {
        QFETCH(ShareTarget::Kind, kind);
        QFETCH(QString, monitor);
        QFETCH(QSize, size);
        QFETCH(QStringList, notices);
        const uint32_t slides = window({50, 60, 200, 100}, Qt::red);
        CaptureRun run;
        run.target = {kind, monitor, slides, QStringLiteral("Slides")};
        QStringList told;
        run.notice = [&](const QString &text) { told << text; };
        auto capture = grabber();
        capture->beginCapture(run);
        // Grabbing twice shows that the notice is not repeated with each picture: told must still
        // hold one entry after the second grab.
        for (int grab = 0; grab < 2; ++grab) {
            const QImage picture = capture->grab();
            QCOMPARE(picture.size(), size);
            QCOMPARE(picture.format(), QImage::Format_RGB32);
            // A shared window must fill the picture with its red. In a picture of the whole screen
            // only the window's centre is checked: 50 + 200/2 = 150 and 60 + 100/2 = 110.
            if (kind == ShareTarget::Kind::Window)
                QVERIFY(allOf(picture, Qt::red));
            else
                QCOMPARE(picture.pixelColor(150, 110), QColor(Qt::red));
        }
        QCOMPARE(told, notices);
    }

    void windowIsFollowedAndShowsWhatIsOnScreen()
    {
        const uint32_t slides = window({0, 0, 100, 80}, Qt::blue);
        auto capture = grabber();
        capture->beginCapture(runOf(ShareTarget::ofWindow(slides, QStringLiteral("Slides"))));
        QVERIFY(allOf(capture->grab(), Qt::blue));

        m_client->move(slides, {400, 300});
        QImage picture = capture->grab();
        QCOMPARE(picture.size(), QSize(100, 80));
        QVERIFY(allOf(picture, Qt::blue));

        // Half over the edge: the half on the screen.
        m_client->move(slides, {590, 440});
        // The screen is 640x480, so 640 - 590 = 50 columns and 480 - 440 = 40 rows of the window
        // remain visible, and the picture shrinks to them.
        picture = capture->grab();
        QCOMPARE(picture.size(), QSize(50, 40));
        QVERIFY(allOf(picture, Qt::blue));

        // Another window over it is what the audience would see there.
        window({600, 450, 20, 20}, Qt::green, QStringLiteral("Notes"));
        // The picture starts at screen position (590, 440), so the green window at (600, 450)
        // begins at (10, 10) in it: (15, 15) is covered and (5, 5) is not.
        picture = capture->grab();
        QCOMPARE(picture.pixelColor(15, 15), QColor(Qt::green));
        QCOMPARE(picture.pixelColor(5, 5), QColor(Qt::blue));

        // Hidden, it leaves its last picture in place.
        m_client->unmap(slides);
        // The picture compared with is the one from before the unmap, green square included. A
        // hidden window is not a closed one, so grab() must not throw here.
        QCOMPARE(capture->grab(), picture);
    }

    void closedWindowEndsTheShare()
    {
        const uint32_t slides = window({10, 10, 60, 40}, Qt::white);
        const ShareTarget target = ShareTarget::ofWindow(slides, QStringLiteral("Slides"));
        auto capture = grabber();
        capture->beginCapture(runOf(target));
        QVERIFY(allOf(capture->grab(), Qt::white));
        m_client->destroy(slides);
        // The window is already gone, so its id is taken off the list to keep cleanup() from
        // destroying it a second time.
        m_windows.removeAll(slides);
        QVERIFY_THROWS_EXCEPTION(ShareEnded, capture->grab());
        try {
            capture->grab();
        } catch (const ShareEnded &ended) {
            QCOMPARE(ended.text(), CLOSED);
        }
        // Starting anew on a closed window must fail at once in beginCapture, before any grab.
        QVERIFY_THROWS_EXCEPTION(ShareEnded, capture->beginCapture(runOf(target)));
    }

    void changesAreReportedForTheSharedAreaOnly_data()
    {
        QTest::addColumn<ShareTarget::Kind>("kind");
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("reported");

        using Kind = ShareTarget::Kind;
        QTest::newRow("still screen") << Kind::Window << Change::None << false;
        QTest::newRow("shared window redrawn") << Kind::Window << Change::SharedRedrawn << true;
        QTest::newRow("another window redrawn") << Kind::Window << Change::OtherRedrawn << false;
        QTest::newRow("shared window moved") << Kind::Window << Change::SharedMoved << true;
        QTest::newRow("a window opened over the shared one") << Kind::Window << Change::Covered << true;
        QTest::newRow("whole desktop, still") << Kind::Desktop << Change::None << false;
        QTest::newRow("whole desktop, any window redrawn") << Kind::Desktop << Change::OtherRedrawn << true;
    }
    void changesAreReportedForTheSharedAreaOnly()
    {
        QFETCH(ShareTarget::Kind, kind);
        QFETCH(Change, change);
        QFETCH(bool, reported);
        // The two windows do not overlap, neither here nor after the move to (200, 150), so
        // redrawing the other one never touches the shared area.
        const uint32_t shared = window({40, 40, 120, 90}, Qt::red);
        const uint32_t other = window({400, 300, 100, 80}, Qt::green, QStringLiteral("Other"));
        int reports = 0;
        CaptureRun run;
        run.target = kind == ShareTarget::Kind::Window ? ShareTarget::ofWindow(shared, QStringLiteral("Slides"))
                                                       : ShareTarget::desktop();
        run.changed = [&] { ++reports; };
        auto capture = grabber();
        capture->beginCapture(run);
        capture->grab();
        QTest::qWait(100);
        // Opening the windows and starting the capture may cause reports of their own. The grab
        // and the 100 ms wait let these arrive, and the count restarts from zero so that only the
        // change below is measured.
        reports = 0;

        switch (change) {
        case Change::None: break;
        case Change::SharedRedrawn: m_client->recolour(shared, Qt::blue); break;
        case Change::OtherRedrawn: m_client->recolour(other, Qt::blue); break;
        case Change::SharedMoved: m_client->move(shared, {200, 150}); break;
        // This window spans 100 to 129 across and 80 to 109 down, wholly inside the shared one,
        // which spans 40 to 159 and 40 to 129.
        case Change::Covered: window({100, 80, 30, 30}, Qt::white, QStringLiteral("Over")); break;
        }
        // An expected report ends the wait as soon as it comes, with 5 seconds as the limit. That
        // no report comes can only be shown by letting a fixed time pass.
        if (reported) {
            QTRY_VERIFY_WITH_TIMEOUT(reports > 0, 5000);
        } else {
            QTest::qWait(400);
            QCOMPARE(reports, 0);
        }
    }

    // Of the five windows, three must be left out: the unmapped one, the one without a title and
    // the one carrying this process's own id.
    void listsTheWindowsAPresenterWouldPick()
    {
        window({10, 10, 50, 50}, Qt::red, QStringLiteral("Alpha"));
        const uint32_t hidden = window({70, 10, 50, 50}, Qt::red, QStringLiteral("Hidden"));
        m_client->unmap(hidden);
        window({130, 10, 50, 50}, Qt::red, QString());
        window({190, 10, 50, 50}, Qt::red, QStringLiteral("Vantelo itself"), QCoreApplication::applicationPid());
        window({250, 10, 80, 60}, Qt::red, QStringLiteral("Beta \u00E9t\u00E9"));

        const QList<WindowChoice> windows = grabber()->windows();
        QStringList titles;
        for (const WindowChoice &choice : windows)
            titles << choice.title;
        // Front first: the window opened last is on top.
        QCOMPARE(titles, (QStringList{QStringLiteral("Beta \u00E9t\u00E9"), QStringLiteral("Alpha")}));
        // Beta alone is 80x60 while the others are 50x50, so this also shows that size and title
        // belong to the same window.
        QCOMPARE(windows.constFirst().size, QSize(80, 60));
    }

    void thumbnailsFitTheirBounds_data()
    {
        QTest::addColumn<ShareTarget::Kind>("kind");
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<QSize>("size");

        using Kind = ShareTarget::Kind;
        // The picture keeps its proportions inside 96x54. For 640x480 the height decides: 54/480 =
        // 0.1125, giving 72x54. For the 200x100 window the width decides: 96/200 = 0.48, giving
        // 96x48.
        QTest::newRow("whole desktop") << Kind::Desktop << QString() << QSize(72, 54);
        QTest::newRow("monitor") << Kind::Monitor << QStringLiteral("screen") << QSize(72, 54);
        QTest::newRow("window") << Kind::Window << QString() << QSize(96, 48);
        // Unlike a capture, a thumbnail does not fall back to the whole screen: the result is an
        // empty image.
        QTest::newRow("monitor that is gone") << Kind::Monitor << QStringLiteral("HDMI-9") << QSize(0, 0);
    }
    void thumbnailsFitTheirBounds()
    {
        QFETCH(ShareTarget::Kind, kind);
        QFETCH(QString, monitor);
        QFETCH(QSize, size);
        const uint32_t slides = window({0, 0, 200, 100}, Qt::red);
        const QImage thumbnail = grabber()->thumbnail({kind, monitor, slides, {}}, {96, 54});
        QCOMPARE(thumbnail.size(), size);
    }

    void readsEveryPixelLayout_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("24 bits a pixel, the usual one") << 24;
        QTest::newRow("16 bits a pixel, 5-6-5") << 16;
    }
    void readsEveryPixelLayout()
    {
        QFETCH(int, depth);
        // Depth is set when a server starts, so each row runs its own and leaves m_server alone.
        // The client is declared after it and so goes first.
        Xvfb server({320, 200}, depth);
        QVERIFY(server.isRunning());
        XClient client(server.name());
        // Each channel is either 0 or full, values that 5 or 6 bits can hold exactly, so the
        // 16-bit row can expect the same colours as the 24-bit one.
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::white};
        for (int i = 0; i < 4; ++i)
            client.window({i * 80, 0, 80, 200}, colours[i]);
        // Grabs without beginCapture: the default target must give the whole 320x200 screen.
        const QImage picture = makeX11ScreenGrabber(server.name())->grab();
        QCOMPARE(picture.size(), QSize(320, 200));
        // Samples the middle of each 80-pixel stripe, at x = 40, 120, 200 and 280, so a swapped
        // channel or a shifted row shows up as a wrong colour.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(picture.pixelColor(i * 80 + 40, 100), colours[i]);
    }
};

QTEST_MAIN(TestX11Capture)
#include "tst_x11_capture.moc"
