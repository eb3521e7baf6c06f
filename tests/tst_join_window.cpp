// The join window: its QR code drawn crisp at any scale, what it shows and hears, and how the
// main window opens it, fills it and keeps the presenter's pick.

#include "support/program_folder.h"
#include "support/raw_http.h"
#include "support/served_site.h"
#include "support/widget_support.h"

#include "app/who_is_watching.h"
#include "net/server/http_server.h"

#include "net/address/join_addresses.h"
#include "net/address/viewer_address.h"
#include "toolkit/label.h"
#include "ui/join_window.h"
#include "ui/qr_code.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// A complete view for the window tests, with three addresses offered and the first one chosen, so
// a list filled from it starts at row 0. Tests change single fields of the copy they get, and url
// has to be changed along with chosen because nothing here derives one from the other.
JoinView sampleView()
{
    JoinView view;
    view.url = QStringLiteral("http://192.168.1.20:8080/");
    view.choices = {{QStringLiteral("192.168.1.20"), QStringLiteral("wlan0")},
                    {QStringLiteral("10.8.0.2"), QStringLiteral("tun0 (VPN)")},
                    {QStringLiteral("172.17.0.1"), QStringLiteral("docker0 (containers and virtual machines)")}};
    view.chosen = QStringLiteral("192.168.1.20");
    view.helpLine = QStringLiteral("Nobody arriving? ...");
    return view;
}

// What a connection's record says after the requests it made.
ViewerRecord record(const char *address, qint64 lastRequestMs, const QByteArray &page = {},
                    const QByteArray &picture = {}, qint64 pictureModifiedMs = 0, qint64 generation = -1,
                    bool admitted = true)
{
    ViewerRecord viewer;
    viewer.peer = QHostAddress(QString::fromLatin1(address));
    viewer.lastRequestMs = lastRequestMs;
    viewer.page = page;
    viewer.picture = picture;
    viewer.pictureModifiedMs = pictureModifiedMs;
    // The default of -1 means the picture came without a publisher's number. The watchers rows
    // show the effect: at -1 the file's time decides whether the picture is current, while a
    // number from 0 up is compared instead and the time then only gives the age.
    viewer.pictureGeneration = generation;
    viewer.admitted = admitted;
    return viewer;
}

Watcher watcher(const char *address, const char *page, bool hasPicture = false, bool current = false,
                qint64 ageSec = 0, bool admitted = true)
{
    // Watcher is filled by position, and there admitted comes third, before the picture's fields,
    // while this helper takes it last. Keep the two orders apart when adding a field, since
    // neighbouring bools can be swapped without any complaint from the compiler.
    return {QString::fromLatin1(address), QString::fromLatin1(page), admitted, hasPicture, current, ageSec};
}

// An address that has only met the code form: no page, no picture, not admitted. An expected value
// must match all of this, as whole Watcher lists are compared.
Watcher atForm(const char *address)
{
    return watcher(address, "", false, false, 0, false);
}

// The main window's join window, opened the way the presenter does.
JoinWindow *openJoin(TForm1 &form)
{
    // Calls the handler itself, so tests that only need the window open depend on neither focus
    // nor a shortcut; mainWindowOpensIt covers the key and the clicks. The pointer returned
    // belongs to the form's side, and no test deletes it.
    guarded([&] { form.JoinClick(&form); });
    return form.joinWindow();
}

} // namespace

// Lets a test table carry the records, since addColumn and QFETCH pass values through Qt's
// meta-type system. The macro has to stand outside every namespace and ahead of the first use of
// the type in the class below.
Q_DECLARE_METATYPE(std::vector<ViewerRecord>)

