// Start-up, resize and shut-down of the main window over a temporary program folder.

#include "support/program_folder.h"
#include "support/widget_support.h"

#include "net/server/http_server.h"
#include "toolkit/image_view.h"
#include "toolkit/label.h"
#include "toolkit/speed_button.h"
#include "toolkit/timer.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// A file that cannot be opened reads as empty, so a missing page fails the comparison that
// follows.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY leaves only this helper: a failure here is recorded, but the calling test goes on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

// Each test starts the form over a fresh ProgramFolder, so no settings or pages carry over. The
// form is used through the reference from start() and not touched after stop().
class TestMainWindow final : public QObject {
    Q_OBJECT
private slots:
    void firstStartUsesDefaults()
    {
        ProgramFolder folder;
        folder.writeSettings({}, false);
        TForm1 &form = folder.start();
        QCOMPARE(folder.errors, QStringList());
        QCOMPARE(form.windowTitle(), QStringLiteral("Vantelo at ") + form.LocalAddress + QStringLiteral(":8080 |  203.0.113.7"));
        // The default window is 526 by 364 outside; the frame takes 16 and 39, which leaves 510 by
        // 325. The picture is 36 lower than that, 289.
        QCOMPARE(form.ClientWidth(), 510);
        QCOMPARE(form.ClientHeight(), 325);
        QCOMPARE(form.Image1->height(), 289);
        QCOMPARE(form.ViewWidth, 510);
        QCOMPARE(form.ViewHeight, 289);
        QCOMPARE(form.CaptureQuality, 30);
        QCOMPARE(form.ScreenMode, false);
        QCOMPARE(form.HttpServer1->Port, QStringLiteral("8080"));
        QCOMPARE(form.Timer1->Interval(), 3000u);
        QVERIFY(!form.Timer1->Enabled());
        QCOMPARE(form.Files.InitialDir, QStringLiteral("/"));
        QCOMPARE(form.Files.Title, QStringLiteral("Select 1st Slide"));
        QCOMPARE(form.Usrcnt->text(), QStringLiteral("00"));
        QVERIFY(!form.HttpServer1->isListening());
        QVERIFY(form.PriorBtn->isHidden() && form.NextBtn->isHidden());
        QVERIFY(form.Screenlbl->isHidden());
        QCOMPARE(form.ProgramDir, folder.path() + u'/');
        // The page is written at the first resize after the folder is known.
        QCOMPARE(readAll(folder.path(QStringLiteral("default.htm"))).size(), 331);
    }

