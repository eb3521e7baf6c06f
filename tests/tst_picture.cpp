/*
 * Tests how LoadPicture turns a file into a picture, how decode() turns that into an image, and
 * which error each bad file gives. The pictures are built in memory, by Qt's writers, the JPEG
 * fixtures or the small GIF writer here, then saved under a name whose extension decides how they
 * are read. Data rows supply name, bytes and expected outcome, and the matching slot does the
 * loading. JPEG files get tests of their own, because some of their faults surface in decode() and
 * not in LoadPicture.
 */
#include "image/picture.h"
#include "os/errors.h"
#include "support/jpeg_fixtures.h"

#include <QtTest>

#include <cstdio>
#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// The result of save() is not checked here: a format Qt has no writer for leaves the array empty,
// which loads() reports before it loads anything.
QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// Qt writes no GIF, so one is made here: 128-colour palette, every pixel one 8-bit code,
// with a clear code often enough that the code width never grows.
QByteArray gifOf(const QImage &picture)
{
    QByteArray gif("GIF89a");
    // GIF stores its 16-bit numbers low byte first, so a width of 32 becomes the bytes 32, 0.
    const auto word = [&gif](int v) { gif += char(v & 0xFF); gif += char(v >> 8); };
    word(picture.width());
    word(picture.height());
    gif += char(0xF6); // global table of 128 colours
    gif += char(0);
    gif += char(0);
    // Pixels use only entries 0 to 3, but all 128 must be written because the flag byte above
    // announces that many.
    for (int i = 0; i < 128; ++i) {
        const QRgb c = quadrantColour(i);
        gif += char(qRed(c));
        gif += char(qGreen(c));
        gif += char(qBlue(c));
    }
    gif += ',';
    word(0);
    word(0);
    word(picture.width());
    word(picture.height());
    gif += char(0);
    // Smallest code size 7 makes 128 the clear code and 129 the end code, and codes start 8 bits
    // wide. Each code is therefore exactly one byte and needs no bit packing.
    gif += char(7);
    QByteArray codes;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int n = y * picture.width() + x;
            // A decoder adds about one table entry per code, from 130 on. Clearing every 100
            // pixels keeps it near 229 at most, below the 256 at which codes would become 9 bits
            // wide.
            if (n % 100 == 0)
                codes += char(128);
            int index = 0;
            // The search stops at 3 without comparing it, so a pixel matching none of the first
            // three colours is written as colour 3.
            while (index < 3 && quadrantColour(index) != picture.pixel(x, y))
                ++index;
            codes += char(index);
        }
    }
    codes += char(129);
    // GIF data travels in blocks of at most 255 bytes, each led by its length. A 32 x 24 picture
    // gives 768 pixels, 8 clear codes and one end code: 777 bytes, sent as 255, 255, 255 and 12.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif += char(block.size());
        gif += block;
    }
    // A block of length zero ends the image data; without it the trailer would be taken for
    // another block's length.
    gif += char(0);
    gif += ';';
    return gif;
}

} // namespace