class TestJoinWindow final : public QObject {
    Q_OBJECT
private slots:
    // The picture of the code: the most whole pixels per module that fit, never fewer than
    // one, the quiet zone kept.
    void qrPicture_data()
    {
        // Qt Test runs a function ending in _data first and then calls the function of the same
        // name once per row. The column names and types here must match the QFETCH lines there, or
        // the run stops with an error.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("module");

        // The address with its port is a version 2 code: 25 modules, 33 with the quiet zone.
        const QString url = QStringLiteral("http://192.168.1.20:8080/");
        // 33 modules at 6 pixels fill 198 pixels with nothing left over.
        QTest::newRow("fits exactly") << url << 33 * 6 << 6;
        // 33 * 7 - 1 is 230 pixels. 230 / 33 is 6 with 32 pixels over, so the module stays at 6
        // and the picture is 198 pixels wide, not stretched to 230.
        QTest::newRow("one pixel short of the next size") << url << 33 * 7 - 1 << 6;
        QTest::newRow("one pixel per module") << url << 33 << 1;
        // 20 / 33 is 0 in whole numbers, and the lower limit makes it 1. The picture then comes
        // out 33 pixels wide, larger than the side asked for, because a cut code could not be
        // scanned.
        QTest::newRow("smaller than one pixel per module stays whole") << url << 20 << 1;
        QTest::newRow("nothing to draw in") << url << 0 << 1;
        // The longer text needs a larger code: 33 modules, 41 with the quiet zone. 300 / 41 gives
        // 7, so the picture is 287 pixels wide.
        QTest::newRow("the live page with a code") << "http://192.168.100.200:65535/live?code=123456" << 300 << 7;
    }
    void qrPicture()
    {
        QFETCH(QString, text);
        QFETCH(int, side);
        QFETCH(int, module);
        const QrModules modules = QrModules::encode(text.toUtf8());
        QVERIFY(!modules.isEmpty());
        const QImage picture = renderQrCode(modules, side);
        // The width is checked against the module size expected, not against side, as the picture
        // covers only whole modules. With 25 modules, a quiet zone of 4 on each side and 6 pixels
        // each, that is 198.
        QCOMPARE(picture.width(), (modules.side() + 2 * QR_QUIET_MODULES) * module);
        QCOMPARE(picture.height(), picture.width());
        QString failure;
        // Reads the drawn pixels back against the modules they came from. The return value is the
        // module size found, and the reason for a mismatch goes into failure, which is why both
        // are checked.
        QCOMPARE(readQrCode(picture, modules, &failure), module);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void qrOfNothingDrawsNothing()
    {
        // Modules that were never encoded count as empty and give a null image, so callers can
        // test for isNull() instead of drawing a blank square.
        QVERIFY(renderQrCode(QrModules(), 100).isNull());
        // Past the largest code there is.
        QVERIFY(QrModules::encode(QByteArray(8000, 'x')).isEmpty());
    }

    // On screens scaled by fractions too, every module is a block of whole screen pixels,
    // wherever the view sits in its window.
    void qrViewIsCrispAtAnyScale_data()
    {
        // The ratio is screen pixels per logical pixel. At a fractional ratio an odd position
        // falls between screen pixels: x = 3 at 1.25 is 3.75, so a view that drew in logical units
        // would blur its module edges there.
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("1") << 1.0 << QPoint(0, 0);
        QTest::newRow("1.25 at an odd place") << 1.25 << QPoint(3, 7);
        QTest::newRow("1.5 at an odd place") << 1.5 << QPoint(11, 5);
        QTest::newRow("2") << 2.0 << QPoint(9, 9);
        QTest::newRow("3") << 3.0 << QPoint(1, 2);
    }
    void qrViewIsCrispAtAnyScale()
    {
        QFETCH(qreal, ratio);
        QFETCH(QPoint, place);
        QWidget window;
        window.resize(240, 240);
        auto *view = new QrCodeView(&window);
        view->setText(QStringLiteral("http://192.168.1.20:8080/?code=123456"));
        // The sides differ on purpose. The shorter one, 197, has to decide the module size, or the
        // code would be cut off at the bottom.
        view->setGeometry(QRect(place, QSize(201, 197)));
        // The image is measured in screen pixels, for example 300 by 300 for the 240 by 240 window
        // at 1.25. The ratio must be set before render(), which uses it to scale the painting.
        QImage picture((QSizeF(window.size()) * ratio).toSize(), QImage::Format_RGB32);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::white);
        window.render(&picture);
        // Back to 1 so that the image is read pixel for pixel, with no scaling between its size
        // and its coordinates.
        picture.setDevicePixelRatio(1);

        const QrModules modules = QrModules::encode(view->text().toUtf8());
        QString failure;
        const int module = readQrCode(picture, modules, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The size measured in the picture must agree with what the view reports, and the next
        // line works it out independently: at 1.25, int(197 * 1.25) is 246 screen pixels, divided
        // in whole numbers by the modules with their quiet zone.
        QCOMPARE(module, view->modulePixels(ratio));
        QCOMPARE(module, int(197 * ratio) / (modules.side() + 2 * QR_QUIET_MODULES));
    }

    void showsWhatItIsGiven()
    {
        JoinWindow window;
        // The spy listens before showView fills the list, so a signal sent while rows are added or
        // the chosen row is set would be counted by the last check.
        QSignalSpy picks(&window, &JoinWindow::addressPicked);
        JoinView view = sampleView();
        view.chosen = QStringLiteral("10.8.0.2");
        window.showView(view);
        window.show();
        QCOMPARE(window.UrlLabel->text(), view.url);
        QCOMPARE(window.QrCode->text(), view.url);
        QCOMPARE(window.HelpLabel->text(), view.helpLine);
        QCOMPARE(window.AddressList->count(), 3);
        QCOMPARE(window.AddressList->item(2)->text(),
                 QStringLiteral("172.17.0.1   docker0 (containers and virtual machines)"));
        // The second choice was made the chosen one, so the row has to be looked up by address.
        // With the sample's own choice, a list that just started at row 0 would pass as well.
        QCOMPARE(window.AddressList->currentRow(), 1);
        QVERIFY(window.AddressList->isVisible());
        QVERIFY(!window.NoAddressLabel->isVisible());
        // Who is watching shows once the owner tells it.
        QVERIFY(window.watchingArea() && !window.watchingArea()->isVisible());
        // Filling the list is no pick.
        QCOMPARE(picks.count(), 0);
    }

    void noAddressToOffer()
    {
        JoinWindow window;
        JoinView view = sampleView();
        view.choices.clear();
        view.chosen = QStringLiteral("127.0.1.1");
        view.url = QStringLiteral("http://127.0.1.1:8080/");
        window.showView(view);
        // The window must be shown before the checks: isVisible() is false for every child of a
        // hidden window, so the label's check would fail and the list's would prove nothing.
        window.show();
        QVERIFY(!window.AddressList->isVisible());
        QVERIFY(window.NoAddressLabel->isVisible());
        // Something to scan all the same, for the presenter's own test.
        QCOMPARE(window.QrCode->text(), view.url);
    }

    void pickingAnAddressTellsTheOwner()
    {
        JoinWindow window;
        window.showView(sampleView());
        window.show();
        QSignalSpy picks(&window, &JoinWindow::addressPicked);
        // Held for comparison after the answer: if showView cleared and refilled the list, the
        // first row would be a new item.
        const QListWidgetItem *first = window.AddressList->item(0);
        // The sample starts at row 0, so this is a real change of row. Setting the row that is
        // already current sends no signal and would count as no pick.
        window.AddressList->setCurrentRow(2);
        QCOMPARE(picks.count(), 1);
        QCOMPARE(picks.at(0).at(0).toString(), QStringLiteral("172.17.0.1"));
        // The owner answers with the new view from inside the list's signal: the list stays.
        JoinView answer = sampleView();
        answer.chosen = QStringLiteral("172.17.0.1");
        answer.url = QStringLiteral("http://172.17.0.1:8080/");
        window.showView(answer);
        QCOMPARE(window.AddressList->item(0), first);
        QCOMPARE(window.AddressList->currentRow(), 2);
        QCOMPARE(window.QrCode->text(), answer.url);
        // Still one: the answer names the row that is already current, so showing it must not send
        // a second pick, which would have owner and window answering each other in a loop.
        QCOMPARE(picks.count(), 1);
    }

    void copyPutsTheAddressOnTheClipboard()
    {
        JoinWindow window;
        window.showView(sampleView());
        window.show();
        // Emptied first, so that text left by another program or test cannot pass for the copied
        // address.
        QApplication::clipboard()->clear();
        QTest::mouseClick(window.CopyBtn, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), sampleView().url);
    }

