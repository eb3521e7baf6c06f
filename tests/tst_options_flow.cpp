// The options dialog opened from the main window and closed, as the presenter does it.

#include "support/program_folder.h"

#include "platform/guard.h"
#include "net/server/http_server.h"
#include "platform/image_view.h"
#include "platform/label.h"
#include "platform/speed_button.h"
#include "platform/timer.h"
#include "ui/about.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTcpServer>
#include <QtTest>

#include <functional>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// Runs OptionsClick while each given step, in turn, edits the shown dialog and closes it.
// A close that fails keeps the dialog open for the next step.
void runOptions(TForm1 &form, TForm2 &dialog, QList<std::function<void(TForm2 &)>> steps)
{
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (dialog.isVisible() && !steps.isEmpty()) {
            steps.takeFirst()(dialog);
            dialog.close();
        }
        if (steps.isEmpty())
            poll.stop();
    });
    poll.start();
    guarded([&] { form.OptionsClick(form.Options); });
}

std::function<void(TForm2 &)> setFields(QString refresh, QString port, bool screen)
{
    return [=](TForm2 &d) {
        d.ComboBox1->setEditText(refresh);
        d.ComboBox2->setEditText(port);
        d.CheckBox1->setChecked(screen);
    };
}

} // namespace

class TestOptionsFlow final : public QObject {
    Q_OBJECT
private slots:
    void slideModeCloseStartsServing()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        TForm2 dialog(form.optionsHost(), form.ScreenMode, &form);
        form.setOptionsDialog(&dialog);
        runOptions(form, dialog, {setFields(QStringLiteral("5"), QStringLiteral("0"), false)});
        QCOMPARE(folder.errors, QStringList());
        QVERIFY(form.HttpServer1->isListening());
        QCOMPARE(form.Refresh, QStringLiteral("5"));
        QCOMPARE(form.Timer1->Interval(), 5000u);
        QVERIFY(!form.Timer1->Enabled());
        QVERIFY(folder.settingsBytes().endsWith("Refresh=5\r\nSendScreen=0\r\n"));
    }

    void tickedBoxEntersScreenModeAndClearedLeavesIt()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        TForm2 dialog(form.optionsHost(), form.ScreenMode, &form);
        form.setOptionsDialog(&dialog);
        runOptions(form, dialog, {setFields(QStringLiteral("8"), QStringLiteral("0"), true)});
        QCOMPARE(folder.errors, QStringList());
        QVERIFY(form.ScreenMode);
        QVERIFY(form.Timer1->Enabled());
        QCOMPARE(form.Timer1->Interval(), 8000u);
        QVERIFY(form.HttpServer1->isListening());
        QVERIFY(!form.Showbtn->isEnabled() && form.Image1->isHidden() && !form.Screenlbl->isHidden());
        QVERIFY(form.PriorBtn->isHidden() && form.NextBtn->isHidden());
        QVERIFY(QFile::exists(folder.path(QStringLiteral("Slide1.jpg"))));
        QVERIFY(folder.grabber->open);

        // Closing again with the box ticked restarts the captures on the share already open.
        runOptions(form, dialog, {setFields(QStringLiteral("8"), QStringLiteral("0"), true)});
        QCOMPARE(folder.errors, QStringList());
        QVERIFY(folder.grabber->open);
        QVERIFY(form.Timer1->Enabled());

        runOptions(form, dialog, {setFields(QStringLiteral("8"), QStringLiteral("0"), false)});
        QVERIFY(!folder.grabber->open);
        QVERIFY(!form.ScreenMode);
        QVERIFY(!form.Timer1->Enabled());
        QVERIFY(form.HttpServer1->isListening());
        QVERIFY(form.Showbtn->isEnabled() && !form.Image1->isHidden() && form.Screenlbl->isHidden());
    }

    void badRefreshAfterClose()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1")});
        TForm1 &form = folder.start();
        TForm2 dialog(form.optionsHost(), form.ScreenMode, &form);
        form.setOptionsDialog(&dialog);
        QVERIFY(dialog.CheckBox1->isChecked());
        runOptions(form, dialog, {setFields(QStringLiteral("abc"), QStringLiteral("0"), true)});
        QCOMPARE(folder.errors, QStringList{QStringLiteral("'abc' is not a valid integer value")});
        QCOMPARE(form.Refresh, QStringLiteral("abc"));
        QCOMPARE(form.Timer1->Interval(), 3000u);
        QVERIFY(!form.Timer1->Enabled());
        QVERIFY(!form.HttpServer1->isListening());
        QVERIFY(folder.settingsBytes().contains("Refresh=abc\r\n"));
    }

    void takenPortKeepsTheDialogOpen()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        TForm2 dialog(form.optionsHost(), form.ScreenMode, &form);
        form.setOptionsDialog(&dialog);
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::Any, 0));
        const QString taken = QString::number(holder.serverPort());
        runOptions(form, dialog, {setFields(QStringLiteral("3"), taken, false), setFields(QStringLiteral("3"), QStringLiteral("0"), false)});
        QCOMPARE(folder.errors.size(), 1);
        QVERIFY(!dialog.isVisible());
        QVERIFY(form.HttpServer1->isListening());
        QVERIFY(folder.settingsBytes().contains("Port=0\r\n"));
    }

    void showingEndedWithoutACloseAppliesNothing()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        TForm2 dialog(form.optionsHost(), form.ScreenMode, &form);
        form.setOptionsDialog(&dialog);
        // As when the program is told to end while the dialog is open.
        QTimer::singleShot(10, &dialog, [&dialog] {
            dialog.ComboBox1->setEditText(QStringLiteral("9"));
            dialog.done(QDialog::Rejected);
        });
        guarded([&] { form.OptionsClick(form.Options); });
        QCOMPARE(folder.errors, QStringList());
        QCOMPARE(form.Refresh, QStringLiteral("3"));
        QVERIFY(!folder.settingsBytes().contains("Refresh="));
    }

    // Viewers read where to go in the caption, so it names the port the dialog set; a
    // start-up that never found the addresses keeps the bare design caption.
    void captionFollowsThePort_data()
    {
        QTest::addColumn<bool>("addressesFound");
        QTest::newRow("addresses found") << true;
        QTest::newRow("address service unreachable") << false;
    }
    void captionFollowsThePort()
    {
        QFETCH(bool, addressesFound);
        ProgramFolder folder;
        if (!addressesFound)
            folder.writeSettings({QStringLiteral("DNShost=127.0.0.1:%1").arg(closedPort())});
        TForm1 &form = folder.start();
        folder.errors.clear();
        TForm2 dialog(form.optionsHost(), form.ScreenMode, &form);
        form.setOptionsDialog(&dialog);
        const QString port = QString::number(closedPort());
        runOptions(form, dialog, {setFields(QStringLiteral("3"), port, false)});
        QCOMPARE(folder.errors, QStringList());
        QCOMPARE(form.windowTitle(), addressesFound ? QStringLiteral("Vantelo at %1:%2 |  203.0.113.7").arg(form.LocalAddress, port)
                                                    : QStringLiteral("Vantelo"));
    }

    void hugeRefreshWrapsLikeA32BitProduct()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        TForm2 dialog(form.optionsHost(), form.ScreenMode, &form);
        form.setOptionsDialog(&dialog);
        runOptions(form, dialog, {setFields(QStringLiteral("99999999"), QStringLiteral("0"), false)});
        QCOMPARE(folder.errors, QStringList());
        QCOMPARE(form.Timer1->Interval(), uint32_t(uint64_t(99999999) * 1000u));
    }
};

QTEST_MAIN(TestOptionsFlow)
#include "tst_options_flow.moc"
