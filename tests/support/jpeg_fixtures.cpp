/*
 * Encodes test pictures with libjpeg, reads facts back from encoded bytes, and makes odd files by
 * editing those bytes in place. The three functions that drive libjpeg share one error scheme: a
 * fatal error jumps back to the caller's setjmp, which destroys the codec object and returns an
 * empty or zeroed result. The byte edits and the scan count rest on a plain search for marker
 * bytes, not on parsed segments. The quadrant picture and its checker draw on one colour table, so
 * they agree by construction.
 */
#include "support/jpeg_fixtures.h"

#include <QBuffer>
#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace vantelo::test {

namespace {

// libjpeg hands back only a pointer to pub. As pub is the first member, that pointer can be cast
// to the whole struct to reach jump, so keep it first.
struct FixtureErrors {
    jpeg_error_mgr pub {};
    std::jmp_buf jump {};
};

// libjpeg requires that error_exit does not return, and its default ends the process; the jump
// lets a test carry on instead.
void fixtureFatal(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<FixtureErrors *>(info->err)->jump, 1);
}

// Drops warnings and trace messages, which also means that libjpeg's own warning count stays at
// zero.
void fixtureMessage(j_common_ptr, int) {}

void initErrors(FixtureErrors &errors)
{
    jpeg_std_error(&errors.pub);
    // The overrides come after jpeg_std_error, which fills in every handler and would undo them.
    errors.pub.error_exit = fixtureFatal;
    errors.pub.emit_message = fixtureMessage;
}

// Returns interleaved samples row by row without padding, which is the layout makeJpeg steps
// through. A pure red pixel becomes 255,0,0,255 for the inverted kinds and 0,255,255,0 for
// CmykPlain.
std::vector<uchar> samplesOf(const QImage &picture, JpegKind kind)
{
    const int channels = kind == JpegKind::Grey ? 1 : kind == JpegKind::Colour ? 3 : 4;
    const bool inverted = kind == JpegKind::CmykAdobe || kind == JpegKind::Ycck;
    std::vector<uchar> samples;
    samples.reserve(size_t(picture.width()) * size_t(picture.height()) * size_t(channels));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (channels == 1) {
                samples.push_back(uchar(qGray(p)));
            } else if (channels == 3) {
                samples.insert(samples.end(), {uchar(qRed(p)), uchar(qGreen(p)), uchar(qBlue(p))});
            } else if (inverted) {
                // Inverted inks: the stored value is the amount of light, no black ink.
                samples.insert(samples.end(), {uchar(qRed(p)), uchar(qGreen(p)), uchar(qBlue(p)), uchar(255)});
            } else {
                samples.insert(samples.end(),
                               {uchar(255 - qRed(p)), uchar(255 - qGreen(p)), uchar(255 - qBlue(p)), uchar(0)});
            }
        }
    }
    return samples;
}

} // namespace

