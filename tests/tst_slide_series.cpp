// Choosing a slide series and stepping through it, with a fake file dialog.

#include "support/jpeg_fixtures.h"
#include "support/program_folder.h"

#include "net/server/http_server.h"
#include "os/guard.h"
#include "publish/slide_name.h"
#include "toolkit/image_view.h"
#include "toolkit/speed_button.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>

#include <jpeglib.h>
#include <jerror.h>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// Slide n gets entry n % 6, so neighbouring slides always differ in colour. makeSeries has the 6
// written out, so the two must change together. White and magenta are left out, as damagedSlides
// uses them for a failed picture and for the one before it.
const QColor SLIDE_COLOURS[] = {Qt::black, Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};

// A folder "talks.d" (with a dot in its name) beside the program, holding Slide<n>.jpg.
QString makeSeries(const ProgramFolder &folder, std::initializer_list<int> numbers)
{
    const QString dir = folder.path(QStringLiteral("talks.d"));
    QDir().mkpath(dir);
    for (int n : numbers)
        writeJpeg(dir + QStringLiteral("/Slide%1.jpg").arg(n), QSize(64, 48), SLIDE_COLOURS[n % 6]);
    return dir;
}

// Judges what viewers get by the colour at its centre, which stays comparable although slides are
// scaled on publishing.
QColor published(const ProgramFolder &folder) { return centreColour(folder.path(QStringLiteral("slide.jpg"))); }

// What slide.jpg holds after a step with a damaged slide.
enum class Published { Unchanged, White, Picture };

} // namespace