    // The server's records of its connections, as the presenter is shown them: one viewer per
    // address, told against the picture published last (number 3, its file written at 50 s).
    void watchers_data()
    {
        QTest::addColumn<std::vector<ViewerRecord>>("records");
        QTest::addColumn<QList<Watcher>>("expected");

        // The same path as the published picture used in watchers(). The ages expected in the rows
        // count from the 60000 ms given there as the present: a picture written at 45000 ms is 15
        // s old.
        const QByteArray slide = "/slide.jpg";
        QTest::newRow("nobody") << std::vector<ViewerRecord>() << QList<Watcher>();
        // A last request time of 0 marks a connection that has sent nothing, so it makes no
        // viewer, though its address is known.
        QTest::newRow("a connection that has asked nothing yet")
            << std::vector<ViewerRecord>{record("192.168.1.30", 0)} << QList<Watcher>();
        QTest::newRow("the current picture, by its file's time")
            << std::vector<ViewerRecord>{record("192.168.1.30", 51000, "/", slide, 50000)}
            << QList<Watcher>{watcher("192.168.1.30", "/", true, true, 10)};
        QTest::newRow("an older picture")
            << std::vector<ViewerRecord>{record("192.168.1.30", 51000, "/", slide, 45000)}
            << QList<Watcher>{watcher("192.168.1.30", "/", true, false, 15)};
        // The number wins over the time: 3 is the published number, so the picture is current even
        // though its file time of 40000 is older than the published 50000. The next row is the
        // reverse, with the right time but number 2.
        QTest::newRow("the current picture, by the publisher's number")
            << std::vector<ViewerRecord>{record("192.168.1.30", 51000, "/live", slide, 40000, 3)}
            << QList<Watcher>{watcher("192.168.1.30", "/live", true, true, 20)};
        QTest::newRow("the picture before, by the publisher's number")
            << std::vector<ViewerRecord>{record("192.168.1.30", 51000, "/live", slide, 50000, 2)}
            << QList<Watcher>{watcher("192.168.1.30", "/live", true, false, 10)};
        // Being newer is not enough. The file time of 55000 is past the published 50000, but the
        // path differs, so the viewer has a picture, 5 s old, that is not the current one.
        QTest::newRow("another picture of the folder is not the published one")
            << std::vector<ViewerRecord>{record("192.168.1.30", 51000, "/", "/Photo.jpg", 55000)}
            << QList<Watcher>{watcher("192.168.1.30", "/", true, false, 5)};
        QTest::newRow("a page but no picture yet")
            << std::vector<ViewerRecord>{record("192.168.1.30", 51000, "/")}
            << QList<Watcher>{watcher("192.168.1.30", "/")};
        // Page and picture are merged separately. The latest request, at 53000, fetched only the
        // picture and has no page, so the page comes from the one at 52000. The picture is the
        // newer of 50000 and 45000, and the unused connection adds nothing.
        QTest::newRow("one browser's connections are one viewer, with its newest picture and last page")
            << std::vector<ViewerRecord>{record("192.168.1.30", 52000, "/default.htm"),
                                         record("192.168.1.30", 53000, {}, slide, 50000),
                                         record("192.168.1.30", 49000, "/", slide, 45000),
                                         record("192.168.1.30", 0)}
            << QList<Watcher>{watcher("192.168.1.30", "/default.htm", true, true, 10)};
        QTest::newRow("stopped at the form")
            << std::vector<ViewerRecord>{record("192.168.1.30", 51000, {}, {}, 0, -1, false)}
            << QList<Watcher>{atForm("192.168.1.30")};
        // One admitted connection is enough for the whole address to count as admitted, so the
        // same viewer is not also listed at the form.
        QTest::newRow("admitted on one connection, at the form on another")
            << std::vector<ViewerRecord>{record("192.168.1.30", 51000, {}, {}, 0, -1, false),
                                         record("192.168.1.30", 52000, "/", slide, 50000)}
            << QList<Watcher>{watcher("192.168.1.30", "/", true, true, 10)};
        QTest::newRow("admitted first, each group in the order of the addresses")
            << std::vector<ViewerRecord>{record("192.168.1.100", 51000, {}, {}, 0, -1, false),
                                         record("192.168.1.10", 51000, "/"), record("192.168.1.9", 51000, "/"),
                                         record("10.0.0.5", 51000, {}, {}, 0, -1, false)}
            << QList<Watcher>{watcher("192.168.1.9", "/"), watcher("192.168.1.10", "/"), atForm("10.0.0.5"),
                              atForm("192.168.1.100")};
    }
    void watchers()
    {
        QFETCH(std::vector<ViewerRecord>, records);
        QFETCH(QList<Watcher>, expected);
        // By position: the publisher's number, the file's time in milliseconds and the path. The
        // number and time have to fit the rows of watchers_data, which are written around 3 and
        // 50000.
        const PublishedPicture published {3, 50000, "/slide.jpg"};
        QCOMPARE(watchersOf(records, published, 60000), expected);
        // Before anything is published nobody holds the current picture.
        for (const Watcher &w : watchersOf(records, PublishedPicture {0, 0, "/slide.jpg"}, 60000))
            QVERIFY(!w.current);
    }

