// The options dialog opened from the main window and closed, as the presenter does it: what
// the texts typed into it do to the real window, its timer, its server and its caption.

#include "support/program_folder.h"

#include "net/server/http_server.h"
#include "os/errors.h"
#include "os/guard.h"
#include "toolkit/image_view.h"
#include "toolkit/label.h"
#include "toolkit/speed_button.h"
#include "toolkit/timer.h"
#include "ui/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTcpServer>
#include <QtTest>

#include <cerrno>
#include <functional>
#include <memory>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// What the presenter types and ticks before closing the dialog.
struct Entries {
    QString refresh;
    QString port;
    bool screen = false;
};

// A program folder, the main window started over it, and its options dialog.
struct OptionsFlow {
    explicit OptionsFlow(const QStringList &settings = {})
    {
        if (!settings.isEmpty())
            folder.writeSettings(settings);
        form = &folder.start();
        dialog = std::make_unique<TForm2>(form->optionsHost(), form->ScreenMode, form);
        form->setOptionsDialog(dialog.get());
    }
    ~OptionsFlow() { form->setOptionsDialog(nullptr); }
    Q_DISABLE_COPY_MOVE(OptionsFlow)

    // Runs OptionsClick while each entry, in turn, is typed into the shown dialog and the
    // dialog is closed. A close that fails keeps the dialog open for the next entry.
    void close(QList<Entries> entries)
    {
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, dialog.get(), [&] {
            if (dialog->isVisible() && !entries.isEmpty()) {
                const Entries next = entries.takeFirst();
                dialog->ComboBox1->setEditText(next.refresh);
                dialog->ComboBox2->setEditText(next.port);
                dialog->CheckBox1->setChecked(next.screen);
                dialog->close();
            }
            if (entries.isEmpty())
                poll.stop();
        });
        poll.start();
        guarded([&] { form->OptionsClick(form->Options); });
    }

    QString caption(const QString &portSuffix) const
    {
        return QStringLiteral("Vantelo at %1%2 |  203.0.113.7").arg(form->LocalAddress, portSuffix);
    }

    ProgramFolder folder;
    TForm1 *form = nullptr;
    std::unique_ptr<TForm2> dialog;
};

QString portLookupError(int number, const QString &port)
{
    return SocketError(systemErrorText(number), number, QStringLiteral("port lookup for \"%1\"").arg(port)).text();
}

QString notAnInteger(const QString &text)
{
    return ConvertError(text).text();
}

} // namespace

Q_DECLARE_METATYPE(Entries)

class TestOptionsFlow final : public QObject {
    Q_OBJECT
private slots:
    // Each row types its texts into the dialog and closes it; the dialog stores them as typed
    // and the window applies them. A close the window refuses (no such port) is followed by
    // one with port 0, which the window accepts.
    void closeAppliesTheTexts_data()
    {
        QTest::addColumn<bool>("startInScreenMode");
        QTest::addColumn<Entries>("typed");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<uint>("interval");
        QTest::addColumn<bool>("timerOn");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("storedPort");    // the port the settings file and the caption end with
        QTest::addColumn<QString>("portSuffix");

        const QString free = QStringLiteral("0");
        QTest::newRow("slide mode starts serving")
            << false << Entries{"5", free, false} << QStringList() << 5000u << false << true << free << ":0";
        QTest::newRow("screen mode starts capturing")
            << false << Entries{"8", free, true} << QStringList() << 8000u << true << true << free << ":0";
        QTest::newRow("refresh empty") << false << Entries{"", free, false} << QStringList{notAnInteger("")} << 3000u
                                       << false << true << free << ":0";
        QTest::newRow("refresh letters, screen mode stays off")
            << true << Entries{"abc", free, true} << QStringList{notAnInteger("abc")} << 3000u << false << false << free
            << ":0";
        QTest::newRow("refresh fraction") << false << Entries{"2.5", free, false} << QStringList{notAnInteger("2.5")}
                                          << 3000u << false << true << free << ":0";
        QTest::newRow("refresh with a leading blank") << false << Entries{" 5", free, false} << QStringList() << 5000u
                                                      << false << true << free << ":0";
        QTest::newRow("refresh with a trailing blank") << false << Entries{"5 ", free, false}
                                                       << QStringList{notAnInteger("5 ")} << 3000u << false << true
                                                       << free << ":0";
        QTest::newRow("refresh in hexadecimal") << false << Entries{"$A", free, false} << QStringList() << 10000u
                                                << false << true << free << ":0";
        QTest::newRow("refresh negative wraps like a 32-bit product")
            << false << Entries{"-3", free, false} << QStringList() << uint(uint32_t(-3000)) << false << true << free
            << ":0";
        QTest::newRow("refresh huge wraps like a 32-bit product")
            << false << Entries{"99999999", free, false} << QStringList() << uint(uint32_t(uint64_t(99999999) * 1000u))
            << false << true << free << ":0";
        QTest::newRow("refresh zero never ticks")
            << false << Entries{"0", free, true} << QStringList() << 0u << true << true << free << ":0";
        QTest::newRow("port empty keeps the dialog open")
            << false << Entries{"3", "", false} << QStringList{portLookupError(EINVAL, "")} << 3000u << false << true
            << free << ":0";
        QTest::newRow("port of no service keeps the dialog open")
            << false << Entries{"3", "no-such-service", false} << QStringList{portLookupError(EINVAL, "no-such-service")}
            << 3000u << false << true << free << ":0";
        QTest::newRow("port with letters keeps the dialog open")
            << false << Entries{"3", "80x", false} << QStringList{portLookupError(EINVAL, "80x")} << 3000u << false
            << true << free << ":0";
        // In screen mode the dialog closes first; entering the mode then fails.
        QTest::newRow("port out of range, screen mode")
            << false << Entries{"3", "65536", true} << QStringList{portLookupError(ERANGE, "65536")} << 3000u << false
            << false << "65536" << ":65536";
    }
    void closeAppliesTheTexts()
    {
        QFETCH(bool, startInScreenMode);
        QFETCH(Entries, typed);
        QFETCH(QStringList, errors);
        QFETCH(uint, interval);
        QFETCH(bool, timerOn);
        QFETCH(bool, listening);
        QFETCH(QString, storedPort);
        QFETCH(QString, portSuffix);

        OptionsFlow flow(startInScreenMode ? QStringList{QStringLiteral("SendScreen=1")} : QStringList());
        QCOMPARE(flow.dialog->CheckBox1->isChecked(), startInScreenMode);
        QList<Entries> entries{typed};
        if (storedPort != typed.port)
            entries.append({typed.refresh, storedPort, typed.screen});
        flow.close(entries);

        QVERIFY(!flow.dialog->isVisible());
        QCOMPARE(flow.folder.errors, errors);
        QCOMPARE(flow.form->Refresh, typed.refresh);
        QCOMPARE(flow.form->Timer1->Interval(), interval);
        QCOMPARE(flow.form->Timer1->Enabled(), timerOn);
        QCOMPARE(flow.form->HttpServer1->isListening(), listening);
        QCOMPARE(flow.form->ScreenMode, typed.screen);
        QCOMPARE(flow.form->HttpServer1->Port, storedPort);
        QCOMPARE(flow.form->windowTitle(), flow.caption(portSuffix));
        // Stored as typed: nothing is checked before it is written.
        const QByteArray stored = flow.folder.settingsBytes();
        QVERIFY2(stored.contains("\r\nRefresh=" + typed.refresh.toUtf8() + "\r\n"), stored.constData());
        QVERIFY2(stored.contains("\r\nPort=" + storedPort.toUtf8() + "\r\n"), stored.constData());
        QVERIFY2(stored.contains(QByteArray("\r\nSendScreen=") + (typed.screen ? "1" : "0") + "\r\n"), stored.constData());
    }