// Each test has its own ProgramFolder and form. An answer is queued in the fake chooser before
// ShowBtnClick asks for it, the handlers are called through guarded, and the outcome is read from
// three places: the form's fields, folder.errors and the published slide.jpg.
class TestSlideSeries final : public QObject {
    Q_OBJECT
private slots:
    // The extension starts at the last dot of the file name, and one or two digits at the end of
    // the rest become the number. If the last character is no digit, it is still given as the
    // number text but also stays in the base.
    void nameSplitting_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("number");
        QTest::newRow("one digit") << "/talks/Slide1.jpg" << "/talks/Slide" << ".jpg" << "1";
        QTest::newRow("two digits") << "/talks/Slide12.jpg" << "/talks/Slide" << ".jpg" << "12";
        // Two digits at most are taken, yet base, number and extension still join up to the chosen
        // name: "Slide1" + "23" + ".jpg".
        QTest::newRow("three digits keep one") << "/talks/Slide123.jpg" << "/talks/Slide1" << ".jpg" << "23";
        // The number stays text here and keeps its zero; what becomes of it as an integer is shown
        // by the padded row of failedChoices.
        QTest::newRow("zero padded") << "/talks/Slide07.jpg" << "/talks/Slide" << ".jpg" << "07";
        QTest::newRow("dot in folder and name") << "/my.talks/Page3.final.jpg" << "/my.talks/Page3.final" << ".jpg" << "l";
        QTest::newRow("no digit") << "/talks/Intro.jpg" << "/talks/Intro" << ".jpg" << "o";
        // A dot in a folder name must not be taken for the start of an extension, or the path
        // would be cut in the middle of the folder.
        QTest::newRow("dot only in folder") << "/my.talks/Slide2" << "/my.talks/Slide" << "" << "2";
        QTest::newRow("digits only") << "/t/42.jpg" << "/t/" << ".jpg" << "42";
    }
    void nameSplitting()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, base);
        QFETCH(QString, ext);
        QFETCH(QString, number);
        const SlideName name = splitSlideName(chosen);
        QCOMPARE(name.base, base);
        QCOMPARE(name.ext, ext);
        QCOMPARE(name.numberText, number);
    }

    void pickAndStepThroughASeries()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        const QString dir = makeSeries(folder, {1, 2, 3});
        // Queued before the click, because the handler asks the chooser and goes on with its
        // answer in the same call.
        folder.chooser->answers.push_back(dir + QStringLiteral("/Slide1.jpg"));
        guarded([&] { form.ShowBtnClick(form.Showbtn); });
        QCOMPARE(folder.errors, QStringList());
        QCOMPARE(folder.chooser->requests.size(), 1);
        QCOMPARE(folder.chooser->requests[0].title, QStringLiteral("Select 1st Slide"));
        QCOMPARE(folder.chooser->requests[0].filter, QStringLiteral("Graphics (jpg)|*.jpg|All Files|*.*"));
        QCOMPARE(form.SlideBase, dir + QStringLiteral("/Slide"));
        QCOMPARE(form.SlideExt, QStringLiteral(".jpg"));
        QCOMPARE(form.SlideNumber, 1);
        // The folder is remembered with its closing slash, and the next choice starts there.
        QCOMPARE(form.Files.InitialDir, dir + u'/');
        QVERIFY(!form.PriorBtn->isHidden() && !form.NextBtn->isHidden());
        QVERIFY(form.HttpServer1->isListening());
        QVERIFY(similar(published(folder), SLIDE_COLOURS[1]));

        // The Next button and a left click on the picture take the same step: 1 to 2, then 2 to 3.
        guarded([&] { form.NextBtnClick(form.NextBtn); });
        guarded([&] { form.Image1MouseUp(form.Image1, Qt::LeftButton); });
        QCOMPARE(form.SlideNumber, 3);
        QCOMPARE(form.HighestSlide, 3);
        QVERIFY(similar(published(folder), SLIDE_COLOURS[3]));
        // The end of the series: nothing changes, nothing is said.
        guarded([&] { form.NextBtnClick(form.NextBtn); });
        QCOMPARE(form.SlideNumber, 3);
        QCOMPARE(folder.errors, QStringList());

        // The right and the middle button both step back: 3 to 2, then 2 to 1.
        guarded([&] { form.Image1MouseUp(form.Image1, Qt::RightButton); });
        guarded([&] { form.Image1MouseUp(form.Image1, Qt::MiddleButton); });
        QCOMPARE(form.SlideNumber, 1);
        QVERIFY(similar(published(folder), SLIDE_COLOURS[1]));
        // Stepping back counts down before it loads, so the number becomes 0 although there is no
        // Slide0.jpg. The failed load is reported, and slide.jpg keeps showing slide 1.
        guarded([&] { form.PriorBtnClick(form.PriorBtn); });
        QCOMPARE(form.SlideNumber, 0);
        QCOMPARE(folder.errors.size(), 1);
        QCOMPARE(folder.errors[0], QStringLiteral("Cannot open file \"%1/Slide0.jpg\". No such file or directory").arg(dir));
        QVERIFY(similar(published(folder), SLIDE_COLOURS[1]));
        // 0 is the lowest number: a further step back neither goes to -1 nor tries the load again,
        // so no second error appears.
        guarded([&] { form.PriorBtnClick(form.PriorBtn); });
        QCOMPARE(form.SlideNumber, 0);
        QCOMPARE(folder.errors.size(), 1);
        guarded([&] { form.NextBtnClick(form.NextBtn); });
        QCOMPARE(form.SlideNumber, 1);
        // Stepping back and forth does not lower the highest slide reached.
        QCOMPARE(form.HighestSlide, 3);
    }

    void stepsAcrossTwoDigits()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        // Slide9 gives a number of one digit and the steps go on to 10 and 11. The names must be
        // built from the plain number, neither padded nor held to the width of the first one.
        const QString dir = makeSeries(folder, {9, 10, 11});
        folder.chooser->answers.push_back(dir + QStringLiteral("/Slide9.jpg"));
        guarded([&] { form.ShowBtnClick(nullptr); });
        guarded([&] { form.NextBtnClick(nullptr); });
        guarded([&] { form.NextBtnClick(nullptr); });
        QCOMPARE(form.SlideNumber, 11);
        QVERIFY(similar(published(folder), SLIDE_COLOURS[11 % 6]));
    }

    void failedChoices_data()
    {
        QTest::addColumn<QString>("chosen"); // relative to the program folder
        QTest::addColumn<QString>("error");  // %1 is the program folder
        QTest::addColumn<QString>("base");   // expected SlideBase afterwards
        QTest::addColumn<QString>("ext");
        QTest::addColumn<int>("number"); // -1: unchanged
        // Where the view does not take the file, SlideBase is left holding the whole chosen path,
        // SlideExt is empty and the number is untouched. This row and the next three end that way.
        QTest::newRow("not a picture kind") << "notes.txt" << "Unknown picture file extension (.txt)" << "%1/notes.txt" << "" << -1;
        QTest::newRow("not a JPEG") << "fake.jpg" << "JPEG error #" << "%1/fake.jpg" << "" << -1;
        QTest::newRow("missing") << "gone.jpg" << "Cannot open file \"%1/gone.jpg\". No such file or directory"
                                 << "%1/gone.jpg" << "" << -1;
        QTest::newRow("a folder") << "Slides9.jpg"
                                  << "Cannot open file \"%1/Slides9.jpg\". Is a directory" << "%1/Slides9.jpg" << "" << -1;
        // The picture itself loads, so the name does get split, and then the "o" fails as a
        // number. Base and extension are already the new ones while the number is still the old
        // one.
        QTest::newRow("no number") << "Intro.jpg" << "'o' is not a valid integer value" << "%1/Intro" << ".jpg" << -1;
        // Slide07.jpg exists and is taken by the view, but "07" becomes the integer 7 and
        // publishing looks for Slide7.jpg. The number therefore stays at 7 with nothing published.
        QTest::newRow("padded, unpadded missing") << "Slide07.jpg" << "Cannot open file \"%1/Slide7.jpg\". No such file or directory"
                                                  << "%1/Slide" << ".jpg" << 7;
    }
    void failedChoices()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, error);
        QFETCH(QString, base);
        QFETCH(QString, ext);
        QFETCH(int, number);
        ProgramFolder folder;
        TForm1 &form = folder.start();
        {
            // The block around these two files closes them, and so writes out their buffers,
            // before the program reads them.
            QFile text(folder.path(QStringLiteral("notes.txt")));
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("hello");
            QFile fake(folder.path(QStringLiteral("fake.jpg")));
            QVERIFY(fake.open(QIODevice::WriteOnly));
            // Starts like a PNG under a .jpg name, so the extension is accepted and the decoder
            // has to refuse the content.
            fake.write("\x89PNG\r\n\x1a\nnot really");
        }
        // A folder whose name looks like a slide: opening it must end in an error message, not in
        // an empty picture.
        QDir(folder.path()).mkdir(QStringLiteral("Slides9.jpg"));
        writeJpeg(folder.path(QStringLiteral("Intro.jpg")), QSize(16, 16), Qt::red);
        writeJpeg(folder.path(QStringLiteral("Slide07.jpg")), QSize(16, 16), Qt::red);
        // Rows with -1 expect this value again, whatever number the form starts with.
        const int numberBefore = form.SlideNumber;

        folder.chooser->answers.push_back(folder.path(chosen));
        guarded([&] { form.ShowBtnClick(nullptr); });
        QCOMPARE(folder.errors.size(), 1);
        // Only the start is compared, since the row with a bad JPEG gives the message without its
        // error number.
        QVERIFY2(folder.errors[0].startsWith(error.arg(folder.path())), qPrintable(folder.errors[0]));
        QCOMPARE(form.SlideBase, base.arg(folder.path()));
        QCOMPARE(form.SlideExt, ext);
        QCOMPARE(form.SlideNumber, number < 0 ? numberBefore : number);
        // Even a choice that fails moves the starting folder of the next dialog.
        QCOMPARE(form.Files.InitialDir, folder.path() + u'/');
        QVERIFY(!form.HttpServer1->isListening());
    }

    // The view reads only a slide's header, so a damaged slide whose header parses is still
    // taken: the step goes on, and publishing it tells the decoder's error and leaves a white
    // picture. A slide whose header does not parse stops the step at the view.
    void damagedSlides_data()
    {
        QTest::addColumn<bool>("next");             // the damaged slide is Slide2, reached by Next
        QTest::addColumn<QByteArray>("content");    // of the damaged slide
        QTest::addColumn<int>("error");             // JPEG error number shown; 0: none
        QTest::addColumn<bool>("taken");            // the step went past the view
        QTest::addColumn<int>("outcome");           // Published
        // The four colours of quadrants make it visible which part of a cut file was still
        // decoded.
        const QByteArray good = makeJpeg(quadrants(256, 192));
        // Only a file with several scans has a second one to break, hence the progressive copy.
        const QByteArray progressive = makeJpeg(quadrants(256, 192), {JpegKind::Colour, true});
        // Error, taken and outcome are independent columns. The truncated scan gives no error, as
        // libjpeg only warns and fills in the rest. The empty file and the broken scan pass the
        // view and fail on publishing, which leaves white. The other two stop at the view, so
        // slide.jpg stays as it was. Cutting at marker 0xDA, the start of the first scan, leaves
        // the headers alone.
        const struct {
            const char *name;
            QByteArray content;
            int error;
            bool taken;
            Published published;
        } files[] = {
            {"empty", QByteArray(), JERR_INPUT_EMPTY, true, Published::White},
            {"header only", good.left(findMarker(good, 0xDA)), JERR_SOF_NO_SOS, false, Published::Unchanged},
            {"truncated scan", good.left(good.size() * 2 / 3), 0, true, Published::Picture},
            {"broken scan", withBrokenSecondScan(progressive), JERR_BAD_PROGRESSION, true, Published::White},
            {"PNG named .jpg", pngOf(quadrants(64, 48)), JERR_NO_SOI, false, Published::Unchanged},
        };
        for (const auto &file : files) {
            // Each kind of damage is met in two ways: as the picked Slide1, with nothing served
            // yet, and as Slide2, reached from a good Slide1 that is already being served.
            for (const bool next : {false, true}) {
                QTest::addRow("%s, %s", file.name, next ? "next" : "picked")
                    << next << file.content << file.error << file.taken << int(file.published);
            }
        }
    }
    void damagedSlides()
    {
        QFETCH(bool, next);
        QFETCH(QByteArray, content);
        QFETCH(int, error);
        QFETCH(bool, taken);
        QFETCH(int, outcome);
        ProgramFolder folder;
        TForm1 &form = folder.start();
        const QString dir = makeSeries(folder, {1});
        // For a pick this overwrites the good Slide1 just made; for Next it adds a Slide2 after
        // it.
        const QString damaged = dir + QStringLiteral("/Slide%1.jpg").arg(next ? 2 : 1);
        QVERIFY(writeBytes(damaged, content));
        const QString slide = folder.path(QStringLiteral("slide.jpg"));
        // Gives the picked case a known earlier picture. In the Next case the first pick replaces
        // it with slide 1, which is why the bytes to compare are read only after that.
        writeJpeg(slide, QSize(8, 8), Qt::magenta);
        folder.chooser->answers.push_back(dir + QStringLiteral("/Slide1.jpg"));
        if (next) {
            guarded([&] { form.ShowBtnClick(nullptr); });
            QCOMPARE(folder.errors, QStringList());
        }
        const QByteArray before = readBytes(slide);
        // The page exists by now on both paths, and removing it makes a later rewrite visible.
        QVERIFY(QFile::remove(folder.path(QStringLiteral("default.htm"))));

        // The single queued answer is enough for both paths: a pick uses it here, while Next asks
        // for no file and the pick before it has used the answer.
        guarded([&] { next ? form.NextBtnClick(nullptr) : form.ShowBtnClick(nullptr); });

        QCOMPARE(folder.errors, error ? QStringList{QStringLiteral("JPEG error #%1").arg(error)} : QStringList());
        // Next counts the slide it found, taken or not; a pick counts only past the view.
        QCOMPARE(form.SlideNumber, next ? 2 : (taken ? 1 : 0));
        // On the Next path the buttons were shown by the first pick, and the damaged slide does
        // not hide them again.
        QCOMPARE(!form.NextBtn->isHidden(), next || taken);
        // A pick rewrites the page once the view has taken the slide; a step never does.
        QCOMPARE(QFile::exists(folder.path(QStringLiteral("default.htm"))), !next && taken);
        // Serving starts only after a pick that published without an error.
        QCOMPARE(form.HttpServer1->isListening(), next || (taken && error == 0));
        switch (Published(outcome)) {
        case Published::Unchanged:
            QCOMPARE(readBytes(slide), before);
            break;
        case Published::White:
            QVERIFY(similar(published(folder), Qt::white));
            break;
        case Published::Picture:
            // The cut file still shows what it holds: its top left quadrant.
            QCOMPARE(QImage::fromData(readBytes(slide)).size(), QSize(510, 289));
            // The point (20, 20) lies well inside the top left quarter of the 510 by 289 picture,
            // away from the blurred edges between the colours. The tolerance of 40 allows for two
            // rounds of JPEG loss.
            QVERIFY(nearColour(QImage::fromData(readBytes(slide)).pixel(20, 20), quadrantColour(0), 40));
            break;
        }
    }

    void cancelLeavesServingStopped()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        const QString dir = makeSeries(folder, {1});
        folder.chooser->answers.push_back(dir + QStringLiteral("/Slide1.jpg"));
        guarded([&] { form.ShowBtnClick(nullptr); });
        QVERIFY(form.HttpServer1->isListening());
        // An empty optional is the chooser's answer for a cancelled dialog.
        folder.chooser->answers.push_back(std::nullopt);
        guarded([&] { form.ShowBtnClick(nullptr); });
        // Cancelling does not bring back the state before the click: serving has stopped, while
        // the series and its number 1 are kept.
        QVERIFY(!form.HttpServer1->isListening());
        QCOMPARE(form.SlideNumber, 1);
        QCOMPARE(form.ViewerCount, 0);
    }

    // With no series chosen, a forward click must not count up and a backward click must not go
    // below 0 or report a missing file.
    void clickBeforeAnySeriesChangesNothing()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        guarded([&] { form.Image1MouseUp(form.Image1, Qt::LeftButton); });
        guarded([&] { form.Image1MouseUp(form.Image1, Qt::RightButton); });
        QCOMPARE(form.SlideNumber, 0);
        QCOMPARE(folder.errors, QStringList());
    }

    void deletedSlideWhileStepping()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        const QString dir = makeSeries(folder, {1, 2, 3});
        // Starts in the middle of the series, so that the deleted slide is reached by stepping
        // back and a good one can be reached again by stepping forward.
        folder.chooser->answers.push_back(dir + QStringLiteral("/Slide2.jpg"));
        guarded([&] { form.ShowBtnClick(nullptr); });
        QVERIFY(QFile::remove(dir + QStringLiteral("/Slide1.jpg")));
        guarded([&] { form.PriorBtnClick(nullptr); });
        QCOMPARE(form.SlideNumber, 1);
        QCOMPARE(folder.errors.size(), 1);
        // The number is 1 by now but viewers still see slide 2: a failed load does not touch what
        // was published.
        QVERIFY(similar(published(folder), SLIDE_COLOURS[2]));
        guarded([&] { form.NextBtnClick(nullptr); });
        // Next counts from the missing slide, so the user gets back to 2 and is not stuck at the
        // gap.
        QCOMPARE(form.SlideNumber, 2);
    }

    void pipeInPlaceOfASlideIsRefused()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        const QString dir = makeSeries(folder, {1});
        // Opening a pipe for reading normally blocks until something opens it for writing, and
        // nothing does here. A load that simply opened the file would hang the test.
        QVERIFY(::mkfifo(QFile::encodeName(dir + QStringLiteral("/Slide0.jpg")).constData(), 0600) == 0);
        folder.chooser->answers.push_back(dir + QStringLiteral("/Slide1.jpg"));
        guarded([&] { form.ShowBtnClick(nullptr); });
        // Previous does not look before it loads: the pipe must not stall the program.
        guarded([&] { form.PriorBtnClick(nullptr); });
        // The refusal comes as an ordinary file error with the system's text, and the slide
        // published before stays.
        QCOMPARE(folder.errors, QStringList{QStringLiteral("Cannot open file \"%1/Slide0.jpg\". Invalid argument").arg(dir)});
        QVERIFY(similar(published(folder), SLIDE_COLOURS[1]));
    }

    void clicksNestedInAPublishingStep()
    {
        ProgramFolder folder;
        TForm1 &form = folder.start();
        const QString dir = makeSeries(folder, {1, 2, 3, 4});
        folder.chooser->answers.push_back(dir + QStringLiteral("/Slide1.jpg"));
        guarded([&] { form.ShowBtnClick(nullptr); });
        // Two clicks queued meanwhile run inside the first step's event pump.
        for (int i = 0; i < 2; ++i)
            QMetaObject::invokeMethod(&form, [&form] { guarded([&] { form.NextBtnClick(nullptr); }); }, Qt::QueuedConnection);
        // This step goes from 1 to 2, and the two queued ones lead on to 3 and 4. Each must start
        // from the number the step around it has already set, or a slide would be shown twice.
        guarded([&] { form.NextBtnClick(nullptr); });
        // Runs whatever the event pump of the step has left in the queue, so the checks do not
        // depend on how much it handled.
        QCoreApplication::processEvents();
        QCOMPARE(form.SlideNumber, 4);
        QCOMPARE(folder.errors, QStringList());
        // The outer step finishes after the ones nested in it, and must not put slide 2 back over
        // the newer slide 4.
        QVERIFY(similar(published(folder), SLIDE_COLOURS[4]));
    }
};

// The slots run in the order they are declared. A failed check leaves its own slot early, and the
// folder and form on its stack are still cleaned up before the next one runs.
QTEST_MAIN(TestSlideSeries)
#include "tst_slide_series.moc"
