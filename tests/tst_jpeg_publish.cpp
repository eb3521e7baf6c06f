/*
 * Checks how the viewer page and the scaled slide reach the disk: their bytes, what stays in the
 * target after a failure, and when queued events run. A publishing call writes its target
 * completely, then lets pending events run, and only then returns or throws; if the target could
 * not be written, no events run. The tests watch this with zero-length timers queued beforehand,
 * which can fire only if the call itself processes events. Each test and each data row works in a
 * fresh folder, so nothing left by one can affect the next.
 */
#include "os/errors.h"
#include "publish/scale_jpeg.h"
#include "publish/viewer_page.h"
#include "support/jpeg_fixtures.h"

#include <QtTest>

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <unistd.h>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// What the target holds after scaling. Picture is the scaled source; White is a blank picture of
// the view's size, left when the source loaded but could not be decoded; Empty is a file of 0
// bytes, left when loading failed or the view has no area.
enum class Outcome { Picture, White, Empty };

// Root is not bound by folder permissions, so rows that depend on a write being refused are
// skipped for it.
bool runningAsRoot() { return ::geteuid() == 0; }

QString jpegErrorText(int code) { return QStringLiteral("JPEG error #%1").arg(code); }

// Counts how often queued events ran since it was armed.
class EventProbe final {
public:
    // Queues one timer, which fires the next time events are processed, so runs() goes from 0 to 1
    // however many passes follow. The timer keeps a pointer to this object: a test that expects 0
    // runs has to let the timer fire before the probe goes out of scope.
    void arm()
    {
        QTimer::singleShot(0, [this] { ++m_runs; });
    }
    int runs() const { return m_runs; }

private:
    int m_runs = 0;
};

} // namespace

class TestJpegPublish final : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init() can replace it; path() and fileWith() may be used only
    // between init() and cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    // As the function returns a value, QVERIFY cannot be used in it, and a failed write ends the
    // run.
    QString fileWith(const QString &name, const QByteArray &bytes) const
    {
        const QString p = path(name);
        if (!writeBytes(p, bytes))
            qFatal("cannot write %s", qPrintable(p));
        return p;
    }