    void tickedBoxEntersScreenModeAndClearedLeavesIt()
    {
        OptionsFlow flow;
        TForm1 &form = *flow.form;
        flow.close({{"8", "0", true}});
        QCOMPARE(flow.folder.errors, QStringList());
        QVERIFY(!form.Showbtn->isEnabled() && form.Image1->isHidden() && !form.Screenlbl->isHidden());
        QVERIFY(form.PriorBtn->isHidden() && form.NextBtn->isHidden());
        QVERIFY(QFile::exists(flow.folder.path(QStringLiteral("Slide1.jpg"))));
        QVERIFY(flow.folder.grabber->open);

        // Closing again with the box ticked restarts the captures on the share already open.
        flow.close({{"8", "0", true}});
        QCOMPARE(flow.folder.errors, QStringList());
        QVERIFY(flow.folder.grabber->open);
        QVERIFY(form.Timer1->Enabled());

        flow.close({{"8", "0", false}});
        QVERIFY(!flow.folder.grabber->open);
        QVERIFY(!form.ScreenMode);
        QVERIFY(!form.Timer1->Enabled());
        QVERIFY(form.HttpServer1->isListening());
        QVERIFY(form.Showbtn->isEnabled() && !form.Image1->isHidden() && form.Screenlbl->isHidden());
    }

    void takenPortKeepsTheDialogOpen()
    {
        OptionsFlow flow;
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::Any, 0));
        const QString taken = QString::number(holder.serverPort());
        flow.close({{"3", taken, false}, {"3", "0", false}});
        QCOMPARE(flow.folder.errors.size(), 1);
        QVERIFY(flow.folder.errors.front().contains(QStringLiteral("in bind")));
        QVERIFY(!flow.dialog->isVisible());
        QVERIFY(flow.form->HttpServer1->isListening());
        QVERIFY(flow.folder.settingsBytes().contains("Port=0\r\n"));
    }

    void showingEndedWithoutACloseAppliesNothing()
    {
        OptionsFlow flow;
        // As when the program is told to end while the dialog is open.
        QTimer::singleShot(10, flow.dialog.get(), [&flow] {
            flow.dialog->ComboBox1->setEditText(QStringLiteral("9"));
            flow.dialog->done(QDialog::Rejected);
        });
        guarded([&] { flow.form->OptionsClick(flow.form->Options); });
        QCOMPARE(flow.folder.errors, QStringList());
        QCOMPARE(flow.form->Refresh, QStringLiteral("3"));
        QVERIFY(!flow.folder.settingsBytes().contains("Refresh="));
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
        OptionsFlow flow(addressesFound ? QStringList()
                                        : QStringList{QStringLiteral("DNShost=127.0.0.1:%1").arg(closedPort())});
        flow.folder.errors.clear();
        const QString port = QString::number(closedPort());
        flow.close({{"3", port, false}});
        QCOMPARE(flow.folder.errors, QStringList());
        QCOMPARE(flow.form->windowTitle(), addressesFound ? flow.caption(u':' + port) : QStringLiteral("Vantelo"));
    }
};

QTEST_MAIN(TestOptionsFlow)
#include "tst_options_flow.moc"