class TestPicture final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    // Aborts the whole run if the file can't be written: QVERIFY returns without a value, so it
    // can't be used in a function that returns a path.
    QString fileWith(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(name);
        if (!writeBytes(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    // Qt Test calls this before every test function and every data row, so no row sees files left
    // by another. Replacing the pointer deletes the previous folder.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void loads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        const QImage picture = quadrants(32, 24);
        const QByteArray jpeg = makeJpeg(picture, {JpegKind::Colour, false, 95});
        QTest::newRow(".jpg") << "a.jpg" << jpeg;
        QTest::newRow(".JPG in capitals") << "a.JPG" << jpeg;
        QTest::newRow(".jpeg") << "a.jpeg" << jpeg;
        QTest::newRow(".jpe") << "a.jpe" << jpeg;
        QTest::newRow(".jfif") << "a.jfif" << jpeg;
        QTest::newRow("progressive .Jpg") << "a.Jpg" << makeJpeg(picture, {JpegKind::Colour, true, 95});
        QTest::newRow(".png") << "a.png" << encoded(picture, "PNG");
        QTest::newRow(".PNG in capitals") << "a.PNG" << encoded(picture, "PNG");
        QTest::newRow(".bmp") << "a.bmp" << encoded(picture, "BMP");
        QTest::newRow(".gif") << "a.gif" << gifOf(picture);
        QTest::newRow(".ico") << "a.ico" << encoded(picture, "ICO");
        QTest::newRow("dots in the folder and name") << "my.slides.v2.png" << encoded(picture, "PNG");
    }
    void loads()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QVERIFY(!content.isEmpty());
        const QImage picture = LoadPicture(fileWith(name, content)).decode();
        QCOMPARE(picture.size(), QSize(32, 24));
        // With quadrants of 16 x 12, these two points lie well inside the first and the last, away
        // from the borders where JPEG blurs colours. The comparison allows for the small shifts
        // lossy coding makes.
        QVERIFY(nearColour(picture.pixel(4, 4), quadrantColour(0)));
        QVERIFY(nearColour(picture.pixel(28, 20), quadrantColour(3)));
    }

    void errors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        const QByteArray png = encoded(quadrants(8, 8), "PNG");
        QTest::newRow("unknown extension") << "notes.txt" << QByteArray("x") << "Unknown picture file extension (.txt)";
        QTest::newRow("unknown extension keeps its case") << "scan.Tiff" << png << "Unknown picture file extension (.Tiff)";
        QTest::newRow("no extension") << "README" << png << "Unknown picture file extension (.)";
        // The extension is judged before the file is opened, so this name gives the extension
        // error and not the missing file one.
        QTest::newRow("unknown extension of a missing file")
            << "missing.webp" << QByteArray() << "Unknown picture file extension (.webp)";
        QTest::newRow("missing jpeg") << "missing.jpg" << QByteArray()
                                      << "Cannot open file \"%1\". No such file or directory";
        QTest::newRow("missing png") << "missing.png" << QByteArray()
                                     << "Cannot open file \"%1\". No such file or directory";
        QTest::newRow("folder named like a png") << "folder.png" << QByteArray() << "Cannot open file \"%1\". Is a directory";
        QTest::newRow("folder named like a jpeg") << "folder.jpeg" << QByteArray() << "Cannot open file \"%1\". Is a directory";
        QTest::newRow("png under a .jpg name") << "png.jpg" << png << "JPEG error #53";
        QTest::newRow("jpeg cut inside its header") << "cut.jpg" << makeJpeg(quadrants(8, 8)).left(40)
                                                    << QStringLiteral("JPEG error #%1").arg(JERR_NO_IMAGE);
        // A PNG's signature and first chunk take 33 bytes, so 30 bytes end inside that chunk.
        QTest::newRow("cut-off png") << "cut.png" << png.left(30) << "Cannot read the picture in \"%1\".*";
        QTest::newRow("jpeg under a .png name") << "jpeg.png" << makeJpeg(quadrants(8, 8))
                                                << "Cannot read the picture in \"%1\".*";
        QTest::newRow("empty bmp") << "empty.bmp" << QByteArray("") << "Cannot read the picture in \"%1\".*";
    }
    // The start of the name sets the scene: "folder" makes a directory, "missing" creates nothing,
    // and other names become files with the row's content.
    void errors()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        const QString path = m_dir->filePath(name);
        if (name.startsWith(u"folder"))
            QVERIFY(QDir().mkpath(path));
        else if (!name.startsWith(u"missing"))
            fileWith(name, content);
        try {
            LoadPicture(path);
            QFAIL("no error");
        } catch (const Error &e) {
            const QString want = error.contains(u"%1") ? error.arg(path) : error;
            // A trailing ".*" means the text must go on after the full stop. Only the star is
            // dropped from the prefix, and the size check asks for at least two more characters,
            // such as a blank and the start of a reason.
            if (want.endsWith(u".*"))
                QVERIFY2(e.text().startsWith(want.chopped(1)) && e.text().size() > want.size(), qPrintable(e.text()));
            else
                QCOMPARE(e.text(), want);
        }
    }

    // A JPEG file is held as loaded and decoded only when drawn: what lies beyond a good
    // header fails only there.
    void jpegLoadsTheHeaderOnly_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<int>("decodeError"); // 0: decodes
        const QByteArray good = makeJpeg(quadrants(32, 24), {JpegKind::Colour, true, 90});
        QTest::newRow("empty file") << QByteArray() << true << 0;
        QTest::newRow("broken scan") << withBrokenSecondScan(good) << false << int(JERR_BAD_PROGRESSION);
        // 65500 is the longest side libjpeg accepts, so the header passes and the size is refused
        // only when decoding.
        QTest::newRow("claims 65500 x 65500") << withClaimedSize(makeJpeg(quadrants(32, 24)), 65500, 65500) << false
                                             << int(JERR_IMAGE_TOO_BIG);
        const QByteArray large = makeJpeg(quadrants(256, 192));
        // A scan that ends early is not an error: libjpeg warns and fills in the rest, so this row
        // expects an image.
        QTest::newRow("scan cut short") << large.left(large.size() * 2 / 3) << false << 0;
    }
    void jpegLoadsTheHeaderOnly()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, empty);
        QFETCH(int, decodeError);
        // Loading stays outside the try block, so a JpegError thrown this early fails the row
        // instead of passing for the expected decode error.
        const TPicture picture = LoadPicture(fileWith(QStringLiteral("slide.jpg"), content));
        QCOMPARE(picture.isEmpty(), empty);
        try {
            const QImage decoded = picture.decode(QSize(16, 12));
            // Reached only when decode() returned, so a row that expects an error code fails here.
            QCOMPARE(decodeError, 0);
            QCOMPARE(decoded.isNull(), empty);
        } catch (const JpegError &e) {
            QCOMPARE(e.code(), decodeError);
        }
    }

    void relativeNameReportsFullPath()
    {
        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        QString text;
        try {
            LoadPicture(QStringLiteral("gone.jpg"));
        } catch (const FileOpenError &e) {
            text = e.text();
        }
        // The old folder is restored before the comparison, since a failing QCOMPARE returns at
        // once and would leave later tests in the temporary folder. If nothing was thrown, text is
        // still empty and the comparison fails.
        QDir::setCurrent(old);
        QCOMPARE(text, QStringLiteral("Cannot open file \"%1\". No such file or directory")
                           .arg(QDir(m_dir->path()).filePath(QStringLiteral("gone.jpg"))));
    }

    void unreadableFile()
    {
        if (::geteuid() == 0)
            QSKIP("root reads files whatever their permissions");
        const QString path = fileWith(QStringLiteral("locked.png"), encoded(quadrants(8, 8), "PNG"));
        // Leaves the owner write permission only, so opening for reading is denied. The folder can
        // still be removed, as deleting depends on the folder's permissions.
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        try {
            LoadPicture(path);
            QFAIL("no error");
        } catch (const FileOpenError &e) {
            QCOMPARE(e.text(), QStringLiteral("Cannot open file \"%1\". Permission denied").arg(path));
        }
    }
};

// Runs without a GUI application, so the code under test has to manage with QImage; a QPixmap
// would need one.
QTEST_GUILESS_MAIN(TestPicture)
#include "tst_picture.moc"
