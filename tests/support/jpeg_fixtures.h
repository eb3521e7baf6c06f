#pragma once

// JPEG files made for tests straight with libjpeg, and a probe that reads back what a
// written file holds (size, components, coding, quantisation), independent of the code
// under test.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>

namespace vantelo::test {

enum class JpegKind {
    Colour,     // YCbCr, libjpeg's default
    Grey,       // one component
    CmykAdobe,  // four components, Adobe marker, inks stored inverted as Photoshop does
    CmykPlain,  // four components, no Adobe marker, inks stored as they are
    Ycck,       // Adobe YCCK
};

struct JpegRecipe {
    JpegKind kind = JpegKind::Colour;
    bool progressive = false;
    int quality = 75;
    bool fullChroma = false; // 4:4:4 instead of libjpeg's default subsampling
    bool scanPerComponent = false; // sequential, but each component in a scan of its own
};

QByteArray makeJpeg(const QImage &picture, const JpegRecipe &recipe = {});

// A picture of four solid quadrants: red top left, green top right, blue bottom left,
// white bottom right.
QImage quadrants(int width, int height);
// Colours of the quadrants in the order above.
QRgb quadrantColour(int index);

struct JpegProbe {
    bool ok = false;
    int width = 0;
    int height = 0;
    int components = 0;
    bool progressive = false;
    int scans = 0;
    std::array<uint16_t, 64> luminanceTable {};
};
JpegProbe probeJpeg(const QByteArray &bytes);

// The luminance table libjpeg makes for a quality with baseline tables forced.
std::array<uint16_t, 64> luminanceTableFor(int quality);

// Damaged or odd files made from good ones.
QByteArray withClaimedSize(QByteArray jpeg, int width, int height);
// The second scan of a progressive file given a spectral band that ends before it starts.
QByteArray withBrokenSecondScan(QByteArray jpeg);
// A progressive file whose last scan is repeated until the file holds `scans` scans.
QByteArray withRepeatedLastScan(const QByteArray &jpeg, int scans);
// A start-of-image marker followed by bytes that hold no further marker.
QByteArray soiThenNoMarker();
QByteArray pngOf(const QImage &picture);

// Empty when the centres of the first `count` quadrants of a picture made from quadrants()
// have their colours (as grey when `grey`), else what differs.
QString quadrantMismatch(const QImage &picture, int count = 4, bool grey = false);

// Offset of the n-th (from 0) marker `code` (the byte after 0xFF), or -1.
qsizetype findMarker(const QByteArray &bytes, uchar code, int n = 0);

// Colours compared with the slack that lossy coding needs.
bool nearColour(QRgb a, QRgb b, int slack = 12);

bool writeBytes(const QString &fileName, const QByteArray &bytes);
QByteArray readBytes(const QString &fileName);

} // namespace vantelo::test
