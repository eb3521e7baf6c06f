// The program on a screen scaled by 2: what it publishes is in the screen's own pixels, and
// what it draws is sharp at them.

#include "support/program_folder.h"
#include "support/widget_support.h"

#include "toolkit/image_view.h"
#include "toolkit/label.h"
#include "toolkit/speed_button.h"
#include "ui/join_window.h"
#include "ui/options_dialog.h"
#include "ui/options_host.h"
#include "ui/qr_code.h"
#include "ui/shadow_label.h"

#include <QApplication>
#include <QFile>
#include <QtTest>

using namespace vantelo;
using namespace vantelo::test;

namespace {

QSize jpegSize(const QString &path)
{
    const QImage image(path);
    return image.size();
}

class NoHost final : public IOptionsHost {
public:
    void StopServing() override {}
    void StartServing() override {}
    QString SettingsFile() const override { return {}; }
    void ApplyScreenMode(bool) override {}
    void SetServerPort(const QString &) override {}
    void HideStepButtons() override {}
};

} // namespace

class TestHiDpi final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }

    void publishedSizesAreInPhysicalPixels()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("SendScreen=1")});
        TForm1 &form = folder.start();
        QCOMPARE(folder.errors, QStringList());
        QCOMPARE(form.ClientWidth(), 510);
        QCOMPARE(form.ViewWidth, 1020);
        QCOMPARE(form.ViewHeight, 578);
        QFile page(folder.path(QStringLiteral("default.htm")));
        QVERIFY(page.open(QIODevice::ReadOnly));
        QVERIFY(page.readAll().contains("width=\"1020\" height=\"578\""));
        QCOMPARE(jpegSize(folder.path(QStringLiteral("slide.jpg"))), QSize(1020, 578));
    }

    // A glyph drawn at the screen's pixels is more than its small drawing blown up.
    void glyphsAreDrawnAtTheScreensPixels()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        for (TSpeedButton *button : {form.Showbtn, form.Options, form.PriorBtn, form.NextBtn}) {
            const QPixmap sharp = button->icon().pixmap(button->iconSize(), 2.0);
            QCOMPARE(sharp.size(), button->iconSize() * 2);
            QCOMPARE(sharp.devicePixelRatio(), 2.0);
            const QImage blownUp = button->icon().pixmap(button->iconSize(), 1.0).toImage().scaled(sharp.size());
            QVERIFY(sharp.toImage().convertToFormat(blownUp.format()) != blownUp);
        }
        QCOMPARE(form.windowIcon().pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));
    }

    // The join window's code at the screen's pixels: whole pixels per module, at least two,
    // as a phone's camera reads it off a screen scaled by 2.
    void joinCodeIsCrisp()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        guarded([&] { form.JoinClick(&form); });
        JoinWindow *join = form.joinWindow();
        QVERIFY(join && QTest::qWaitForWindowExposed(join));
        const QPixmap shot = join->QrCode->grab();
        QCOMPARE(shot.devicePixelRatio(), 2.0);
        QString failure;
        const int module = readQrCode(shot.toImage().convertToFormat(QImage::Format_RGB32),
                                      QrModules::encode(join->QrCode->text().toUtf8()), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(module, join->QrCode->modulePixels(2.0));
        QVERIFY(module >= 2);
    }

    void dialogCaptionsShowWhole()
    {
        NoHost host;
        TForm2 dialog(host, false);
        for (TLabel *label : dialog.findChildren<TLabel *>()) {
            QVERIFY2(dialog.rect().contains(label->geometry()), qPrintable(label->text()));
            QVERIFY2(showsWholeText(*label), qPrintable(label->text()));
        }
    }
};

int main(int argc, char *argv[])
{
    // Before the application exists: Qt reads the factor once.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
