// Screen capture mode with a fake display.

#include "support/program_folder.h"

#include "capture/share_target.h"
#include "image/jpeg_image.h"
#include "net/server/http_server.h"
#include "os/guard.h"
#include "publish/publisher.h"
#include "toolkit/error_box.h"
#include "toolkit/image_view.h"
#include "toolkit/label.h"
#include "toolkit/speed_button.h"
#include "toolkit/timer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// Goes through the program's own TJPEGImage, so the sizes compared in the tests are the ones that
// class reports for the file.
QSize jpegSize(const QString &path)
{
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    return {jpeg.Width(), jpeg.Height()};
}

// A file that cannot be opened reads as an empty array, just like an empty file. A caller that
// looks for a change must therefore check that its first reading was not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The notice for the stored value "screen 2". The rows of storedShareIsWhatTheRunShares derive
// other notices by replacing that value, so it must occur once only in the text.
const QString BAD_SHARE = QStringLiteral(
    "The setting Share=screen 2 names nothing to share (it may be empty, desktop, or monitor: and a monitor's name): "
    "the primary screen is shared.");

} // namespace

// Lets ShareTarget be a column of a data table, since addColumn and QFETCH carry their values by
// meta type. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ShareTarget)

class TestScreenMode final : public QObject {
    Q_OBJECT
private slots:
    // SendScreen=1 alone enters the mode within start(): the checks follow with no wait, so the
    // first capture is written and published and the server is listening by the time start()
    // returns.
    void enteredAtStartUp()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1")});
        TForm1 &form = folder.start();
        QCOMPARE(folder.errors, QStringList());
        QCOMPARE(form.SlideBase, folder.path() + QStringLiteral("/Slide"));
        QCOMPARE(form.SlideExt, QStringLiteral(".jpg"));
        QCOMPARE(form.SlideNumber, 1);
        // Already 2 although only Slide1.jpg has been written, because the captures alternate
        // between two files.
        QCOMPARE(form.HighestSlide, 2);
        // The capture file keeps the size of the display, while the published slide.jpg is brought
        // to 510 by 289 whatever that size is.
        QCOMPARE(jpegSize(folder.path(QStringLiteral("Slide1.jpg"))), folder.grabber->size);
        QCOMPARE(jpegSize(folder.path(QStringLiteral("slide.jpg"))), QSize(510, 289));
        // Each grab of the fake has a colour of its own, counted from 0, so the colour of a
        // picture tells which grab it came from.
        QVERIFY(similar(centreColour(folder.path(QStringLiteral("slide.jpg"))), FakeScreenGrabber::colourOf(0)));
        QVERIFY(!form.Showbtn->isEnabled());
        QVERIFY(form.Image1->isHidden());
        QVERIFY(!form.Screenlbl->isHidden());
        QVERIFY(form.HttpServer1->isListening());
        QVERIFY(form.Timer1->Enabled());
        // With no Refresh line the interval is 3 s, which is also where the 1.0 / 3 frames a
        // second in liveRateFromSettings come from.
        QCOMPARE(form.Timer1->Interval(), 3000u);
        QCOMPARE(folder.grabber->begins, 1);
        QVERIFY(folder.grabber->open);
        // The share ends with the program.
        folder.stop();
        QVERIFY(!folder.grabber->open);
    }

    // Calls the handler directly instead of waiting 3 s for each tick, which also fixes how many
    // ticks have run at each check.
    void ticksAlternateAndRepublish()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1")});
        TForm1 &form = folder.start();
        // Taken away so that the check after the loop can tell whether a tick wrote the page
        // again.
        QFile::remove(folder.path(QStringLiteral("default.htm")));
        const QString expected[] = {QStringLiteral("Slide2.jpg"), QStringLiteral("Slide1.jpg"), QStringLiteral("Slide2.jpg")};
        for (int tick = 0; tick < 3; ++tick) {
            guarded([&] { form.Timer1Timer(form.Timer1); });
            // Entering left the number at 1, so the three ticks give 2, 1, 2. Grab 0 belongs to
            // the entry, hence tick 0 must show colour 1, tick 1 colour 2 and tick 2 colour 3.
            QCOMPARE(form.SlideNumber, tick % 2 == 0 ? 2 : 1);
            const QColor colour = FakeScreenGrabber::colourOf(tick + 1);
            QVERIFY(similar(centreColour(folder.path(expected[tick])), colour));
            QVERIFY(similar(centreColour(folder.path(QStringLiteral("slide.jpg"))), colour));
        }
        // Ticks leave the page alone.
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("default.htm"))));
        QCOMPARE(folder.errors, QStringList());
    }

    // The one test of the alternation that leaves the ticking to Timer1 itself. Entering writes
    // Slide1.jpg, so Slide2.jpg can come only from a tick; it is due after 1 s, and 5 s leave room
    // for a slow machine.
    void realTimerWritesTheSecondCapture()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1"), QStringLiteral("Refresh=1")});
        folder.start();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.path(QStringLiteral("Slide2.jpg"))), 5000);
    }

    // A tick whose error box is open does not hold up the ticks after it: they run inside
    // the box's own loop, as they would on a window timer.
    void ticksGoOnWhileAnErrorBoxIsOpen()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1"), QStringLiteral("Refresh=1")});
        // A folder where Slide2.jpg belongs: every other tick fails to publish.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Slide2.jpg")));
        const QString capture = folder.path(QStringLiteral("Slide1.jpg"));
        QByteArray shownWith;
        QByteArray afterTheBox;
        int boxes = 0;
        TForm1 &form = folder.start();
        // Set after start(), so it handles the errors of the ticks. It has to add to folder.errors
        // itself, because the checks at the end read that list.
        setErrorSink([&](const QString &text) {
            folder.errors << text;
            // Ticks go on failing while the first box is open. Those errors are noted without a
            // box of their own, so that the poll has just one box to close.
            if (boxes++ > 0)
                return;
            // The real box, left open until a later tick has rewritten Slide1.jpg, 5 s at most.
            shownWith = readAll(capture);
            QElapsedTimer open;
            open.start();
            QTimer poll;
            // Runs inside the loop of showErrorBox, which returns only when the box is closed;
            // without this poll the test would hang there. If 5 s pass with no new capture,
            // afterTheBox equals shownWith and the check below fails with its message.
            connect(&poll, &QTimer::timeout, [&] {
                if (readAll(capture) != shownWith || open.elapsed() > 5000) {
                    afterTheBox = readAll(capture);
                    closeLatestErrorBox();
                }
            });
            poll.start(50);
            showErrorBox(text);
        });
        // afterTheBox is filled just before the box is closed, so it marks the end of the whole
        // exchange. The 10 s cover the wait for the failing tick as well as the 5 s the box may
        // stay open.
        QTRY_VERIFY_WITH_TIMEOUT(!afterTheBox.isEmpty(), 10000);
        // An unreadable Slide1.jpg would read as empty here, and any later content would then
        // count as a change.
        QVERIFY(!shownWith.isEmpty());
        QVERIFY2(afterTheBox != shownWith, "no capture was published while the box was open");
        QVERIFY(folder.errors.first().startsWith(QStringLiteral("Cannot open file \"%1/Slide2.jpg\"").arg(folder.path())));
        QVERIFY(form.Timer1->isRunning());
    }

    void zeroRefreshNeverTicks()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1"), QStringLiteral("Refresh=0")});
        TForm1 &form = folder.start();
        // Enabled() and isRunning() differ at an interval of 0: the timer stays switched on but
        // does not tick.
        QVERIFY(form.Timer1->Enabled());
        QVERIFY(!form.Timer1->isRunning());
        // A plain QTimer with interval 0 fires whenever the event loop is idle, so even 50 ms
        // would bring many more grabs than the one made on entering.
        QTest::qWait(50);
        QCOMPARE(folder.grabber->grabs, 1);
    }

    void unwritableCaptureIsNotReported()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1")});
        TForm1 &form = folder.start();
        // A folder where Slide2.jpg belongs: the capture cannot be written, root or not.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Slide2.jpg")));
        guarded([&] { form.Timer1Timer(nullptr); });
        // Only the republishing step has something to say: its source is no file.
        QCOMPARE(folder.errors.size(), 1);
        QVERIFY(folder.errors[0].startsWith(QStringLiteral("Cannot open file \"%1/Slide2.jpg\"").arg(folder.path())));
        // This tick returns to Slide1.jpg, which can be written, so no error is added. It is the
        // third grab, colour 2: the failed tick used up colour 1 and still moved the number on.
        guarded([&] { form.Timer1Timer(nullptr); });
        QCOMPARE(folder.errors.size(), 1);
        QVERIFY(similar(centreColour(folder.path(QStringLiteral("slide.jpg"))), FakeScreenGrabber::colourOf(2)));
    }

    void displayChangesBetweenTicks()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1")});
        TForm1 &form = folder.start();
        // Changed after the share has begun: the next tick must take the size of its own grab, not
        // one remembered from the entry.
        folder.grabber->size = QSize(200, 100);
        guarded([&] { form.Timer1Timer(nullptr); });
        QCOMPARE(jpegSize(folder.path(QStringLiteral("Slide2.jpg"))), QSize(200, 100));
        QCOMPARE(jpegSize(folder.path(QStringLiteral("slide.jpg"))), QSize(510, 289));
    }

    void refusedShareStopsEntering()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1")});
        folder.grabber->refusal = QStringLiteral("Screen capture was refused");
        TForm1 &form = folder.start();
        QCOMPARE(folder.errors, QStringList{QStringLiteral("Screen capture was refused")});
        // The refusal comes before anything is grabbed, and its text reaches the user unchanged.
        QCOMPARE(folder.grabber->grabs, 0);
        QVERIFY(!form.HttpServer1->isListening());
        QVERIFY(!form.Timer1->Enabled());
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("Slide1.jpg"))));
    }

    void failedEntryGivesTheShareBack()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1")});
        // The capture cannot be written, so republishing it fails and the mode does not run.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Slide1.jpg")));
        TForm1 &form = folder.start();
        QCOMPARE(folder.errors.size(), 1);
        QVERIFY(!form.HttpServer1->isListening());
        // Shows that a share was really begun; without this, the closed state checked next would
        // also hold for an entry that never got that far.
        QCOMPARE(folder.grabber->begins, 1);
        QVERIFY(!folder.grabber->open);
    }

    // Each row pairs a settings line with the target handed to the grabber and the notices shown.
    // A null line stands for no Share line at all, which differs from the row with an empty value.
    void storedShareIsWhatTheRunShares_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<ShareTarget>("target");
        QTest::addColumn<QStringList>("notices");

        QTest::newRow("no Share: the primary screen") << QString() << ShareTarget::primaryScreen() << QStringList();
        QTest::newRow("empty: the primary screen") << QStringLiteral("Share=") << ShareTarget::primaryScreen() << QStringList();
        QTest::newRow("desktop") << QStringLiteral("Share=desktop") << ShareTarget::desktop() << QStringList();
        QTest::newRow("desktop in capitals") << QStringLiteral("Share=DESKTOP") << ShareTarget::desktop() << QStringList();
        QTest::newRow("monitor by its name")
            << QStringLiteral("Share=monitor:HDMI-1") << ShareTarget::ofMonitor(QStringLiteral("HDMI-1")) << QStringList();
        // The keyword is matched without regard to case, and blanks on both sides of the name are
        // dropped: "Monitor: DP-2 " gives "DP-2".
        QTest::newRow("monitor with blanks around its name")
            << QStringLiteral("Share=Monitor: DP-2 ") << ShareTarget::ofMonitor(QStringLiteral("DP-2")) << QStringList();
        QTest::newRow("words that name nothing: the primary screen, told once")
            << QStringLiteral("Share=screen 2") << ShareTarget::primaryScreen() << QStringList{BAD_SHARE};
        QTest::newRow("monitor without a name: likewise")
            << QStringLiteral("Share=monitor:") << ShareTarget::primaryScreen()
            << QStringList{QString(BAD_SHARE).replace(QStringLiteral("screen 2"), QStringLiteral("monitor:"))};
    }
    void storedShareIsWhatTheRunShares()
    {
        QFETCH(QString, line);
        QFETCH(ShareTarget, target);
        QFETCH(QStringList, notices);
        ProgramFolder folder;
        // One tick in 4 s makes 1 / 4 = 0.25 frames a second, the rate expected of the run below.
        QStringList lines{QStringLiteral("SendScreen=1"), QStringLiteral("Refresh=4")};
        if (!line.isEmpty())
            lines << line;
        folder.writeSettings(lines);
        folder.start();
        QCOMPARE(folder.grabber->runs.size(), 1);
        QCOMPARE(folder.grabber->runs[0].target, target);
        // The stream is asked for no more frames than the ticks use.
        QCOMPARE(folder.grabber->runs[0].framesPerSecond, 0.25);
        // The notice may come only after start() has returned, hence the retry. The further 20 ms
        // and the second comparison catch one that is told twice, or one that comes late where
        // none is expected.
        QTRY_COMPARE(folder.errors, notices);
        QTest::qWait(20);
        QCOMPARE(folder.errors, notices);
    }

    void noticeOfTheGrabberIsShownAfterTheStep()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1"), QStringLiteral("Share=monitor:HDMI-1")});
        TForm1 &form = folder.start();
        // Holds the number of grabs, not of ticks, at the moment the notice is shown; -1 means it
        // has not been shown.
        int ticksWhenShown = -1;
        setErrorSink([&](const QString &text) {
            folder.errors << text;
            ticksWhenShown = folder.grabber->grabs;
        });
        const int grabs = folder.grabber->grabs;
        folder.grabber->runs[0].notice(QStringLiteral("The monitor \"HDMI-1\" is not connected"));
        // Nothing may appear straight from the callback, since the grabber can report in the
        // middle of a capture.
        QCOMPARE(folder.errors, QStringList());
        guarded([&] { form.Timer1Timer(nullptr); });
        QTRY_COMPARE(folder.errors, QStringList{QStringLiteral("The monitor \"HDMI-1\" is not connected")});
        // One grab was made on entering, so the tick makes the second: a notice shown with the
        // count at 2 came after the capture, not before it.
        QCOMPARE(ticksWhenShown, grabs + 1);
    }

    void closedWindowEndsTheShareAndKeepsTheLastPicture()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1"), QStringLiteral("Refresh=1")});
        TForm1 &form = folder.start();
        // Kept as bytes, so that the check after the tick shows the old picture itself is still
        // there and not a new one of similar colour.
        const QByteArray published = readAll(folder.path(QStringLiteral("slide.jpg")));
        const QString closed = QStringLiteral("The shared window \"Slides\" was closed: sharing has ended.");
        folder.grabber->shareEnds = closed;
        guarded([&] { form.Timer1Timer(nullptr); });
        QCOMPARE(folder.errors, QStringList{closed});
        QVERIFY(!form.Timer1->Enabled());
        QVERIFY(!folder.grabber->open);
        QCOMPARE(readAll(folder.path(QStringLiteral("slide.jpg"))), published);
        // Ending the share stops the ticks but not the server, so viewers can still fetch the last
        // picture.
        QVERIFY(form.HttpServer1->isListening());
        // No tick comes after it to say it again.
        QTest::qWait(1500);
        QCOMPARE(folder.errors.size(), 1);
    }

    void uncapturableDisplayStopsEntering()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1")});
        // Here the grab itself fails, unlike the refusal above, and the entry must still leave no
        // capture file, timer or server behind.
        folder.grabber->fail = true;
        TForm1 &form = folder.start();
        QCOMPARE(folder.errors, QStringList{QStringLiteral("The display cannot be captured on this desktop (test)")});
        QVERIFY(!form.HttpServer1->isListening());
        QVERIFY(!form.Timer1->Enabled());
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("Slide1.jpg"))));
    }

    // The frame rate asked of the grabber is LiveRate when that is above 0, and one frame per
    // refresh otherwise. Text that is no number and values below 0 count as 0, and 1000 is cut to
    // 30.
    void liveRateFromSettings_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("framesPerSecond");

        QTest::newRow("absent: off, the refresh alone") << QString() << 0 << 1.0 / 3;
        QTest::newRow("5 a second") << QStringLiteral("LiveRate=5") << 5 << 5.0;
        QTest::newRow("no number: off") << QStringLiteral("LiveRate=fast") << 0 << 1.0 / 3;
        QTest::newRow("below 0: off") << QStringLiteral("LiveRate=-2") << 0 << 1.0 / 3;
        QTest::newRow("beyond the most: the most") << QStringLiteral("LiveRate=1000") << 30 << 30.0;
    }
    void liveRateFromSettings()
    {
        QFETCH(QString, line);
        QFETCH(int, rate);
        QFETCH(double, framesPerSecond);
        ProgramFolder folder;
        QStringList lines{QStringLiteral("SendScreen=1")};
        if (!line.isEmpty())
            lines << line;
        folder.writeSettings(lines);
        const QByteArray stored = folder.settingsBytes();
        TForm1 &form = folder.start();
        QCOMPARE(form.LiveRate, rate);
        const CaptureRun &run = folder.grabber->runs.last();
        // The grabber is given a callback for changes only when the live rate is on; an empty one
        // leaves the refresh as the sole cause of captures.
        QCOMPARE(bool(run.changed), rate > 0);
        QVERIFY(qFuzzyCompare(run.framesPerSecond, framesPerSecond));
        folder.stop();
        // Read, never written back by the window.
        QVERIFY(!folder.settingsBytes().contains("LiveRate") || stored.contains("LiveRate"));
    }

    // Changes reported by the display are captured and published at once, at most LiveRate a
    // second, the last one always; the refresh starts again after each.
    void changesArePublishedAtTheRate()
    {
        ProgramFolder folder;
        // LiveRate=10 allows one capture in 100 ms, and Refresh=60 keeps ordinary ticks out of the
        // count.
        folder.writeSettings({QStringLiteral("SendScreen=1"), QStringLiteral("LiveRate=10"), QStringLiteral("Refresh=60")});
        TForm1 &form = folder.start();
        Publisher &publisher = form.publisher();
        QCOMPARE(folder.grabber->grabs, 1);
        const CaptureRun run = folder.grabber->runs.last();
        // Twenty reports in one burst: the first is captured at once as grab 2, and the other
        // nineteen are merged into a single later capture.
        for (int i = 0; i < 20; ++i)
            run.changed();
        QCOMPARE(folder.grabber->grabs, 2);
        QCOMPARE(form.SlideNumber, 2);
        QTRY_COMPARE_WITH_TIMEOUT(folder.grabber->grabs, 3, 5000);
        // Three times the spacing of 100 ms, so a second late capture from the same burst would
        // show up here.
        QTest::qWait(300);
        QCOMPARE(folder.grabber->grabs, 3);
        // One generation for each publishing: the entry, the first change and the late one.
        QCOMPARE(publisher.generation(), 3);
        // What viewers get is the last grab, made from its pixels, and so is its capture file.
        const QColor last = FakeScreenGrabber::colourOf(2);
        QVERIFY(similar(centreColour(folder.path(QStringLiteral("slide.jpg"))), last));
        QVERIFY(similar(centreColour(folder.path(QStringLiteral("Slide1.jpg"))), last));
        QCOMPARE(jpegSize(folder.path(QStringLiteral("slide.jpg"))), QSize(510, 289));
        // The numbers went 1, 2, 1, so the last of the three grabs, colour 2, lies in Slide1.jpg.
        QCOMPARE(publisher.fullSource(), folder.path(QStringLiteral("Slide1.jpg")));
        QVERIFY(form.Timer1->isRunning());
        QCOMPARE(folder.errors, QStringList());
    }

    // While the options dialog is open (the refresh stopped) or after screen mode ends, a
    // change captures nothing.
    void changesCaptureNothingWhileStopped()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1"), QStringLiteral("LiveRate=30")});
        TForm1 &form = folder.start();
        const CaptureRun run = folder.grabber->runs.last();
        // Does what the open dialog does to the timer. The default refresh of 3 s is far longer
        // than the waits here, so an ordinary tick cannot add a grab.
        form.Timer1->setEnabled(false);
        run.changed();
        // At 30 a second captures are some 33 ms apart, so 100 ms would reveal one that was only
        // put off.
        QTest::qWait(100);
        QCOMPARE(folder.grabber->grabs, 1);
        form.Timer1->setEnabled(true);
        run.changed();
        QCOMPARE(folder.grabber->grabs, 2);
        // Timer1 is left switched on here, so that the ended mode must hold back the change. The
        // wait before the change lets the spacing after the last capture run out; the one after it
        // catches a delayed capture.
        form.ScreenMode = false;
        QTest::qWait(100);
        run.changed();
        QTest::qWait(100);
        QCOMPARE(folder.grabber->grabs, 2);
    }
};

// The moc output has to be included after this class, because a class with Q_OBJECT is defined in
// the source file itself and not in a header.
QTEST_MAIN(TestScreenMode)
#include "tst_screen_mode.moc"
