/*
 * Drives TJPEGImage with files and bitmaps built in memory and checks what loading, decoding,
 * stretching, encoding and saving give back. Loading reads the header, so size, progressive flag
 * and bad markers show up at once, while damage in the picture data is reported only by decode()
 * or Stretched(). Encoding is checked from outside: the bytes go through probeJpeg() or Qt's own
 * reader, not back through the class under test. The fixture files share one temporary folder for
 * the whole run, so a test writes its file before it loads it.
 */
#include "image/jpeg_image.h"
#include "os/errors.h"
#include "support/jpeg_fixtures.h"

#include <QtTest>

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// Builds the expected message from the libjpeg enumerator itself. The numbers follow from the
// order of entries in jerror.h, so tests name the constant instead of writing a literal number.
QString jpegErrorText(int code)
{
    return QStringLiteral("JPEG error #%1").arg(code);
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in order of declaration. A
// slot whose name ends in _data fills a table, and the slot without the suffix then runs once for
// each row of it.
class TestJpegImage final : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so files of earlier tests are still present in later ones.
    // The folder is removed when the object is destroyed.
    QTemporaryDir m_dir;

    // Writes a fixture and returns its full path. A name used before gets new content, which the
    // data-driven tests rely on when every row writes the same file. It returns a value, so
    // QVERIFY, which leaves with a plain return, cannot be used here; a failed write ends the
    // whole run instead.
    QString fileWith(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        if (!writeBytes(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    // Runs once before the other slots. If the folder could not be made, the run stops here and
    // not with a misleading failure in each test.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void loadAndDecode_data()
    {
        // The enum travels as an int and is cast back in the test, so it needs no registration
        // with Qt's meta-type system.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<bool>("fullChroma");
        QTest::addColumn<bool>("grey");
        QTest::newRow("baseline colour") << int(JpegKind::Colour) << false << false << false;
        QTest::newRow("progressive colour") << int(JpegKind::Colour) << true << false << false;
        QTest::newRow("baseline 4:4:4") << int(JpegKind::Colour) << false << true << false;
        QTest::newRow("greyscale") << int(JpegKind::Grey) << false << false << true;
        QTest::newRow("progressive greyscale") << int(JpegKind::Grey) << true << false << true;
        // The two plain CMYK rows differ in the Adobe marker, which goes with inverted ink values.
        // Both must decode to the same quadrant colours, so a decoder that treats them alike fails
        // one of them.
        QTest::newRow("cmyk with adobe marker (inverted inks)") << int(JpegKind::CmykAdobe) << false << false << false;
        QTest::newRow("cmyk without adobe marker") << int(JpegKind::CmykPlain) << false << false << false;
        QTest::newRow("ycck") << int(JpegKind::Ycck) << false << false << false;
        QTest::newRow("progressive cmyk") << int(JpegKind::CmykAdobe) << true << false << false;
    }
    void loadAndDecode()
    {
        QFETCH(int, kind);
        QFETCH(bool, progressive);
        QFETCH(bool, fullChroma);
        QFETCH(bool, grey);
        const QByteArray bytes = makeJpeg(quadrants(96, 64), {JpegKind(kind), progressive, 90, fullChroma});
        // An empty file loads without an error, so a fixture that could not be encoded has to be
        // caught before it is written.
        QVERIFY(!bytes.isEmpty());

        TJPEGImage jpeg;
        jpeg.LoadFromFile(fileWith(QStringLiteral("load.jpg"), bytes));
        QCOMPARE(jpeg.Width(), 96);
        QCOMPARE(jpeg.Height(), 64);
        // Known straight after loading, before anything has been decoded.
        QCOMPARE(jpeg.ProgressiveEncoding(), progressive);
        QVERIFY(!jpeg.Empty());

        const QImage picture = jpeg.decode();
        QCOMPARE(picture.size(), QSize(96, 64));
        // quadrantMismatch() returns a description of the first difference, or an empty string
        // when all four quadrants match. The grey flag makes it expect grey levels in place of the
        // colours.
        QVERIFY2(quadrantMismatch(picture, 4, grey).isEmpty(), qPrintable(quadrantMismatch(picture, 4, grey)));
    }

    // The flag describes the loaded file and not an earlier setting. It is checked in both
    // directions: a flag set by hand is cleared by a baseline file, then a progressive file sets
    // it again on the same object.
    void loadTakesOverProgressiveFlag()
    {
        TJPEGImage jpeg;
        jpeg.setProgressiveEncoding(true);
        jpeg.LoadFromFile(fileWith(QStringLiteral("flag.jpg"), makeJpeg(quadrants(16, 16))));
        QCOMPARE(jpeg.ProgressiveEncoding(), false);
        jpeg.LoadFromFile(fileWith(QStringLiteral("flag.jpg"), makeJpeg(quadrants(16, 16), {JpegKind::Colour, true})));
        QCOMPARE(jpeg.ProgressiveEncoding(), true);
    }

    // These files are refused while loading. Content that does not begin with the start marker FF
    // D8 gives JERR_NO_SOI; content that has the marker but no image header after it gives
    // JERR_NO_IMAGE.
    void loadErrors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");

        QTest::newRow("png saved as jpg") << "png.jpg" << pngOf(quadrants(8, 8)) << jpegErrorText(JERR_NO_SOI);
        QTest::newRow("bytes without a marker after SOI")
            << "garbage.jpg" << soiThenNoMarker() << jpegErrorText(JERR_NO_IMAGE);
        QTest::newRow("text file") << "text.jpg" << QByteArray("hello\n") << jpegErrorText(JERR_NO_SOI);
        // The explicit length 2 makes the array exactly the start marker. It passes the first
        // check, and header reading then ends without having found a picture.
        QTest::newRow("SOI alone") << "soi.jpg" << QByteArray("\xFF\xD8", 2) << jpegErrorText(JERR_NO_IMAGE);
    }
    void loadErrors()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        TJPEGImage jpeg;
        try {
            jpeg.LoadFromFile(fileWith(name, content));
            // Reached only when loading did not throw; without it a file that is wrongly accepted
            // would pass the test.
            QFAIL("no error");
        } catch (const JpegError &e) {
            QCOMPARE(e.text(), error);
        }
    }

    // A file that cannot be opened raises FileOpenError, not JpegError, with the full path and the
    // system's reason in the text. A folder counts as such a file even if its name ends in .jpg.
    void openErrors()
    {
        TJPEGImage jpeg;
        const QString missing = m_dir.filePath(QStringLiteral("missing.jpg"));
        try {
            jpeg.LoadFromFile(missing);
            QFAIL("no error");
        } catch (const FileOpenError &e) {
            QCOMPARE(e.text(), QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing));
        }
        const QString folder = m_dir.filePath(QStringLiteral("folder.jpg"));
        QVERIFY(QDir().mkpath(folder));
        try {
            jpeg.LoadFromFile(folder);
            QFAIL("no error");
        } catch (const FileOpenError &e) {
            QCOMPARE(e.text(), QStringLiteral("Cannot open file \"%1\". Is a directory").arg(folder));
        }
    }

    // Zero bytes are a special case: loading accepts them and leaves an empty object of width 0,
    // whereas any other content without a start marker is refused at load. The error is put off
    // until the picture is asked for.
    void emptyFileLoadsAndFailsToDecode()
    {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(fileWith(QStringLiteral("empty.jpg"), {}));
        QVERIFY(jpeg.Empty());
        QCOMPARE(jpeg.Width(), 0);
        try {
            jpeg.decode();
            QFAIL("no error");
        } catch (const JpegError &e) {
            QCOMPARE(e.code(), int(JERR_INPUT_EMPTY));
        }
    }

    // Each file here has a header good enough to load, so the error must come from decoding. The
    // oversized ones are small files with a changed size in the header, which shows that the claim
    // alone is enough to be refused.
    void decodeFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("code");
        const QByteArray small = makeJpeg(quadrants(64, 48));
        const QByteArray progressive = makeJpeg(quadrants(64, 48), {JpegKind::Colour, true});
        QTest::newRow("header claims 65500 x 65500") << withClaimedSize(small, 65500, 65500) << int(JERR_IMAGE_TOO_BIG);
        // 16385 x 16384 is 268451840, which is 2^28 plus 16384, so this is one column over the
        // pixel limit.
        QTest::newRow("header claims just over 2^28 pixels")
            << withClaimedSize(small, 16385, 16384) << int(JERR_IMAGE_TOO_BIG);
        // 16384 x 16384 is exactly 2^28 pixels and passes the pixel limit. A progressive decode
        // must hold all coefficients, though: with full chroma that is 3 components of 2 bytes per
        // pixel, about 1.6 GB, and the memory limit stops it with a different code.
        QTest::newRow("progressive needing over a gigabyte of coefficients")
            << withClaimedSize(makeJpeg(quadrants(64, 48), {JpegKind::Colour, true, 75, true}), 16384, 16384)
            << int(JERR_NO_BACKING_STORE);
        QTest::newRow("progressive scan with a broken band") << withBrokenSecondScan(progressive) << int(JERR_BAD_PROGRESSION);
        // Repeating a scan is cheap in file size but costs a pass over the picture each time, so
        // the number of scans is limited. 1500 repeats are refused here, while 900 are accepted in
        // decodeWithinLimits.
        QTest::newRow("progressive file with endless scans")
            << withRepeatedLastScan(progressive, 1500) << int(JERR_BAD_PROGRESSION);
    }
    void decodeFailures()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        TJPEGImage jpeg;
        jpeg.LoadFromFile(fileWith(QStringLiteral("decode.jpg"), content));
        // Shows that the header was accepted, so the errors below come from decoding and not from
        // loading.
        QVERIFY(jpeg.Width() > 0);
        // The default QSize is invalid and selects decode(); the other two select Stretched().
        // QSize(0, 0) counts as valid, so it checks that a view without area still decodes and
        // reports the same error. The object is reused, so a failed decode must fail in the same
        // way again.
        for (const QSize view : {QSize(), QSize(510, 289), QSize(0, 0)}) {
            try {
                if (view.isValid())
                    jpeg.Stretched(view.width(), view.height());
                else
                    jpeg.decode();
                QFAIL("no error");
            } catch (const JpegError &e) {
                QCOMPARE(e.code(), code);
            }
        }
    }

    // The counterpart of decodeFailures: incomplete or unusual data that must still give a
    // full-sized picture without an error.
    void decodeWithinLimits_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray progressive = makeJpeg(quadrants(64, 48), {JpegKind::Colour, true});
        QTest::newRow("progressive with 900 scans") << withRepeatedLastScan(progressive, 900);
        // 0xDA is the start-of-scan marker. Index 1 asks for the second one, so everything before
        // it is the header and one complete first scan.
        QTest::newRow("cut after the first scan") << progressive.left(findMarker(progressive, 0xDA, 1));
        const QByteArray baseline = makeJpeg(quadrants(64, 48));
        const qsizetype data = findMarker(baseline, 0xDA);
        QTest::newRow("cut in the middle of the data") << baseline.left(data + (baseline.size() - data) / 2);
        // The last two bytes are the end marker; the picture data itself is complete.
        QTest::newRow("no end marker") << baseline.left(baseline.size() - 2);
    }
    void decodeWithinLimits()
    {
        QFETCH(QByteArray, content);
        TJPEGImage jpeg;
        jpeg.LoadFromFile(fileWith(QStringLiteral("within.jpg"), content));
        const QImage picture = jpeg.decode();
        // The tolerance is wide because a picture from the first progressive scan alone is coarse.
        QCOMPARE(picture.size(), QSize(64, 48));
        // What arrived before the cut is there.
        QVERIFY(nearColour(picture.pixel(4, 4), quadrantColour(0), 40));
    }

    // Baseline data runs from top to bottom, so a third of it covers the upper rows only. Row 16
    // must show both upper quadrants, and row 250 must not show the lower right one, which proves
    // that the cut really took data away.
    void truncatedKeepsWhatArrived()
    {
        const QByteArray bytes = makeJpeg(quadrants(256, 256));
        TJPEGImage jpeg;
        const qsizetype data = findMarker(bytes, 0xDA);
        jpeg.LoadFromFile(fileWith(QStringLiteral("cut.jpg"), bytes.left(data + (bytes.size() - data) / 3)));
        const QImage picture = jpeg.decode();
        QCOMPARE(picture.size(), QSize(256, 256));
        QVERIFY(nearColour(picture.pixel(64, 16), quadrantColour(0)));
        QVERIFY(nearColour(picture.pixel(192, 16), quadrantColour(1)));
        QVERIFY(!nearColour(picture.pixel(192, 250), quadrantColour(3)));
    }

    // The quality is held in eight bits and limited to 1..100 only when encoding. So 300 is held
    // as 300 - 256 = 44 and encodes at 44, while -1 is held as 255 and encodes at 100.
    void quality_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("encoded");
        QTest::newRow("30, the capture default") << 30 << 30 << 30;
        QTest::newRow("90") << 90 << 90 << 90;
        QTest::newRow("100") << 100 << 100 << 100;
        QTest::newRow("1") << 1 << 1 << 1;
        QTest::newRow("0 encodes at 1") << 0 << 0 << 1;
        QTest::newRow("256 keeps its low byte 0") << 256 << 0 << 1;
        QTest::newRow("150 encodes at 100") << 150 << 150 << 100;
        QTest::newRow("300 keeps its low byte 44") << 300 << 44 << 44;
        QTest::newRow("-1 is 255 in eight bits") << -1 << 255 << 100;
        QTest::newRow("-200 is 56 in eight bits") << -200 << 56 << 56;
    }
    void quality()
    {
        QFETCH(int, given);
        QFETCH(int, held);
        QFETCH(int, encoded);
        // The capture path: a grabbed picture handed over and saved.
        TJPEGImage jpeg;
        // Set before the bitmap is assigned, so the value has to survive Assign().
        jpeg.setCompressionQuality(given);
        QCOMPARE(jpeg.CompressionQuality(), held);
        jpeg.Assign(quadrants(40, 30));
        const QString path = m_dir.filePath(QStringLiteral("capture.jpg"));
        jpeg.SaveToFile(path);
        const JpegProbe probe = probeJpeg(readBytes(path));
        QVERIFY(probe.ok);
        QCOMPARE(probe.width, 40);
        QCOMPARE(probe.height, 30);
        QCOMPARE(probe.components, 3);
        QCOMPARE(probe.progressive, false);
        QCOMPARE(probe.scans, 1);
        // A JPEG file does not store its quality as a number. It shows in the quantisation table,
        // which is compared with the table for the expected quality.
        QCOMPARE(probe.luminanceTable, luminanceTableFor(encoded));
    }

    // Pins the defaults of a fresh object: quality 90, sequential, empty. The scaled slides depend
    // on them, since their tables are expected to be those of quality 90.
    void newObjectEncodesAtNinety()
    {
        TJPEGImage jpeg;
        QCOMPARE(jpeg.CompressionQuality(), 90);
        QCOMPARE(jpeg.ProgressiveEncoding(), false);
        QVERIFY(jpeg.Empty());
        jpeg.Assign(quadrants(16, 16));
        QCOMPARE(probeJpeg(jpeg.encode()).luminanceTable, luminanceTableFor(90));
    }

    // Whatever the pixel format of the bitmap, the output has three components. 33 x 17 is one
    // column and one row more than whole blocks of 8 or 16 pixels, so the encoder has to fill up
    // partial blocks at both edges.
    void encodeShapes_data()
    {
        QTest::addColumn<QImage>("bitmap");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<int>("scans");
        QTest::newRow("colour, sequential") << quadrants(33, 17) << false << 1;
        // libjpeg's standard progressive script for a three-component colour picture has 10 scans.
        QTest::newRow("colour, progressive") << quadrants(33, 17) << true << 10;
        QTest::newRow("greyscale bitmap gives three components")
            << quadrants(20, 20).convertToFormat(QImage::Format_Grayscale8) << false << 1;
        QTest::newRow("24-bit bitmap") << quadrants(20, 20).convertToFormat(QImage::Format_RGB888) << false << 1;
        QTest::newRow("bitmap with alpha") << quadrants(20, 20).convertToFormat(QImage::Format_ARGB32) << false << 1;
        QTest::newRow("premultiplied alpha")
            << quadrants(20, 20).convertToFormat(QImage::Format_ARGB32_Premultiplied) << false << 1;
        QTest::newRow("one pixel") << quadrants(1, 1) << false << 1;
    }
    void encodeShapes()
    {
        QFETCH(QImage, bitmap);
        QFETCH(bool, progressive);
        QFETCH(int, scans);
        TJPEGImage jpeg;
        jpeg.setProgressiveEncoding(progressive);
        jpeg.Assign(bitmap);
        const QByteArray bytes = jpeg.encode();
        const JpegProbe probe = probeJpeg(bytes);
        QVERIFY(probe.ok);
        QCOMPARE(QSize(probe.width, probe.height), bitmap.size());
        QCOMPARE(probe.components, 3);
        QCOMPARE(probe.progressive, progressive);
        QCOMPARE(probe.scans, scans);
        // Read back with Qt's decoder, so that an error shared by the class's own encoder and
        // decoder cannot hide.
        const QImage back = QImage::fromData(bytes, "JPEG");
        QVERIFY(nearColour(back.pixel(0, 0), bitmap.pixel(0, 0)));
    }

    // A bitmap without area is not an error. It encodes to no bytes, and saving it replaces the
    // target with an empty file; the old content written first shows that the file is really
    // emptied and not just left alone.
    void noAreaEncodesNothing_data()
    {
        QTest::addColumn<QImage>("bitmap");
        QTest::newRow("null bitmap") << QImage();
        QTest::newRow("zero width") << QImage(0, 10, QImage::Format_RGB32);
        QTest::newRow("zero height") << QImage(10, 0, QImage::Format_RGB32);
    }
    void noAreaEncodesNothing()
    {
        QFETCH(QImage, bitmap);
        TJPEGImage jpeg;
        jpeg.Assign(bitmap);
        QVERIFY(jpeg.encode().isEmpty());
        const QString path = fileWith(QStringLiteral("old.jpg"), "old content");
        jpeg.SaveToFile(path);
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    // Assign() discards the loaded bytes, so encode() must compress the new 10 x 8 bitmap. The
    // settings stay: quality 55, which loading did not touch either, and the progressive flag
    // taken from the file.
    void assignDropsLoadedFile()
    {
        TJPEGImage jpeg;
        jpeg.setCompressionQuality(55);
        jpeg.LoadFromFile(fileWith(QStringLiteral("src.jpg"), makeJpeg(quadrants(64, 48), {JpegKind::Colour, true})));
        jpeg.Assign(quadrants(10, 8));
        QCOMPARE(jpeg.Width(), 10);
        QCOMPARE(jpeg.Height(), 8);
        QCOMPARE(jpeg.CompressionQuality(), 55);
        QCOMPARE(jpeg.ProgressiveEncoding(), true);
        const JpegProbe probe = probeJpeg(jpeg.encode());
        QCOMPARE(QSize(probe.width, probe.height), QSize(10, 8));
        QCOMPARE(probe.luminanceTable, luminanceTableFor(55));
    }

    // A loaded picture that was not changed is passed on byte for byte, with no second lossy pass.
    // A grey source makes the difference plain, as encoding it anew would give three components.
    void loadedFileSavesItsOwnBytes()
    {
        const QByteArray bytes = makeJpeg(quadrants(30, 20), {JpegKind::Grey});
        TJPEGImage jpeg;
        jpeg.LoadFromFile(fileWith(QStringLiteral("own.jpg"), bytes));
        QCOMPARE(jpeg.encode(), bytes);
    }

    // Saving reports trouble as InOutError. The first case uses a plain file where a folder is
    // needed, the second a folder where the file should go; that folder must still be there
    // afterwards.
    void saveFailureKeepsTarget()
    {
        TJPEGImage jpeg;
        jpeg.Assign(quadrants(8, 8));
        const QString plainFile = fileWith(QStringLiteral("plain"), "x");
        try {
            jpeg.SaveToFile(plainFile + QStringLiteral("/slide.jpg"));
            QFAIL("no error");
        } catch (const InOutError &e) {
            QCOMPARE(e.text(), QStringLiteral("Invalid filename"));
        }
        const QString folder = m_dir.filePath(QStringLiteral("a-folder.jpg"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY_THROWS_EXCEPTION(InOutError, jpeg.SaveToFile(folder));
        QVERIFY(QFileInfo(folder).isDir());
    }

    // With nothing to scale, the result must equal the decode pixel for pixel. The sides 75 and 41
    // are not multiples of the block size, so edge blocks are covered too.
    void stretchedToOwnSizeIsTheDecode()
    {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(fileWith(QStringLiteral("same.jpg"), makeJpeg(quadrants(75, 41))));
        QCOMPARE(jpeg.Stretched(75, 41), jpeg.decode());
    }

    // Enlarging by whole factors repeats pixels and does not blend them. With factor 4, columns 4
    // to 7 of the result all come from column 1 of the source.
    void enlargementRepeatsPixels_data()
    {
        QTest::addColumn<int>("factorX");
        QTest::addColumn<int>("factorY");
        QTest::newRow("4 x 3") << 4 << 3;
        QTest::newRow("1 x 5") << 1 << 5;
        QTest::newRow("7 x 1") << 7 << 1;
    }
    void enlargementRepeatsPixels()
    {
        QFETCH(int, factorX);
        QFETCH(int, factorY);
        QImage noise(19, 13, QImage::Format_RGB32);
        // A fixed formula makes neighbouring pixels differ strongly, so blending or a shift by one
        // would show, and a failure can be repeated.
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 53 + y * 31) % 256, (x * 17) % 256, (y * 71) % 256));
        TJPEGImage jpeg;
        jpeg.LoadFromFile(fileWith(QStringLiteral("noise.jpg"), makeJpeg(noise, {JpegKind::Colour, false, 95})));
        const QImage source = jpeg.decode();
        const QImage big = jpeg.Stretched(19 * factorX, 13 * factorY);
        QCOMPARE(big.size(), QSize(19 * factorX, 13 * factorY));
        // Compared with the decoded picture and not with the noise, so JPEG loss plays no part and
        // the match can be exact.
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x)
                QCOMPARE(big.pixel(x, y), source.pixel(x / factorX, y / factorY));
    }

    // The whole source is squeezed into the view without keeping its proportions or cropping. In
    // the third row the width grows from 200 to 600 while the height falls from 900 to 100.
    void reductionSqueezesWholePicture_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("view");
        QTest::newRow("1024x768 to 510x289") << QSize(1024, 768) << QSize(510, 289);
        QTest::newRow("to an eighth and less") << QSize(800, 800) << QSize(40, 30);
        QTest::newRow("wide view of a tall picture") << QSize(200, 900) << QSize(600, 100);
        QTest::newRow("one pixel") << QSize(300, 200) << QSize(1, 1);
    }
    void reductionSqueezesWholePicture()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, view);
        TJPEGImage jpeg;
        jpeg.LoadFromFile(fileWith(QStringLiteral("big.jpg"), makeJpeg(quadrants(source.width(), source.height()))));
        const QImage small = jpeg.Stretched(view.width(), view.height());
        QCOMPARE(small.size(), view);
        // A view of one pixel has no room for four quadrants, so only its size is checked.
        if (view.width() >= 4 && view.height() >= 4)
            QVERIFY2(quadrantMismatch(small).isEmpty(), qPrintable(quadrantMismatch(small)));
    }

    // A zero or negative side gives a null image and no error when the file is good. With a bad
    // file the same call throws, as the QSize(0, 0) case in decodeFailures shows.
    void noAreaStillDecodes()
    {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(fileWith(QStringLiteral("zero.jpg"), makeJpeg(quadrants(64, 48))));
        QVERIFY(jpeg.Stretched(0, 289).isNull());
        QVERIFY(jpeg.Stretched(510, 0).isNull());
        QVERIFY(jpeg.Stretched(-5, -5).isNull());
    }
};

// Starts the tests with a QCoreApplication only, so no display is needed; QImage works without
// one. The moc output is included after the class because the class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestJpegImage)
#include "tst_jpeg_image.moc"