    void watchingShown_data()
    {
        QTest::addColumn<QList<Watcher>>("watchers");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("atFormText");   // empty: not shown
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("nobody") << QList<Watcher>() << "Nobody is watching yet." << QString() << QStringList();
        QTest::newRow("one viewer")
            << QList<Watcher>{watcher("192.168.1.30", "/", true, true, 2)} << "1 viewer, 1 has the current picture"
            << QString() << QStringList{"192.168.1.30   /   current picture, 2 s old"};
        QList<Watcher> room;
        // Eleven viewers hold the current picture, 1 s old, and the twelfth an older one of 40 s.
        // The temporary byte array lives until the append is done, and watcher() copies its text
        // into a QString, so the raw pointer is not kept.
        for (int i = 1; i <= 12; ++i)
            room.append(watcher(QByteArray("192.168.1." + QByteArray::number(i)).constData(), "/", true, i != 12, i == 12 ? 40 : 1));
        QTest::newRow("a room, one behind")
            << room << "12 viewers, 11 have the current picture" << QString()
            << QStringList{"192.168.1.1   /   current picture, 1 s old"};
        // Only admitted viewers are counted in the summary. The two at the form have their own
        // label, yet all three have a row in the list.
        QTest::newRow("one without a picture, two at the form")
            << QList<Watcher>{watcher("192.168.1.30", "/live"), atForm("192.168.1.40"), atForm("192.168.1.41")}
            << "1 viewer, 0 have the current picture" << "2 viewers stopped at the code form"
            << QStringList{"192.168.1.30   /live   no picture yet", "192.168.1.40   at the code form",
                           "192.168.1.41   at the code form"};
        QTest::newRow("only at the form")
            << QList<Watcher>{atForm("192.168.1.40")} << "Nobody is watching yet." << "1 viewer stopped at the code form"
            << QStringList{"192.168.1.40   at the code form"};
    }
    void watchingShown()
    {
        QFETCH(QList<Watcher>, watchers);
        QFETCH(QString, summary);
        QFETCH(QString, atFormText);
        QFETCH(QStringList, rows);
        JoinWindow window;
        window.showView(sampleView());
        window.show();
        window.showWatching(watchers);
        QVERIFY(window.watchingArea()->isVisible());
        QCOMPARE(window.WatchingLabel->text(), summary);
        QCOMPARE(window.AtFormLabel->isVisible(), !atFormText.isEmpty());
        if (!atFormText.isEmpty())
            QCOMPARE(window.AtFormLabel->text(), atFormText);
        // The count is compared with the viewers, not with rows, because a table row may spell out
        // just the first few texts. The room of 12 gives only one.
        QCOMPARE(window.WatchingList->count(), int(watchers.size()));
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(window.WatchingList->item(i)->text(), rows[i]);
    }

