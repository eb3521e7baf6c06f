// The join window: its QR code drawn crisp at any scale, what it shows and hears, and how the
// main window opens it, fills it and keeps the presenter's pick.

#include "support/program_folder.h"
#include "support/widget_support.h"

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

// The main window's join window, opened the way the presenter does.
JoinWindow *openJoin(TForm1 &form)
{
    guarded([&] { form.JoinClick(&form); });
    return form.joinWindow();
}

} // namespace

class TestJoinWindow final : public QObject {
    Q_OBJECT
private slots:
    // The picture of the code: the most whole pixels per module that fit, never fewer than
    // one, the quiet zone kept.
    void qrPicture_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("module");

        // The address with its port is a version 2 code: 25 modules, 33 with the quiet zone.
        const QString url = QStringLiteral("http://192.168.1.20:8080/");
        QTest::newRow("fits exactly") << url << 33 * 6 << 6;
        QTest::newRow("one pixel short of the next size") << url << 33 * 7 - 1 << 6;
        QTest::newRow("one pixel per module") << url << 33 << 1;
        QTest::newRow("smaller than one pixel per module stays whole") << url << 20 << 1;
        QTest::newRow("nothing to draw in") << url << 0 << 1;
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
        QCOMPARE(picture.width(), (modules.side() + 2 * QR_QUIET_MODULES) * module);
        QCOMPARE(picture.height(), picture.width());
        QString failure;
        QCOMPARE(readQrCode(picture, modules, &failure), module);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void qrOfNothingDrawsNothing()
    {
        QVERIFY(renderQrCode(QrModules(), 100).isNull());
        // Past the largest code there is.
        QVERIFY(QrModules::encode(QByteArray(8000, 'x')).isEmpty());
    }

    // On screens scaled by fractions too, every module is a block of whole screen pixels,
    // wherever the view sits in its window.
    void qrViewIsCrispAtAnyScale_data()
    {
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
        view->setGeometry(QRect(place, QSize(201, 197)));
        QImage picture((QSizeF(window.size()) * ratio).toSize(), QImage::Format_RGB32);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::white);
        window.render(&picture);
        picture.setDevicePixelRatio(1);

        const QrModules modules = QrModules::encode(view->text().toUtf8());
        QString failure;
        const int module = readQrCode(picture, modules, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(module, view->modulePixels(ratio));
        QCOMPARE(module, int(197 * ratio) / (modules.side() + 2 * QR_QUIET_MODULES));
    }

    void showsWhatItIsGiven()
    {
        JoinWindow window;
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
        QCOMPARE(window.AddressList->currentRow(), 1);
        QVERIFY(window.AddressList->isVisible());
        QVERIFY(!window.NoAddressLabel->isVisible());
        // Kept for who is watching, empty until then.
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
        const QListWidgetItem *first = window.AddressList->item(0);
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
        QCOMPARE(picks.count(), 1);
    }

    void copyPutsTheAddressOnTheClipboard()
    {
        JoinWindow window;
        window.showView(sampleView());
        window.show();
        QApplication::clipboard()->clear();
        QTest::mouseClick(window.CopyBtn, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), sampleView().url);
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
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(!form.joinWindow());
        if (way == QLatin1String("Ctrl+J"))
            QTest::keyClick(&form, Qt::Key_J, Qt::ControlModifier);
        else
            QTest::mouseClick(way == QLatin1String("counter") ? form.Usrcnt : form.Label1, Qt::LeftButton);
        QVERIFY(form.joinWindow());
        QVERIFY(QTest::qWaitForWindowExposed(form.joinWindow()));
        QCOMPARE(folder.errors, QStringList());
        const JoinView &view = form.joinWindow()->view();
        QCOMPARE(view.url, viewerUrl({view.chosen, QStringLiteral("0"), QString()}, u"/"));
        QCOMPARE(view.chosen, chooseJoinAddress(orderJoinAddresses(systemInterfaces()), QString(), form.LocalAddress));
        QVERIFY(view.helpLine.startsWith(QLatin1String("Nobody arriving? ")));
        // Looking changes nothing stored.
        folder.stop();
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
        QTest::qWait(50);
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
        QCOMPARE(join->QrCode->text(), QStringLiteral("http://%1:8080/").arg(chosen));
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
        const QString host = join->view().chosen + QStringLiteral(":8080");
        QCOMPARE(join->QrCode->text(), QStringLiteral("http://%1/?code=123456").arg(host));
        // The code never shows in the caption, which the whole room reads.
        QVERIFY(!form.windowTitle().contains(QLatin1String("123456")));

        OptionsValues values;
        values.viewerCode = QStringLiteral("654321");
        values.port = QStringLiteral("8080");
        form.optionsHost().ApplyOptions(values);
        QCOMPARE(join->QrCode->text(), QStringLiteral("http://%1/?code=654321").arg(host));
        values.viewerCode.clear();
        form.optionsHost().ApplyOptions(values);
        QCOMPARE(join->QrCode->text(), QStringLiteral("http://%1/").arg(host));
    }

    // The pick is kept in the settings file and used by the caption and the code, now and at
    // the next start.
    void pickIsKept()
    {
        const QList<OfferedAddress> offered = orderJoinAddresses(systemInterfaces());
        if (offered.isEmpty())
            QSKIP("this machine has no address viewers could use");
        const QString picked = offered.back().address;
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("Port=8080")}, false);
        {
            TForm1 &form = folder.start();
            JoinWindow *join = openJoin(form);
            join->AddressList->setCurrentRow(-1);
            join->AddressList->setCurrentRow(int(offered.size()) - 1);
            QCOMPARE(folder.errors, QStringList());
            QCOMPARE(form.JoinAddress, picked);
            QCOMPARE(join->QrCode->text(), QStringLiteral("http://%1:8080/").arg(picked));
            QCOMPARE(form.windowTitle(), QStringLiteral("Vantelo at %1:8080 |  203.0.113.7").arg(picked));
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
        folder.writeSettings({QStringLiteral("JoinAddress=198.51.100.250"), QStringLiteral("Port=8080")}, false);
        TForm1 &form = folder.start();
        QCOMPARE(form.windowTitle(), QStringLiteral("Vantelo at %1:8080 |  203.0.113.7").arg(form.LocalAddress));
        JoinWindow *join = openJoin(form);
        QVERIFY(join->view().chosen != QLatin1String("198.51.100.250"));
    }
};

QTEST_MAIN(TestJoinWindow)
#include "tst_join_window.moc"