    void firstStartLeavesPlacementToTheWindowSystem()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        // Qt sets WA_Moved once a window is given a position; while it is unset, the window system
        // chooses the place.
        QVERIFY(!form.testAttribute(Qt::WA_Moved));
    }

    // An unshown window already sits at 0, 0; a place stored there is still a place.
    void storedPlaceIsApplied_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("left");
        QTest::newRow("corner") << 0 << 0;
        QTest::newRow("elsewhere") << 40 << 30;
    }
    void storedPlaceIsApplied()
    {
        QFETCH(int, top);
        QFETCH(int, left);
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("Top=%1").arg(top), QStringLiteral("Left=%1").arg(left)});
        TForm1 &form = folder.start();
        // In the corner row the coordinates are those of an unplaced window too, so only this
        // attribute shows that the place was applied.
        QVERIFY(form.testAttribute(Qt::WA_Moved));
        QCOMPARE(form.Top(), top);
        QCOMPARE(form.Left(), left);
    }

    // The count grows to the left, keeping its distance to the right edge, and the caption
    // before it makes way.
    void viewerCountIsNeverCut_data()
    {
        QTest::addColumn<int>("viewers");
        QTest::addColumn<int>("outerWidth");
        QTest::newRow("none") << 0 << 526;
        QTest::newRow("seven") << 7 << 526;
        QTest::newRow("1234") << 1234 << 526;
        QTest::newRow("1234, wider window") << 1234 << 800;
    }
    void viewerCountIsNeverCut()
    {
        QFETCH(int, viewers);
        QFETCH(int, outerWidth);
        ProgramFolder folder;
        TForm1 &form = folder.start();
        // One more connects than the row says and one leaves below, so both ways of updating the
        // count are used. For 0 the text ends as "0", not as the "00" of the start.
        for (int i = 0; i <= viewers; ++i)
            form.HttpServer1ClientConnect(form.HttpServer1, nullptr, 0);
        form.HttpServer1ClientDisconnect(form.HttpServer1, nullptr, 0);
        form.setOuterWidth(outerWidth);
        const QString text = QString::number(viewers);
        QCOMPARE(form.Usrcnt->text(), text);
        QCOMPARE(form.Usrcnt->x() + form.Usrcnt->width(), form.ClientWidth() - 3);
        QVERIFY(form.Usrcnt->width() >= std::max(15, form.Usrcnt->fontMetrics().horizontalAdvance(text)));
        QVERIFY(showsWholeText(*form.Usrcnt));
        // At least 7 pixels stay free between the caption and the number, and the next check sees
        // that the caption is not cut to make that room.
        QVERIFY(form.Label1->x() + form.Label1->width() <= form.Usrcnt->x() - 7);
        QVERIFY(form.Label1->width() >= form.Label1->fontMetrics().horizontalAdvance(form.Label1->text()));
    }

    // A wider face standing in for the designed one must not cut "Screen Mode" at both ends.
    void screenLabelFitsAWiderFont()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        QFont wide(QStringLiteral("DejaVu Sans"));
        wide.setPixelSize(34);
        wide.setBold(true);
        form.Screenlbl->setFont(wide);
        // The resize comes after the font, so the label is laid out with the wide face. 600 is the
        // outer width, and the label is centred in that, not in the client width.
        form.setOuterWidth(600);
        const int needed = form.Screenlbl->fontMetrics().horizontalAdvance(form.Screenlbl->text());
        // Guards the test itself: 177 is the label's designed width, and a face that needs no more
        // than that would prove nothing.
        QVERIFY2(needed > 177, "the stand-in is not wider than the design");
        QVERIFY(form.Screenlbl->width() >= needed);
        QVERIFY(form.Screenlbl->height() >= form.Screenlbl->fontMetrics().height());
        QVERIFY(showsWholeText(*form.Screenlbl));
        QCOMPARE(form.Screenlbl->x(), (600 - form.Screenlbl->width()) / 2);
        QCOMPARE(form.Screenlbl->y(), 72);
    }

    void wildGeometryIsKeptInBounds_data()
    {
        QTest::addColumn<QStringList>("lines");
        // The largest and smallest 32-bit values: arithmetic on them, such as adding a width,
        // would overflow unless they are limited first.
        QTest::newRow("top at the int limit") << QStringList{QStringLiteral("Top=2147483647"), QStringLiteral("Left=-2147483648")};
        QTest::newRow("huge size") << QStringList{QStringLiteral("Height=99999999"), QStringLiteral("Width=99999999")};
        QTest::newRow("negative size") << QStringList{QStringLiteral("Height=-5"), QStringLiteral("Width=-5")};
        QTest::newRow("huge size in screen mode")
            << QStringList{QStringLiteral("Height=2147483647"), QStringLiteral("Width=2147483647"), QStringLiteral("SendScreen=1")};
    }
    void wildGeometryIsKeptInBounds()
    {
        QFETCH(QStringList, lines);
        ProgramFolder folder;
        folder.writeSettings(lines);
        TForm1 &form = folder.start();
        // Numbers out of range are limited silently, not reported as errors.
        QCOMPARE(folder.errors, QStringList());
        QVERIFY(form.ClientWidth() >= 0 && form.ClientWidth() <= TForm::MaxSize);
        QVERIFY(form.ClientHeight() >= 0 && form.ClientHeight() <= TForm::MaxSize);
        QVERIFY(std::abs(form.Top()) <= TForm::MaxCoordinate && std::abs(form.Left()) <= TForm::MaxCoordinate);
    }

    void minimisingKeepsTheRecordedView()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        const QString page = folder.path(QStringLiteral("default.htm"));
        // The page is removed so that its return shows it was written again, first on minimising
        // and then on restoring.
        QVERIFY(QFile::remove(page));
        form.setWindowState(Qt::WindowMinimized);
        // The size of the minimised window must not be recorded: the view, and the page made from
        // it, keep the size of the normal window.
        QCOMPARE(form.ViewWidth, 510);
        QCOMPARE(form.ViewHeight, 289);
        QVERIFY(readAll(page).contains("width=\"510\" height=\"289\""));
        QVERIFY(QFile::remove(page));
        form.setWindowState(Qt::WindowNoState);
        QVERIFY(QFile::exists(page));
    }

    void storedValuesAreApplied()
    {
        ProgramFolder folder;
        // Height 400 leaves 400 - 75 = 325 for the picture, Width 616 leaves 616 - 16 = 600, and
        // 0x1E is hexadecimal for 30. Refresh is in seconds, so 15 becomes 15000 ms in the timer
        // and in the page.
        folder.writeSettings({QStringLiteral("Height=400"), QStringLiteral("Width=616"), QStringLiteral("Quality=0x1E"),
                              QStringLiteral("Port=8081"), QStringLiteral("Refresh=15"),
                              QStringLiteral("Dir=/srv/talks/")});
        TForm1 &form = folder.start();
        QCOMPARE(folder.errors, QStringList());
        QCOMPARE(form.OuterHeight(), 400);
        QCOMPARE(form.Image1->height(), 325);
        QCOMPARE(form.ViewHeight, 325);
        QCOMPARE(form.ViewWidth, 600);
        QCOMPARE(form.CaptureQuality, 30);
        QCOMPARE(form.HttpServer1->Port, QStringLiteral("8081"));
        QCOMPARE(form.Timer1->Interval(), 15000u);
        QCOMPARE(form.Files.InitialDir, QStringLiteral("/srv/talks/"));
        QVERIFY(readAll(folder.path(QStringLiteral("default.htm"))).contains("setTimeout(\"refresh()\", 15000);"));
    }

    void badRefreshEndsStartUp()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("Refresh=abc"), QStringLiteral("SendScreen=1")});
        TForm1 &form = folder.start();
        QCOMPARE(folder.errors, QStringList{QStringLiteral("'abc' is not a valid integer value")});
        // The bad text itself is kept, while the timer still has an interval of 1000 ms and the
        // title shows no address.
        QCOMPARE(form.Refresh, QStringLiteral("abc"));
        QCOMPARE(form.Timer1->Interval(), 1000u);
        QCOMPARE(form.windowTitle(), QStringLiteral("Vantelo"));
        QCOMPARE(form.Files.Title, QString());
        // No request reached the address service, so start-up ended before that step, although
        // SendScreen is set.
        QCOMPARE(folder.echo.requests().size(), 0);
        QVERIFY(!form.HttpServer1->isListening());
        QVERIFY(!form.Timer1->Enabled());
    }

    void unreachableAddressServiceSkipsTheRest()
    {
        ProgramFolder folder;
        // Nothing listens on the port from closedPort(), so the request for the address fails.
        folder.writeSettings({QStringLiteral("SendScreen=1"),
                              QStringLiteral("DNShost=127.0.0.1:%1").arg(closedPort())});
        TForm1 &form = folder.start();
        QCOMPARE(folder.errors.size(), 1);
        QCOMPARE(form.windowTitle(), QStringLiteral("Vantelo"));
        // The settings were read before the request, so screen mode is already set. The steps that
        // would act on it, such as listening, the timer and the first grab, are not reached.
        QVERIFY(form.ScreenMode);
        QVERIFY(!form.HttpServer1->isListening());
        QVERIFY(!form.Timer1->Enabled());
        QVERIFY(form.Screenlbl->isHidden());
        QVERIFY(form.Showbtn->isEnabled());
        QCOMPARE(folder.grabber->grabs, 0);
    }

    void resizeRecordsTheView_data()
    {
        QTest::addColumn<int>("outerHeight");
        QTest::addColumn<int>("outerWidth");
        QTest::addColumn<int>("labelLeft");
        QTest::newRow("design size") << 364 << 526 << 174;
        QTest::newRow("taller") << 400 << 526 << 174;
        // Centring gives (116 - 177) / 2 = -30, rounded towards zero; the label keeps its width
        // and sticks out on the left. At 526 it is (526 - 177) / 2 = 174.
        QTest::newRow("narrower than the label") << 364 << 116 << -30;
    }
    void resizeRecordsTheView()
    {
        QFETCH(int, outerHeight);
        QFETCH(int, outerWidth);
        QFETCH(int, labelLeft);
        ProgramFolder folder;
        TForm1 &form = folder.start();
        form.setOuterHeight(outerHeight);
        form.setOuterWidth(outerWidth);
        // 75 is the frame's 39 plus the 36 that the picture leaves free inside the window.
        QCOMPARE(form.Image1->height(), outerHeight - 75);
        QCOMPARE(form.ViewHeight, outerHeight - 75);
        QCOMPARE(form.ViewWidth, form.ClientWidth());
        QCOMPARE(form.Screenlbl->x(), labelLeft);
        QCOMPARE(form.Screenlbl->width(), 177);
        const QByteArray page = readAll(folder.path(QStringLiteral("default.htm")));
        QVERIFY(page.contains(QStringLiteral("width=\"%1\" height=\"%2\"").arg(form.ClientWidth()).arg(outerHeight - 75).toLatin1()));
    }

    void shutDownStoresAndCleansUp()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("; kept comment")});
        TForm1 &form = folder.start();
        // Clean-up runs up to the highest slide, 5, so Slide6.htm must survive.
        form.HighestSlide = 5;
        QDir here;
        // Clean-up has to use the program folder's path, not a name relative to the working
        // directory. A frame1.htm may or may not lie there already, so its presence is compared
        // with what it was before.
        const QString elsewhere = QDir::current().filePath(QStringLiteral("frame1.htm"));
        const bool hadOwn = QFile::exists(elsewhere);
        for (const char *name : {"Slide1.htm", "Slide5.htm", "Slide6.htm", "frame1.htm", "frame2.htm", "slide.jpg"})
            touch(folder.path(QString::fromLatin1(name)));
        form.Files.InitialDir = QStringLiteral("/srv/talks/");
        const int top = form.Top();
        folder.stop();
        QCOMPARE(folder.errors, QStringList());
        for (const char *gone : {"Slide1.htm", "Slide5.htm", "default.htm", "frame1.htm", "frame2.htm"})
            QVERIFY2(!QFile::exists(folder.path(QString::fromLatin1(gone))), gone);
        QVERIFY(QFile::exists(folder.path(QStringLiteral("Slide6.htm"))));
        QVERIFY(QFile::exists(folder.path(QStringLiteral("slide.jpg"))));
        QCOMPARE(QFile::exists(elsewhere), hadOwn);
        // Compared byte for byte: the comment is kept, the lines end in CRLF, and 364 by 526 is
        // the outer size, not the client size.
        const QByteArray expected = "[Settings]\r\n; kept comment\r\nDNShost=" + folder.echoHost().toUtf8()
                                    + "\r\nPort=0\r\nTop=" + QByteArray::number(top) + "\r\nLeft=0\r\nHeight=364\r\nWidth=526\r\n"
                                    + "Dir=/srv/talks/\r\n";
        QCOMPARE(folder.settingsBytes(), expected);
    }

    void maximisedKeepsStoredGeometry()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("Top=11"), QStringLiteral("Left=12"), QStringLiteral("Height=400"),
                              QStringLiteral("Width=600")});
        TForm1 &form = folder.start();
        // A maximised window's current size is not the one to store, so the four lines must stay
        // as they were. Dir is still written, which shows that saving took place.
        form.setWindowState(Qt::WindowMaximized);
        folder.stop();
        const QByteArray bytes = folder.settingsBytes();
        QVERIFY(bytes.contains("Top=11\r\nLeft=12\r\nHeight=400\r\nWidth=600\r\n"));
        QVERIFY(bytes.endsWith("Dir=/\r\n"));
    }

    void unwritableSettingsSkipCleanUp()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        // A folder in the settings file's place cannot be replaced by a file, root or not.
        QVERIFY(QFile::remove(folder.settingsPath()));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("vantelo.ini")));
        Q_UNUSED(form);
        // Saving comes before clean-up, and an error in it ends the rest of the shut-down; the
        // page that is still there shows this.
        folder.stop();
        QCOMPARE(folder.errors, QStringList{QStringLiteral("Unable to write to ") + folder.settingsPath()});
        QVERIFY(QFile::exists(folder.path(QStringLiteral("default.htm"))));
    }
};

// Real widgets are created, so this needs the full application object and not just a
// QCoreApplication.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