    // The presenter's own test: viewers that reach the server appear, admitted or stopped at
    // the form, while the window is open; a new code ends the admitted viewers' connections.
    void watchingFollowsTheServer()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("ViewerCode=042917")});
        TForm1 &form = folder.start();
        form.StartServing();
        const quint16 port = form.HttpServer1->boundPort();
        JoinWindow *join = openJoin(form);
        QVERIFY(join->watchingArea()->isVisible());
        QCOMPARE(join->WatchingLabel->text(), QStringLiteral("Nobody is watching yet."));

        // Asks without the code and gets the form with status 403. The connection stays open,
        // which the check after the new code relies on.
        RawHttpClient stopped(port);
        stopped.send(getRequest("/"));
        QCOMPARE(stopped.readResponse()->status, 403);
        RawHttpClient admitted(port, 5000, QHostAddress(QStringLiteral("127.0.0.2")));
        admitted.send(getRequest("/?code=042917"));
        QCOMPARE(admitted.readResponse()->status, 303);
        // The page is empty because the right code is answered with a redirect, 303, and this
        // client does not go on to request the page it points to.
        const QList<Watcher> expected {watcher("127.0.0.2", ""), atForm("127.0.0.1")};
        // Waits with the event loop running, as the window learns of the connections some time
        // after the responses arrive. Comparing at once would depend on timing.
        QVERIFY(QTest::qWaitFor([&] { return join->watching() == expected; }));
        QCOMPARE(join->WatchingLabel->text(), QStringLiteral("1 viewer, 0 have the current picture"));

        OptionsValues values;
        values.viewerCode = QStringLiteral("654321");
        values.port = QStringLiteral("0");
        form.optionsHost().ApplyOptions(values);
        QVERIFY(admitted.waitClosed());
        // A new code ends only what the old one admitted. A client at the form never had access,
        // so its connection, and its row in the list, remain.
        QVERIFY(!stopped.isClosed());
        QVERIFY(QTest::qWaitFor([&] { return join->watching() == QList<Watcher>{atForm("127.0.0.1")}; }));
        QCOMPARE(folder.errors, QStringList());
    }

    // Ctrl+J, and a click on the viewer counter or its label, which a presenter wondering
    // whether anyone got in tries first.
    void mainWindowOpensIt_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Ctrl+J") << "Ctrl+J";
        QTest::newRow("a click on the counter") << "counter";
        QTest::newRow("a click on its label") << "label";
    }
    void mainWindowOpensIt()
    {
        QFETCH(QString, way);
        ProgramFolder folder;
        TForm1 &form = folder.start();
        form.show();
        form.activateWindow();
        // A shortcut only fires in the active window, so the key press has to wait until the
        // window system has activated the form.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // There is no join window until it is first opened, so callers of joinWindow() must expect
        // null.
        QVERIFY(!form.joinWindow());
        if (way == QLatin1String("Ctrl+J"))
            QTest::keyClick(&form, Qt::Key_J, Qt::ControlModifier);
        else
            QTest::mouseClick(way == QLatin1String("counter") ? form.Usrcnt : form.Label1, Qt::LeftButton);
        QVERIFY(form.joinWindow());
        QVERIFY(QTest::qWaitForWindowExposed(form.joinWindow()));
        QCOMPARE(folder.errors, QStringList());
        const JoinView &view = form.joinWindow()->view();
        QCOMPARE(view.url, viewerUrl({view.chosen, QStringLiteral("0"), QString()}, u"/live"));
        // The empty string takes the place of a stored pick. With none, the choice rests on this
        // machine's interfaces and the form's LocalAddress, so the expected value is computed the
        // same way and not written down.
        QCOMPARE(view.chosen, chooseJoinAddress(orderJoinAddresses(systemInterfaces()), QString(), form.LocalAddress));
        QVERIFY(view.helpLine.startsWith(QLatin1String("Nobody arriving? ")));
        // Looking changes nothing stored.
        folder.stop();
        // Checked after the stop so that anything saved while closing is covered too.
        QVERIFY(!folder.settingsBytes().contains("JoinAddress"));
    }

    void shownAtStartWhenAsked_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<bool>("shown");
        QTest::newRow("not asked") << QStringList() << false;
        QTest::newRow("ShowJoin=0") << QStringList{"ShowJoin=0"} << false;
        QTest::newRow("ShowJoin=1") << QStringList{"ShowJoin=1"} << true;
        // A failed start-up still opens it: the presenter needs the address all the more.
        QTest::newRow("ShowJoin=1 with a refresh that fails")
            << QStringList{"ShowJoin=1", "Refresh=abc"} << true;
    }
    void shownAtStartWhenAsked()
    {
        QFETCH(QStringList, settings);
        QFETCH(bool, shown);
        ProgramFolder folder;
        folder.writeSettings(settings);
        TForm1 &form = folder.start();
        QCOMPARE(form.ShowJoin, shown);
        form.show();
        // Gives the event loop time to open the window after start-up. The rows that expect none
        // need a fixed wait as well, for there is no event to wait for when nothing happens.
        QTest::qWait(50);
        // The null check comes first because the window does not exist unless something opened it,
        // and a missing window counts as not shown.
        QCOMPARE(form.joinWindow() && form.joinWindow()->isVisible(), shown);
    }

    // Without the address service the caption stays bare, as it always has; the join window
    // works from this machine's own addresses.
    void worksOffline()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("DNShost=127.0.0.1:%1").arg(closedPort()), QStringLiteral("Port=8080")},
                             false);
        TForm1 &form = folder.start();
        QCOMPARE(form.windowTitle(), QStringLiteral("Vantelo"));
        JoinWindow *join = openJoin(form);
        QVERIFY(join && join->isVisible());
        const QString chosen = join->view().chosen;
        QVERIFY(!chosen.isEmpty());
        QCOMPARE(join->QrCode->text(), QStringLiteral("http://%1:8080/live").arg(chosen));
        QCOMPARE(form.windowTitle(), QStringLiteral("Vantelo"));
    }

    // A code set goes into the address, so that a scanning phone is admitted at once; a new
    // code from the options dialog reaches a join window that is open.
    void codeTravelsInTheAddress()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("ViewerCode=123456"), QStringLiteral("Port=8080")}, false);
        TForm1 &form = folder.start();
        QCOMPARE(form.ViewerCode, QStringLiteral("123456"));
        JoinWindow *join = openJoin(form);
        // The address differs from machine to machine, so it is taken from the view once and used
        // for all three codes. Only the code part of the address may change below.
        const QString host = join->view().chosen + QStringLiteral(":8080");
        QCOMPARE(join->QrCode->text(), QStringLiteral("http://%1/live?code=123456").arg(host));
        // The code never shows in the caption, which the whole room reads.
        QVERIFY(!form.windowTitle().contains(QLatin1String("123456")));

        OptionsValues values;
        // The port is given again with its old value, so that applying the options changes nothing
        // but the code.
        values.viewerCode = QStringLiteral("654321");
        values.port = QStringLiteral("8080");
        form.optionsHost().ApplyOptions(values);
        QCOMPARE(join->QrCode->text(), QStringLiteral("http://%1/live?code=654321").arg(host));
        // With no code the whole query goes, not just its value: the address ends in /live,
        // without an empty ?code= behind it.
        values.viewerCode.clear();
        form.optionsHost().ApplyOptions(values);
        QCOMPARE(join->QrCode->text(), QStringLiteral("http://%1/live").arg(host));
    }

    // The pick is kept in the settings file and used by the caption and the code, now and at
    // the next start.
    void pickIsKept()
    {
        const QList<OfferedAddress> offered = orderJoinAddresses(systemInterfaces());
        if (offered.isEmpty())
            QSKIP("this machine has no address viewers could use");
        // The last address offered, which on a machine with several is not the first in the order,
        // so a pick that was ignored is more likely to show.
        const QString picked = offered.back().address;
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("Port=8080")}, false);
        {
            TForm1 &form = folder.start();
            JoinWindow *join = openJoin(form);
            // Clears the row first, so that the next line is a change even on a machine with a
            // single address, whose row 0 is current already and would send no signal. Having no
            // row must not count as an error or replace the pick.
            join->AddressList->setCurrentRow(-1);
            join->AddressList->setCurrentRow(int(offered.size()) - 1);
            QCOMPARE(folder.errors, QStringList());
            QCOMPARE(form.JoinAddress, picked);
            QCOMPARE(join->QrCode->text(), QStringLiteral("http://%1:8080/live").arg(picked));
            QCOMPARE(form.windowTitle(), QStringLiteral("Vantelo at %1:8080 |  203.0.113.7").arg(picked));
            // Read before the stop, so the pick has to be written when it is made and not only on
            // closing. The line ends on both sides make sure the whole line matches, not a longer
            // address that starts the same way.
            QVERIFY(folder.settingsBytes().contains("\r\nJoinAddress=" + picked.toLatin1() + "\r\n"));
            folder.stop();
        }
        TForm1 &again = folder.start();
        QCOMPARE(again.JoinAddress, picked);
        QCOMPARE(again.windowTitle(), QStringLiteral("Vantelo at %1:8080 |  203.0.113.7").arg(picked));
    }

    // A pick this machine no longer has (another room, another network) leaves the caption
    // as the host name's address gives it.
    void pickOfAnotherNetworkIsPassedOver()
    {
        ProgramFolder folder;
        // An address from a range reserved for documentation, so no machine running the test
        // should have it on an interface.
        folder.writeSettings({QStringLiteral("JoinAddress=198.51.100.250"), QStringLiteral("Port=8080")}, false);
        TForm1 &form = folder.start();
        QCOMPARE(form.windowTitle(), QStringLiteral("Vantelo at %1:8080 |  203.0.113.7").arg(form.LocalAddress));
        JoinWindow *join = openJoin(form);
        // Only the stored address is ruled out, as the one chosen in its place depends on the
        // machine.
        QVERIFY(join->view().chosen != QLatin1String("198.51.100.250"));
    }
};

QTEST_MAIN(TestJoinWindow)
#include "tst_join_window.moc"