QByteArray makeJpeg(const QImage &picture, const JpegRecipe &recipe)
{
    const std::vector<uchar> samples = samplesOf(picture, recipe.kind);
    // Recovers the channel count from the total: a 2x2 colour picture has 12 samples, 12 / 4 = 3.
    // The picture must have a non-zero area.
    const int channels = int(samples.size() / (size_t(picture.width()) * size_t(picture.height())));

    jpeg_compress_struct info {};
    FixtureErrors errors;
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    info.err = &errors.pub;
    initErrors(errors);
    // Has to be set before the first call that can fail, as fixtureFatal jumps here.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    info.input_components = channels;
    // jpeg_set_defaults reads in_color_space to choose the file's colour space, so this is set
    // first. RGB becomes YCbCr, while CMYK stays CMYK unless YCCK is asked for below.
    info.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    if (recipe.kind == JpegKind::Ycck)
        jpeg_set_colorspace(&info, JCS_YCCK);
    // Choosing a colour space turns the Adobe marker on for four components, so it can only be
    // switched off afterwards.
    if (recipe.kind == JpegKind::CmykPlain)
        info.write_Adobe_marker = FALSE;
    jpeg_set_quality(&info, recipe.quality, TRUE);
    if (recipe.fullChroma) {
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    // The progressive script depends on the component count and colour space, so both must be
    // final by now.
    if (recipe.progressive)
        jpeg_simple_progression(&info);
    // Declared outside the block because info keeps a bare pointer to the scans until compression
    // finishes.
    std::vector<jpeg_scan_info> scans;
    if (recipe.scanPerComponent) {
        for (int c = 0; c < info.num_components; ++c) {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            // Coefficients 0 to 63 in one pass, with the bit positions left at zero, make a
            // sequential scan. This list replaces the progressive script if a recipe asks for
            // both.
            scan.Ss = 0;
            scan.Se = 63;
            scans.push_back(scan);
        }
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(picture.width()) * size_t(channels);
    while (info.next_scanline < info.image_height) {
        // libjpeg advances next_scanline itself. For a colour picture 10 wide the stride is 30, so
        // row 2 starts at sample 60.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // out and outSize are final only after jpeg_finish_compress. The bytes are copied, so
    // libjpeg's malloc'ed buffer can be freed next.
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

// With an odd size the middle column and row go to the right and lower quadrants: at width 5,
// columns 0 and 1 are left, 2 to 4 right.
QImage quadrants(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, quadrantColour((y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)));
    }
    return picture;
}

QRgb quadrantColour(int index)
{
    static constexpr QRgb colours[] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
    return colours[index & 3];
}

JpegProbe probeJpeg(const QByteArray &bytes)
{
    JpegProbe probe;
    if (bytes.isEmpty())
        return probe;
    jpeg_decompress_struct info {};
    FixtureErrors errors;
    info.err = &errors.pub;
    initErrors(errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return JpegProbe {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
    jpeg_read_header(&info, TRUE);
    probe.width = int(info.image_width);
    probe.height = int(info.image_height);
    probe.components = info.num_components;
    probe.progressive = info.progressive_mode;
    // Only tables that precede the first scan are known here; without a table in slot 0 the probe
    // keeps zeros.
    if (info.quant_tbl_ptrs[0] != nullptr) {
        for (int i = 0; i < 64; ++i)
            probe.luminanceTable[size_t(i)] = info.quant_tbl_ptrs[0]->quantval[i];
    }
    jpeg_destroy_decompress(&info);
    // Encoders follow an 0xFF data byte with a zero inside a scan, so compressed data does not
    // yield false scan markers.
    for (int n = 0; findMarker(bytes, 0xDA, n) >= 0; ++n)
        probe.scans = n + 1;
    probe.ok = true;
    return probe;
}

// Compresses nothing, since the table exists once the quality is set. It is copied in the same
// order as in probeJpeg, so the two arrays compare directly; a libjpeg error gives zeros.
std::array<uint16_t, 64> luminanceTableFor(int quality)
{
    std::array<uint16_t, 64> table {};
    jpeg_compress_struct info {};
    FixtureErrors errors;
    info.err = &errors.pub;
    initErrors(errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return table;
    }
    jpeg_create_compress(&info);
    info.in_color_space = JCS_RGB;
    info.input_components = 3;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    for (int i = 0; i < 64; ++i)
        table[size_t(i)] = info.quant_tbl_ptrs[0]->quantval[i];
    jpeg_destroy_compress(&info);
    return table;
}

QByteArray withClaimedSize(QByteArray jpeg, int width, int height)
{
    qsizetype sof = findMarker(jpeg, 0xC0);
    if (sof < 0)
        sof = findMarker(jpeg, 0xC2);
    // After the marker come two length bytes and one precision byte, then height and width, high
    // byte first. A width of 300 is stored as 1 and 44. The jpeg must be baseline or progressive.
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

QByteArray withBrokenSecondScan(QByteArray jpeg)
{
    const qsizetype sos = findMarker(jpeg, 0xDA, 1);
    // Skips marker, length and component count, then two bytes per component: with one component
    // the band starts at sos + 7. The file needs at least two scans.
    const qsizetype spectralStart = sos + 5 + 2 * uchar(jpeg[sos + 4]);
    jpeg[spectralStart] = char(5);
    jpeg[spectralStart + 1] = char(2);
    return jpeg;
}

// Expects the end marker to be the last two bytes; it is cut off and put back after the copies. A
// file with 10 scans and a target of 12 gets two copies, and one already at the target comes back
// unchanged.
QByteArray withRepeatedLastScan(const QByteArray &jpeg, int scans)
{
    const qsizetype last = jpeg.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
    const QByteArray scan = jpeg.mid(last, jpeg.size() - 2 - last);
    QByteArray out = jpeg.left(jpeg.size() - 2);
    for (int n = probeJpeg(jpeg).scans; n < scans; ++n)
        out += scan;
    return out + QByteArray("\xFF\xD9", 2);
}

QByteArray soiThenNoMarker()
{
    QByteArray bytes("\xFF\xD8", 2);
    for (int i = 0; i < 4000; ++i)
        bytes += char((i * 37 + 11) % 255); // never 0xFF
    return bytes;
}

QByteArray pngOf(const QImage &picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

QString quadrantMismatch(const QImage &picture, int count, bool grey)
{
    const int w = picture.width();
    const int h = picture.height();
    // For a 320x200 picture these are (80,50), (240,50), (80,150) and (240,150), far from the
    // edges where lossy coding blends colours.
    const QPoint centres[] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int i = 0; i < count && i < 4; ++i) {
        QRgb want = quadrantColour(i);
        // Uses the same qGray as samplesOf, so red is expected as 87.
        if (grey)
            want = qRgb(qGray(want), qGray(want), qGray(want));
        const QRgb got = picture.pixel(centres[i]);
        if (!nearColour(got, want))
            return QStringLiteral("quadrant %1: got %2, want %3").arg(i).arg(got, 8, 16).arg(want, 8, 16);
    }
    return {};
}

qsizetype findMarker(const QByteArray &bytes, uchar code, int n)
{
    const char pattern[] = {char(0xFF), char(code)};
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i) {
        // Resumes one byte after the last match. The search also looks inside segment contents, so
        // it can match bytes that are not a marker.
        at = bytes.indexOf(QByteArrayView(pattern, 2), at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}

bool nearColour(QRgb a, QRgb b, int slack)
{
    return std::abs(qRed(a) - qRed(b)) <= slack && std::abs(qGreen(a) - qGreen(b)) <= slack
           && std::abs(qBlue(a) - qBlue(b)) <= slack;
}

bool writeBytes(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one give the same result.
QByteArray readBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace vantelo::test
