// Frames of a screen-capture stream copied into pictures: every layout lands with its
// colours in place, and a frame whose numbers do not fit its buffer is refused. Buffers are
// exactly as long as the frame claims, so that AddressSanitizer catches any read past them.

#include "capture/video_frame.h"
#include "image/jpeg_image.h"
#include "support/jpeg_fixtures.h"

#include <QtTest>

#include <vector>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// The bytes of a picture in a frame layout, rows `stride` apart; the fourth byte of each
// pixel is junk, as a compositor may leave it. The last row ends with its last pixel.
std::vector<unsigned char> frameBytes(const QImage &picture, FramePixels pixels, int64_t stride)
{
    const int64_t rowBytes = int64_t(picture.width()) * 4;
    std::vector<unsigned char> bytes(size_t(stride * (picture.height() - 1) + rowBytes), 0xEE);
    const bool blueFirst = pixels == FramePixels::BGRx || pixels == FramePixels::BGRA;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb rgb = picture.pixel(x, y);
            unsigned char *p = bytes.data() + y * stride + x * 4;
            p[0] = uchar(blueFirst ? qBlue(rgb) : qRed(rgb));
            p[1] = uchar(qGreen(rgb));
            p[2] = uchar(blueFirst ? qRed(rgb) : qBlue(rgb));
            p[3] = 0x11;
        }
    }
    return bytes;
}

VideoFrameView viewOf(const std::vector<unsigned char> &bytes, int width, int height, int64_t stride,
                      FramePixels pixels)
{
    VideoFrameView frame;
    frame.width = width;
    frame.height = height;
    frame.stride = stride;
    frame.pixels = pixels;
    frame.data = bytes.data();
    frame.size = int64_t(bytes.size());
    return frame;
}

} // namespace

Q_DECLARE_METATYPE(FramePixels)

class TestVideoFrame final : public QObject {
    Q_OBJECT
private slots:
    void copiesEveryLayout_data()
    {
        QTest::addColumn<FramePixels>("pixels");
        QTest::addColumn<int>("padding");
        QTest::newRow("BGRx") << FramePixels::BGRx << 0;
        QTest::newRow("RGBx") << FramePixels::RGBx << 0;
        QTest::newRow("BGRA") << FramePixels::BGRA << 0;
        QTest::newRow("RGBA") << FramePixels::RGBA << 0;
        QTest::newRow("BGRx rows padded to 64 bytes") << FramePixels::BGRx << 64 - (40 * 4) % 64;
        QTest::newRow("RGBx rows padded") << FramePixels::RGBx << 96;
    }

    void copiesEveryLayout()
    {
        QFETCH(FramePixels, pixels);
        QFETCH(int, padding);
        const QImage source = quadrants(40, 30);
        const int64_t stride = 40 * 4 + padding;
        const auto bytes = frameBytes(source, pixels, stride);

        const QImage copy = copyVideoFrame(viewOf(bytes, 40, 30, stride, pixels));
        QCOMPARE(copy.size(), QSize(40, 30));
        QCOMPARE(quadrantMismatch(copy.convertToFormat(QImage::Format_RGB32)), QString());

        // The encoder reads each layout as it is: red stays red in the capture file.
        TJPEGImage jpeg;
        jpeg.setCompressionQuality(90);
        jpeg.Assign(copy);
        TJPEGImage decoded;
        decoded.LoadFromBytes(jpeg.encode());
        QCOMPARE(quadrantMismatch(decoded.decode()), QString());
    }

    void refusesFramesThatDoNotFit_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<qint64>("stride");
        QTest::addColumn<qint64>("claimedSize");

        // The buffer always holds 4 rows of 8 pixels, 32 bytes a row; claimedSize -1 means
        // the frame claims exactly the buffer.
        QTest::newRow("stride shorter than a row") << 8 << 4 << qint64(28) << qint64(-1);
        QTest::newRow("zero stride") << 8 << 4 << qint64(0) << qint64(-1);
        QTest::newRow("negative stride") << 8 << 4 << qint64(-32) << qint64(-1);
        QTest::newRow("one byte short") << 8 << 4 << qint64(32) << qint64(127);
        QTest::newRow("more rows than the buffer") << 8 << 5 << qint64(32) << qint64(-1);
        QTest::newRow("wider than the stride") << 9 << 4 << qint64(32) << qint64(-1);
        QTest::newRow("stride that overflows the row count") << 8 << 4 << (qint64(1) << 62) << qint64(-1);
        QTest::newRow("zero width") << 0 << 4 << qint64(32) << qint64(-1);
        QTest::newRow("zero height") << 8 << 0 << qint64(32) << qint64(-1);
        QTest::newRow("negative height") << 8 << -4 << qint64(32) << qint64(-1);
        QTest::newRow("absurd width") << 100000 << 1 << qint64(400000) << qint64(400000);
        QTest::newRow("negative size") << 8 << 4 << qint64(32) << qint64(-5);
        QTest::newRow("no bytes") << 8 << 4 << qint64(32) << qint64(0);
    }

    void refusesFramesThatDoNotFit()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(qint64, stride);
        QFETCH(qint64, claimedSize);
        const std::vector<unsigned char> bytes(128, 0x40);
        VideoFrameView frame = viewOf(bytes, width, height, stride, FramePixels::BGRx);
        if (claimedSize != -1)
            frame.size = std::min<int64_t>(claimedSize, int64_t(bytes.size()));
        if (claimedSize < -1)
            frame.size = claimedSize;
        QVERIFY(copyVideoFrame(frame).isNull());
    }

    void lastRowNeedsNoPadding()
    {
        // Producers may end the buffer right after the last pixel of the last row.
        const QImage source = quadrants(8, 4);
        const auto bytes = frameBytes(source, FramePixels::BGRx, 48);
        QCOMPARE(qint64(bytes.size()), qint64(48 * 3 + 32));
        QVERIFY(!copyVideoFrame(viewOf(bytes, 8, 4, 48, FramePixels::BGRx)).isNull());
    }

    void noBufferIsRefused()
    {
        VideoFrameView frame;
        frame.width = 8;
        frame.height = 4;
        frame.stride = 32;
        frame.size = 128;
        QVERIFY(copyVideoFrame(frame).isNull());
    }
};

QTEST_MAIN(TestVideoFrame)
#include "tst_video_frame.moc"
