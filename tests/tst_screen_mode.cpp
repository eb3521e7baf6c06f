// Screen capture mode with a fake display.

#include "support/program_folder.h"

#include "image/jpeg_image.h"
#include "net/server/http_server.h"
#include "os/guard.h"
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

QSize jpegSize(const QString &path)
{
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    return {jpeg.Width(), jpeg.Height()};
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestScreenMode final : public QObject {
    Q_OBJECT
private slots:
    void enteredAtStartUp()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1")});
        TForm1 &form = folder.start();
        QCOMPARE(folder.errors, QStringList());
        QCOMPARE(form.SlideBase, folder.path() + QStringLiteral("/Slide"));
        QCOMPARE(form.SlideExt, QStringLiteral(".jpg"));
        QCOMPARE(form.SlideNumber, 1);
        QCOMPARE(form.HighestSlide, 2);
        QCOMPARE(jpegSize(folder.path(QStringLiteral("Slide1.jpg"))), folder.grabber->size);
        QCOMPARE(jpegSize(folder.path(QStringLiteral("slide.jpg"))), QSize(510, 289));
        QVERIFY(similar(centreColour(folder.path(QStringLiteral("slide.jpg"))), FakeScreenGrabber::colourOf(0)));
        QVERIFY(!form.Showbtn->isEnabled());
        QVERIFY(form.Image1->isHidden());
        QVERIFY(!form.Screenlbl->isHidden());
        QVERIFY(form.HttpServer1->isListening());
        QVERIFY(form.Timer1->Enabled());
        QCOMPARE(form.Timer1->Interval(), 3000u);
        QCOMPARE(folder.grabber->begins, 1);
        QVERIFY(folder.grabber->open);
        // The share ends with the program.
        folder.stop();
        QVERIFY(!folder.grabber->open);
    }

    void ticksAlternateAndRepublish()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1")});
        TForm1 &form = folder.start();
        QFile::remove(folder.path(QStringLiteral("default.htm")));
        const QString expected[] = {QStringLiteral("Slide2.jpg"), QStringLiteral("Slide1.jpg"), QStringLiteral("Slide2.jpg")};
        for (int tick = 0; tick < 3; ++tick) {
            guarded([&] { form.Timer1Timer(form.Timer1); });
            QCOMPARE(form.SlideNumber, tick % 2 == 0 ? 2 : 1);
            const QColor colour = FakeScreenGrabber::colourOf(tick + 1);
            QVERIFY(similar(centreColour(folder.path(expected[tick])), colour));
            QVERIFY(similar(centreColour(folder.path(QStringLiteral("slide.jpg"))), colour));
        }
        // Ticks leave the page alone.
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("default.htm"))));
        QCOMPARE(folder.errors, QStringList());
    }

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
        setErrorSink([&](const QString &text) {
            folder.errors << text;
            if (boxes++ > 0)
                return;
            // The real box, left open until a later tick has rewritten Slide1.jpg, 5 s at most.
            shownWith = readAll(capture);
            QElapsedTimer open;
            open.start();
            QTimer poll;
            connect(&poll, &QTimer::timeout, [&] {
                if (readAll(capture) != shownWith || open.elapsed() > 5000) {
                    afterTheBox = readAll(capture);
                    closeLatestErrorBox();
                }
            });
            poll.start(50);
            showErrorBox(text);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!afterTheBox.isEmpty(), 10000);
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
        QVERIFY(form.Timer1->Enabled());
        QVERIFY(!form.Timer1->isRunning());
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
        guarded([&] { form.Timer1Timer(nullptr); });
        QCOMPARE(folder.errors.size(), 1);
        QVERIFY(similar(centreColour(folder.path(QStringLiteral("slide.jpg"))), FakeScreenGrabber::colourOf(2)));
    }

    void displayChangesBetweenTicks()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1")});
        TForm1 &form = folder.start();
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
        QCOMPARE(folder.grabber->begins, 1);
        QVERIFY(!folder.grabber->open);
    }

    void uncapturableDisplayStopsEntering()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1")});
        folder.grabber->fail = true;
        TForm1 &form = folder.start();
        QCOMPARE(folder.errors, QStringList{QStringLiteral("The display cannot be captured on this desktop (test)")});
        QVERIFY(!form.HttpServer1->isListening());
        QVERIFY(!form.Timer1->Enabled());
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("Slide1.jpg"))));
    }
};

QTEST_MAIN(TestScreenMode)
#include "tst_screen_mode.moc"
