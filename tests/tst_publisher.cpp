// Every step that publishes goes through the publisher, which announces each picture that
// lands once, with its number, and knows what it was made from; the window hands each one to
// the live page and the push server.

#include "support/program_folder.h"

#include "net/server/http_server.h"
#include "publish/publisher.h"
#include "support/raw_http.h"
#include "support/served_site.h"
#include "toolkit/image_view.h"
#include "toolkit/timer.h"
#include "ui/options_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using namespace vantelo;
using namespace vantelo::test;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

enum class Step { Pick, Next, Prior, LeftClick, RightClick, Resize, CaptureTick, OptionsToScreen, OptionsToSlides };

QString makeSeries(const ProgramFolder &folder)
{
    const QString dir = folder.path(QStringLiteral("talk"));
    QDir().mkpath(dir);
    for (int n = 1; n <= 3; ++n)
        writeJpeg(dir + QStringLiteral("/Slide%1.jpg").arg(n), QSize(64, 48), n == 2 ? Qt::red : Qt::blue);
    return dir;
}

// Shows the options dialog from the window and closes it with the mode ticked as given.
void closeOptionsWith(TForm1 &form, bool screenMode)
{
    TForm2 dialog(form.optionsHost(), form.ScreenMode, &form);
    form.setOptionsDialog(&dialog);
    QTimer::singleShot(0, &dialog, [&] {
        dialog.CheckBox1->setChecked(screenMode);
        dialog.reject();
    });
    form.OptionsClick(&form);
    form.setOptionsDialog(nullptr);
}

// A push server that records the body of each POST and answers it 201.
class PushRecorder final : public QTcpServer {
public:
    PushRecorder()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    input[socket] += socket->readAll();
                    const qsizetype end = input[socket].indexOf("\r\n\r\n");
                    // The number is the body; it comes with the head or after it.
                    if (end < 0 || end + 4 == input[socket].size())
                        return;
                    bodies.append(input[socket].sliced(end + 4));
                    socket->write("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QList<QByteArray> bodies;
    QHash<QTcpSocket *, QByteArray> input;
};

} // namespace

class TestPublisher final : public QObject {
    Q_OBJECT
private slots:
    void everyPathAnnouncesEachPicture_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("screenMode");   // the mode the step starts in
        QTest::addColumn<int>("pictures");      // announced by the step
        QTest::addColumn<QString>("source");    // what the last one was made from, in the folder