private slots:
    // Qt Test calls this before each test and each data row, and cleanup() after it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        // Read-only folders made by a test must become removable again.
        QDirIterator it(m_dir->path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        // Gives the owner full access to each subfolder; entries cannot be deleted from a folder
        // without write permission. This has to come before the reset, which removes the tree.
        while (it.hasNext())
            QFile::setPermissions(it.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_dir.reset();
    }

    // Fixes the page byte for byte. Lines end in a lone carriage return, and only the last one
    // ends in CR LF, so an editor or a text-mode write that changes line ends would break the
    // match.
    void pageBytes()
    {
        const QByteArray expected = "<html><head>\r"
                                    "<script language=\"JavaScript\">\r"
                                    "function doLoad()\r"
                                    "{ setTimeout(\"refresh()\", 3000); } </script>\r"
                                    "<script language=\"JavaScript1.2\">\r"
                                    "function refresh()\r"
                                    "{ window.location.reload( true ); } \r"
                                    "</script></head><body bgcolor=\"white\" onload=\"doLoad()\">\r"
                                    "<img src=\"slide.jpg\" align=\"middle\" width=\"510\" height=\"289\">"
                                    "</body></html>\r\n";
        const QByteArray page = ViewerPageText(3000, 510, 289);
        QCOMPARE(page.size(), 331);
        QCOMPARE(page, expected);
    }

    // The size follows from the 331 bytes of the page above by counting digits. 15000 has one more
    // than 3000, giving 332. A period and a width of 0 save three and two characters, giving 326.
    // The last row adds 6 for the period, loses 1 for -1 and adds 8 for the height: 344.
    void pageNumbers_data()
    {
        QTest::addColumn<uint>("period");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("line4");
        QTest::addColumn<QByteArray>("line9");
        QTest::addColumn<int>("size");
        QTest::newRow("refresh 15 s") << 15000u << 640 << 480 << QByteArray("{ setTimeout(\"refresh()\", 15000); } </script>")
                                      << QByteArray("<img src=\"slide.jpg\" align=\"middle\" width=\"640\" height=\"480\"></body></html>") << 332;
        QTest::newRow("zero width, zero period") << 0u << 0 << 289 << QByteArray("{ setTimeout(\"refresh()\", 0); } </script>")
                                                 << QByteArray("<img src=\"slide.jpg\" align=\"middle\" width=\"0\" height=\"289\"></body></html>") << 326;
        // The period is unsigned and the sizes are signed, so this row shows that the largest
        // period is not printed as a negative number. The smallest int is written as a subtraction
        // because 2147483648 does not fit in an int.
        QTest::newRow("negative sizes, largest period")
            << 4294967295u << -1 << int(-2147483647 - 1)
            << QByteArray("{ setTimeout(\"refresh()\", 4294967295); } </script>")
            << QByteArray("<img src=\"slide.jpg\" align=\"middle\" width=\"-1\" height=\"-2147483648\"></body></html>") << 344;
    }
    void pageNumbers()
    {
        QFETCH(uint, period);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QByteArray, line4);
        QFETCH(QByteArray, line9);
        QFETCH(int, size);
        const QByteArray page = ViewerPageText(period, width, height);
        QVERIFY(page.endsWith("\r\n"));
        QCOMPARE(page.count('\n'), 1);
        // The final CR LF is cut off first; otherwise the split would give a tenth piece.
        const QList<QByteArray> lines = page.chopped(2).split('\r');
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines[3], line4);
        QCOMPARE(lines[8], line9);
        QCOMPARE(page.size(), size);
    }

    // The old page of 5000 bytes is far longer than the new one, so any rest of it left behind
    // would show.
    void publishPageReplacesWholeFileThenRunsEvents()
    {
        const QString page = fileWith(QStringLiteral("default.htm"), QByteArray(5000, 'x'));
        EventProbe probe;
        QByteArray seenByEvent;
        // Reads the page at the moment events run. It is queued before the probe and is compared
        // afterwards, as a failed check inside the timer would only leave the lambda.
        QTimer::singleShot(0, [&] { seenByEvent = readBytes(page); });
        probe.arm();
        // The folder name ends in a separator and the page name begins with one.
        PublishViewerPage(m_dir->path() + QStringLiteral("//default.htm"), 3000, 510, 289);
        // The call returned with the probe already fired, so the events ran inside it.
        QCOMPARE(probe.runs(), 1);
        QCOMPARE(readBytes(page), ViewerPageText(3000, 510, 289));
        // The file was complete and closed when the events ran.
        QCOMPARE(seenByEvent, ViewerPageText(3000, 510, 289));
        // Hidden files are listed too, so a temporary file left beside the page would be found.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("default.htm")});
    }

    // A page that cannot be written raises InOutError with a text that depends on the cause. A
    // missing folder and a plain file in place of a folder give the same message, while a folder
    // in place of the page gives the system's error number.
    void publishPageFailures_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("needsPermissions");
        QTest::newRow("folder is a plain file") << "plain/default.htm" << "Invalid filename" << false;
        QTest::newRow("folder missing") << "missing/default.htm" << "Invalid filename" << false;
        QTest::newRow("page name is a folder") << "folder" << QStringLiteral("I/O error %1").arg(EISDIR) << false;
        QTest::newRow("folder read-only") << "readonly/default.htm" << "File access denied" << true;
    }
    void publishPageFailures()
    {
        QFETCH(QString, where);
        QFETCH(QString, error);
        QFETCH(bool, needsPermissions);
        if (needsPermissions && runningAsRoot())
            QSKIP("root writes into read-only folders");
        // All obstacles are built for every row, and the row's path picks the one it runs into.
        fileWith(QStringLiteral("plain"), "x");
        QVERIFY(QDir().mkpath(path(QStringLiteral("folder"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("readonly"))));
        // Read and execute without write: the folder can be entered, but no file can be created in
        // it.
        QVERIFY(QFile::setPermissions(path(QStringLiteral("readonly")), QFile::ReadOwner | QFile::ExeOwner));

        EventProbe probe;
        probe.arm();
        try {
            PublishViewerPage(path(where), 3000, 510, 289);
            QFAIL("no error");
        } catch (const InOutError &e) {
            QCOMPARE(e.text(), error);
        }
        // The error left before any events were processed.
        QCOMPARE(probe.runs(), 0);
        // Fires the waiting timer while the probe still exists, and keeps it from running in a
        // later row.
        QCoreApplication::processEvents();
    }

    // An event that runs during publishing may publish the same page again. The outer call has
    // finished writing by then, so the inner page, being the later one, must stay; an outer call
    // that wrote after processing events would bring back the old numbers.
    void nestedPagePublishing()
    {
        const QString page = path(QStringLiteral("default.htm"));
        bool innerDone = false;
        QTimer::singleShot(0, [&] {
            PublishViewerPage(page, 5000, 100, 50);
            innerDone = true;
        });
        PublishViewerPage(page, 3000, 510, 289);
        QVERIFY(innerDone);
        QCOMPARE(readBytes(page), ViewerPageText(5000, 100, 50));
    }

    // The error column holds the text that must be thrown, or an empty string for none. The
    // progressive column describes the target, which takes the flag over from the source.
    void scale_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QSize>("view");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<int>("quadrantsShown");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<QString>("error");

        const QImage picture = quadrants(1024, 768);
        const QSize view(510, 289);
        const QByteArray baseline = makeJpeg(picture, {JpegKind::Colour, false, 30});
        const qsizetype data = findMarker(baseline, 0xDA);

        // The typed parameters convert each value to its column's exact type, which QTest's <<
        // needs; without them {} could not stand for an empty QString.
        const auto add = [](const char *name, const QByteArray &source, QSize view, Outcome outcome, bool progressive,
                            int quadrantsShown, bool grey, const QString &error) {
            QTest::newRow(name) << source << view << int(outcome) << progressive << quadrantsShown << grey << error;
        };
        add("baseline capture at quality 30, squeezed to the view", baseline, view, Outcome::Picture, false,
            4, false, {});
        add("progressive source", makeJpeg(picture, {JpegKind::Colour, true}), view, Outcome::Picture, true,
            4, false, {});
        // The source is sequential, but its several scans are enough for the target to come out
        // progressive.
        add("sequential source in several scans", makeJpeg(picture, {JpegKind::Colour, false, 75, true, true}), view,
            Outcome::Picture, true, 4, false, {});
        add("greyscale source", makeJpeg(picture, {JpegKind::Grey}), view, Outcome::Picture, false, 4, true,
            {});
        add("cmyk source", makeJpeg(picture, {JpegKind::CmykAdobe}), view, Outcome::Picture, false, 4,
            false, {});
        add("ycck source", makeJpeg(picture, {JpegKind::Ycck}), view, Outcome::Picture, false, 4, false, {});
        add("enlarged small source", makeJpeg(quadrants(64, 48)), QSize(640, 480), Outcome::Picture, false,
            4, false, {});
        // A cut source is no error. Only the two upper quadrants are checked, because the lower
        // ones did not arrive.
        add("truncated source", baseline.left(data + (baseline.size() - data) / 3), view, Outcome::Picture, false,
            2, false, {});
        add("view width 0", baseline, QSize(0, 289), Outcome::Empty, false, 0, false, {});
        add("view height 0", baseline, QSize(510, 0), Outcome::Empty, false, 0, false, {});
        add("png saved as .jpg", pngOf(quadrants(8, 8)), view, Outcome::Empty, false, 0, false,
            jpegErrorText(JERR_NO_SOI));
        add("random bytes after SOI", soiThenNoMarker(), view, Outcome::Empty, false, 0, false,
            jpegErrorText(JERR_NO_IMAGE));
        // An empty file loads and fails only when decoded, so the target becomes a white picture
        // and the error is still thrown. In the next row the view has no area, so the same error
        // leaves an empty file.
        add("0-byte source", QByteArray(), view, Outcome::White, false, 0, false,
            jpegErrorText(JERR_INPUT_EMPTY));
        add("0-byte source, view width 0", QByteArray(), QSize(0, 289), Outcome::Empty, false, 0, false,
            jpegErrorText(JERR_INPUT_EMPTY));
        add("header claims 65500 x 65500", withClaimedSize(makeJpeg(quadrants(64, 48)), 65500, 65500), view,
            Outcome::White, false, 0, false, jpegErrorText(JERR_IMAGE_TOO_BIG));
        // The progressive flag is true because loading took it over before the decode failed.
        add("progressive source with a broken scan", withBrokenSecondScan(makeJpeg(picture, {JpegKind::Colour, true})),
            view, Outcome::White, true, 0, false, jpegErrorText(JERR_BAD_PROGRESSION));
    }
    // The target begins as a valid 20 x 20 picture, so a call that wrote nothing would be caught
    // by the size check.
    void scale()
    {
        QFETCH(QByteArray, source);
        QFETCH(QSize, view);
        QFETCH(int, outcome);
        QFETCH(bool, progressive);
        QFETCH(int, quadrantsShown);
        QFETCH(bool, grey);
        QFETCH(QString, error);
        const QString sourceFile = fileWith(QStringLiteral("Slide1.jpg"), source);
        const QString target = fileWith(QStringLiteral("slide.jpg"), makeJpeg(quadrants(20, 20)));

        EventProbe probe;
        probe.arm();
        QString raised;
        try {
            // ScaleJpegFile() takes the height before the width, the reverse of the QSize order
            // used in the table.
            QVERIFY(ScaleJpegFile(sourceFile, target, view.height(), view.width()));
        } catch (const Error &e) {
            // Stays empty if nothing is thrown, so one comparison covers both the rows with an
            // error and those without.
            raised = e.text();
        }
        QCOMPARE(raised, error);
        // The target was written, so the queued events ran, also before an error left.
        QCOMPARE(probe.runs(), 1);

        const QByteArray written = readBytes(target);
        if (Outcome(outcome) == Outcome::Empty) {
            QCOMPARE(written.size(), 0);
            // There is no header to look at in an empty file.
            return;
        }
        const JpegProbe shape = probeJpeg(written);
        QVERIFY(shape.ok);
        QCOMPARE(QSize(shape.width, shape.height), view);
        QCOMPARE(shape.components, 3);
        QCOMPARE(shape.progressive, progressive);
        // The target has the quality of a new object, 90, whatever the source had; the baseline
        // source was made at 30.
        QCOMPARE(shape.luminanceTable, luminanceTableFor(90));
        const QImage back = QImage::fromData(written, "JPEG");
        QCOMPARE(back.size(), view);
        if (Outcome(outcome) == Outcome::White) {
            // Two opposite corners and the centre. Flat white comes through JPEG unchanged, so the
            // comparison is exact.
            for (const QPoint p : {QPoint(0, 0), QPoint(view.width() / 2, view.height() / 2),
                                   QPoint(view.width() - 1, view.height() - 1)})
                QCOMPARE(back.pixel(p), qRgb(255, 255, 255));
        } else {
            const QString mismatch = quadrantMismatch(back, quadrantsShown, grey);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        }
    }

    // A source that cannot be opened raises FileOpenError, but the target is still written and
    // ends up with 0 bytes in place of the old slide.
    void scaleUnreadableSource_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing source") << "Slide7.jpg" << "No such file or directory";
        QTest::newRow("source is a folder") << "folder.jpg" << "Is a directory";
    }
    void scaleUnreadableSource()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QVERIFY(QDir().mkpath(path(QStringLiteral("folder.jpg"))));
        const QString target = fileWith(QStringLiteral("slide.jpg"), makeJpeg(quadrants(20, 20)));
        try {
            ScaleJpegFile(path(name), target, 289, 510);
            QFAIL("no error");
        } catch (const FileOpenError &e) {
            QCOMPARE(e.text(), QStringLiteral("Cannot open file \"%1\". %2").arg(path(name), reason));
        }
        QCOMPARE(QFileInfo(target).size(), 0);
    }

    // An unwritable target is not reported: the call still returns true, the old slide stays and
    // no events run. An error from the source still comes out, as the row with the missing source
    // shows.
    void scaleTargetNotWritable_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("sourceMissing");
        QTest::addColumn<bool>("needsPermissions");
        QTest::newRow("target is a folder") << "slide.jpg" << false << false;
        QTest::newRow("target's folder is a plain file") << "plain/slide.jpg" << false << false;
        QTest::newRow("target is a folder, source missing") << "slide.jpg" << true << false;
        // The folder around this file is writable, so renaming a new file over it would be
        // possible. The old slide must survive all the same.
        QTest::newRow("read-only slide.jpg") << "readonly.jpg" << false << false;
        QTest::newRow("read-only folder") << "rofolder/slide.jpg" << false << true;
    }
    void scaleTargetNotWritable()
    {
        QFETCH(QString, target);
        QFETCH(bool, sourceMissing);
        QFETCH(bool, needsPermissions);
        if (needsPermissions && runningAsRoot())
            QSKIP("root writes whatever the permissions say");
        QVERIFY(QDir().mkpath(path(QStringLiteral("slide.jpg"))));
        fileWith(QStringLiteral("plain"), "x");
        const QByteArray old = makeJpeg(quadrants(20, 20));
        fileWith(QStringLiteral("readonly.jpg"), old);
        QVERIFY(QFile::setPermissions(path(QStringLiteral("readonly.jpg")), QFile::ReadOwner));
        QVERIFY(QDir().mkpath(path(QStringLiteral("rofolder"))));
        fileWith(QStringLiteral("rofolder/slide.jpg"), old);
        // Done last, since the old slide has to be written into the folder first.
        QVERIFY(QFile::setPermissions(path(QStringLiteral("rofolder")), QFile::ReadOwner | QFile::ExeOwner));
        const QString source = sourceMissing ? path(QStringLiteral("missing.jpg"))
                                             : fileWith(QStringLiteral("Slide1.jpg"), makeJpeg(quadrants(64, 48)));

        EventProbe probe;
        probe.arm();
        if (sourceMissing)
            QVERIFY_THROWS_EXCEPTION(FileOpenError, ScaleJpegFile(source, path(target), 289, 510));
        else
            QVERIFY(ScaleJpegFile(source, path(target), 289, 510));
        QCOMPARE(probe.runs(), 0);
        // Lets the armed timer fire before the probe is destroyed.
        QCoreApplication::processEvents();

        // In the rows where the target is a folder or lies below a plain file, there is no old
        // content to compare.
        if (QFileInfo(path(target)).isFile())
            QCOMPARE(readBytes(path(target)), old);
        // No temporary file is left behind.
        QDirIterator it(m_dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        // The fixtures have no names that begin with a dot, so a hidden file can only come from
        // the call. next() moves on, and filePath() then names the same entry in the message.
        while (it.hasNext())
            QVERIFY2(!it.next().contains(QStringLiteral("/.")), qPrintable(it.filePath()));
    }

    // The same rule as for nested pages: the slide published from within the event pass is the
    // later one and must remain. The sources differ in size and colour, so 64 x 48 and blue can
    // only come from the inner call.
    void nestedScalePublishing()
    {
        const QString outer = fileWith(QStringLiteral("Slide1.jpg"), makeJpeg(quadrants(128, 96)));
        QImage blue(64, 48, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        const QString inner = fileWith(QStringLiteral("Slide2.jpg"), makeJpeg(blue));
        const QString target = path(QStringLiteral("slide.jpg"));
        bool innerResult = false;
        QTimer::singleShot(0, [&] { innerResult = ScaleJpegFile(inner, target, 48, 64); });
        QVERIFY(ScaleJpegFile(outer, target, 96, 128));
        QVERIFY(innerResult);
        const QImage published = QImage::fromData(readBytes(target), "JPEG");
        QCOMPARE(published.size(), QSize(64, 48));
        QVERIFY(nearColour(published.pixel(5, 5), qRgb(0, 0, 255)));
    }
};

// Provides the QCoreApplication that timers and event processing need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestJpegPublish)
#include "tst_jpeg_publish.moc"