        QTest::newRow("pick a series") << Step::Pick << false << 1 << "talk/Slide2.jpg";
        QTest::newRow("next") << Step::Next << false << 1 << "talk/Slide3.jpg";
        QTest::newRow("next past the end") << Step::Next << false << 0 << "talk/Slide3.jpg";
        QTest::newRow("prior") << Step::Prior << false << 1 << "talk/Slide1.jpg";
        QTest::newRow("left click on the slide") << Step::LeftClick << false << 1 << "talk/Slide3.jpg";
        QTest::newRow("right click on the slide") << Step::RightClick << false << 1 << "talk/Slide1.jpg";
        QTest::newRow("resize writes only the page") << Step::Resize << false << 0 << "talk/Slide2.jpg";
        QTest::newRow("capture tick") << Step::CaptureTick << true << 1 << "Slide2.jpg";
        QTest::newRow("options closed into screen mode") << Step::OptionsToScreen << false << 1 << "Slide1.jpg";
        QTest::newRow("options closed in slide mode") << Step::OptionsToSlides << false << 0 << "talk/Slide2.jpg";
    }
    void everyPathAnnouncesEachPicture()
    {
        QFETCH(Step, step);
        QFETCH(bool, screenMode);
        QFETCH(int, pictures);
        QFETCH(QString, source);

        ProgramFolder folder;
        if (screenMode)
            folder.writeSettings({QStringLiteral("SendScreen=1")});
        TForm1 &form = folder.start();
        Publisher &publisher = form.publisher();
        if (!screenMode) {
            folder.chooser->answers.push_back(makeSeries(folder) + QStringLiteral("/Slide2.jpg"));
            if (step != Step::Pick)
                form.ShowBtnClick(&form);
        }
        if (step == Step::Next && pictures == 0)
            form.NextBtnClick(&form);
        const qint64 before = publisher.generation();
        QSignalSpy announced(&publisher, &Publisher::picturePublished);

        switch (step) {
        case Step::Pick: form.ShowBtnClick(&form); break;
        case Step::Next: form.NextBtnClick(&form); break;
        case Step::Prior: form.PriorBtnClick(&form); break;
        case Step::LeftClick: form.Image1MouseUp(form.Image1, Qt::LeftButton); break;
        case Step::RightClick: form.Image1MouseUp(form.Image1, Qt::RightButton); break;
        case Step::Resize: form.resize(form.width() + 40, form.height() + 30); QCoreApplication::processEvents(); break;
        case Step::CaptureTick: form.Timer1Timer(form.Timer1); break;
        case Step::OptionsToScreen: closeOptionsWith(form, true); break;
        case Step::OptionsToSlides: closeOptionsWith(form, false); break;
        }

        QVERIFY(folder.errors.isEmpty());
        QCOMPARE(announced.size(), pictures);
        QCOMPARE(publisher.generation(), before + pictures);
        for (int i = 0; i < announced.size(); ++i)
            QCOMPARE(announced.at(i).at(0).toLongLong(), before + i + 1);
        QCOMPARE(publisher.fullSource(), folder.path(source));
        QCOMPARE(publisher.pictureBytes(), readAll(folder.path(QStringLiteral("slide.jpg"))));
        folder.stop();
    }

    // A picture that could not be written is not announced: viewers keep the one before.
    void unwrittenPictureIsNotAnnounced()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        folder.chooser->answers.push_back(makeSeries(folder) + QStringLiteral("/Slide1.jpg"));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("slide.jpg")));
        QSignalSpy announced(&form.publisher(), &Publisher::picturePublished);
        form.ShowBtnClick(&form);
        QCOMPARE(announced.size(), 0);
        QCOMPARE(form.publisher().generation(), 0);
        folder.stop();
    }

    // The pictures an earlier run left in the folder are not this run's until it writes them.
    void earlierPicturesAreStaleUntilWritten()
    {
        ProgramFolder folder;
        for (const char *name : {"slide.jpg", "Slide1.jpg", "Slide2.jpg"})
            writeJpeg(folder.path(QString::fromLatin1(name)), QSize(8, 8), Qt::black);
        folder.writeSettings({QStringLiteral("SendScreen=1")});
        TForm1 &form = folder.start();
        const Publisher &publisher = form.publisher();
        // Entering screen mode wrote the first capture and the picture.
        QVERIFY(!publisher.isStalePicture("slide.jpg"));
        QVERIFY(!publisher.isStalePicture("Slide1.jpg"));
        QVERIFY(publisher.isStalePicture("Slide2.jpg"));
        QVERIFY(!publisher.isStalePicture("default.htm"));
        QVERIFY(!publisher.isStalePicture("Slide3.jpg"));
        form.Timer1Timer(form.Timer1);
        QVERIFY(!publisher.isStalePicture("Slide2.jpg"));
        folder.stop();
    }

    // Requests and clicks that run while a picture is published (the queued events run once
    // it is written) find it announced and held, never the file ahead of what is held; a
    // step nested there publishes after it, and what is held is the file's.
    void eventsDuringPublishingFindThePictureAnnounced()
    {
        ProgramFolder folder;
        const QString dir = makeSeries(folder);
        Publisher publisher;
        publisher.setFolder(folder.path() + u'/');
        QSignalSpy announced(&publisher, &Publisher::picturePublished);
        const QString target = folder.path(QStringLiteral("slide.jpg"));
        qint64 seenGeneration = -1;
        qsizetype seenAnnounced = -1;
        bool heldIsFile = false;
        QTimer::singleShot(0, [&] {
            seenGeneration = publisher.generation();
            seenAnnounced = announced.size();
            heldIsFile = publisher.pictureBytes() == readAll(target);
            publisher.publishPicture(dir + QStringLiteral("/Slide2.jpg"), 48, 64);
        });
        publisher.publishPicture(dir + QStringLiteral("/Slide1.jpg"), 48, 64);
        QCOMPARE(seenGeneration, 1);
        QCOMPARE(seenAnnounced, 1);
        QVERIFY(heldIsFile);
        QCOMPARE(announced.size(), 2);
        QCOMPARE(publisher.generation(), 2);
        QCOMPARE(publisher.fullSource(), dir + QStringLiteral("/Slide2.jpg"));
        QCOMPARE(publisher.pictureBytes(), readAll(target));
    }

    // The window hands each picture to the live page's handler in front of its files, and,
    // with LivePublishURL set, posts its number to the push server.
    void liveViewersFollowThePublisher()
    {
        PushRecorder push;
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("LivePublishURL=http://127.0.0.1:%1/pub").arg(push.serverPort())});
        TForm1 &form = folder.start();
        const QString dir = makeSeries(folder);
        folder.chooser->answers.push_back(dir + QStringLiteral("/Slide1.jpg"));
        form.ShowBtnClick(&form);
        QVERIFY(folder.errors.isEmpty());
        const quint16 port = form.HttpServer1->boundPort();

        RawHttpClient events(port);
        events.send(getRequest("/events"));
        QByteArray received;
        QVERIFY(QTest::qWaitFor([&] { return (received += events.takeReceived()).contains("data: 1\n\n"); }));
        form.NextBtnClick(&form);
        QVERIFY(QTest::qWaitFor([&] { return (received += events.takeReceived()).contains("data: 2\n\n"); }));
        QVERIFY(QTest::qWaitFor([&] { return push.bodies == QList<QByteArray>({"1", "2"}); }));

        const auto picture = fetchOnce(port, getRequest("/slide.jpg?g=2"));
        QVERIFY(picture);
        QVERIFY(picture->body == readAll(folder.path(QStringLiteral("slide.jpg"))));
        const auto full = fetchOnce(port, getRequest("/full.jpg?g=2"));
        QVERIFY(full);
        QVERIFY(full->body == readAll(dir + QStringLiteral("/Slide2.jpg")));
        folder.stop();
    }

    void wrongPushAddressIsTold()
    {
        ProgramFolder folder;
        folder.writeSettings({QStringLiteral("LivePublishURL=ftp://127.0.0.1/pub")});
        folder.start();
        QCOMPARE(folder.errors.size(), 1);
        QVERIFY(folder.errors.front().contains(QStringLiteral("LivePublishURL \"ftp://127.0.0.1/pub\"")));
        // The settings file stays as it was.
        folder.stop();
        QVERIFY(folder.settingsBytes().contains("LivePublishURL=ftp://127.0.0.1/pub"));
    }
};

QTEST_MAIN(TestPublisher)
#include "tst_publisher.moc"
