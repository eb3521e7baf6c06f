#include "image/jpeg_codec.h"

#include "os/errors.h"

#include <QSysInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

// jpeglib.h expects FILE and size_t to be declared before it.
#include <jpeglib.h>
#include <jerror.h>

namespace vantelo::jpeg {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return. Ours jumps
// back to the guard that made the call; the guard then throws. Between the setjmp and the
// longjmp there are only libjpeg's C frames and the lambdas below, none of which owns
// anything with a destructor, so the jump skips no clean-up.
struct ErrorManager {
    jpeg_error_mgr pub {};
    std::jmp_buf jump {};
    int code = 0;
};

[[noreturn]] void onFatal(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    errors->code = errors->pub.msg_code;
    std::longjmp(errors->jump, 1);
}

// Warnings (corrupt data, premature end) and trace messages: the decode goes on with what
// libjpeg recovers, and nothing is printed.
void onMessage(j_common_ptr, int) {}
void onOutput(j_common_ptr) {}

jpeg_error_mgr *installErrors(ErrorManager &errors)
{
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onFatal;
    errors.pub.emit_message = onMessage;
    errors.pub.output_message = onOutput;
    return &errors.pub;
}

template <class Call>
void guardedCall(ErrorManager &errors, Call &&call)
{
    if (setjmp(errors.jump) == 0) {
        call();
        return;
    }
    throw JpegError(errors.code);
}

// Progressive files are read whole before the first row comes out, one call per scan
// piece; a crafted file with endless tiny scans would keep that loop busy for minutes.
void onProgress(j_common_ptr common)
{
    const auto *info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > MAX_SCANS)
        ERREXIT(common, JERR_BAD_PROGRESSION);
}

constexpr J_COLOR_SPACE NATIVE_XRGB =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// CMYK samples to RGB32 in place (both are four bytes a pixel). Files with an Adobe marker
// (Photoshop's) store the inks inverted; libjpeg passes them through as they are.
void cmykToRgb(uint32_t *row, int width, bool inverted)
{
    auto *bytes = reinterpret_cast<uchar *>(row);
    for (int x = 0; x < width; ++x, bytes += 4) {
        int c = bytes[0], m = bytes[1], y = bytes[2], k = bytes[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        row[x] = qRgb((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
    }
}

} // namespace

struct Decoder::State {
    jpeg_decompress_struct info {};
    ErrorManager errors;
    jpeg_progress_mgr progress {};
    bool cmyk = false;
    bool inverted = false;

    // Safe on a struct that creation left half made: libjpeg checks what it frees.
    ~State() { jpeg_destroy_decompress(&info); }
};

Decoder::Decoder(QByteArrayView data) : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    s.info.err = installErrors(s.errors);
    guardedCall(s.errors, [&] { jpeg_create_decompress(&s.info); });
    s.info.mem->max_memory_to_use = MAX_DECODER_MEMORY;
    s.progress.progress_monitor = onProgress;
    s.info.progress = &s.progress;
    guardedCall(s.errors, [&] {
        jpeg_mem_src(&s.info, reinterpret_cast<const unsigned char *>(data.data()),
                     static_cast<unsigned long>(data.size()));
        jpeg_read_header(&s.info, TRUE);
    });
}

Decoder::~Decoder() = default;

int Decoder::width() const { return int(m_state->info.image_width); }
int Decoder::height() const { return int(m_state->info.image_height); }
// A file coded in several scans, progressive or sequential with separate component
// scans, is republished progressively.
bool Decoder::progressive() const { return jpeg_has_multiple_scans(&m_state->info); }

void Decoder::start(int minWidth, int minHeight)
{
    State &s = *m_state;
    jpeg_decompress_struct &info = s.info;
    if (int64_t(info.image_width) * info.image_height > MAX_PIXELS)
        throw JpegError(JERR_IMAGE_TOO_BIG);

    s.cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    s.inverted = s.cmyk && info.saw_Adobe_marker;
    const auto wantWidth = JDIMENSION(std::max(minWidth, 0));
    const auto wantHeight = JDIMENSION(std::max(minHeight, 0));
    guardedCall(s.errors, [&] {
        info.out_color_space = s.cmyk ? JCS_CMYK : NATIVE_XRGB;
        // The smallest DCT scaling that still leaves at least the wanted size: every later
        // nearest-neighbour pick then comes from a picture no smaller than its target. Only
        // the halving steps are tried: libjpeg-turbo has vector code for the 1/8, 2/8, 4/8
        // and 8/8 transforms, and its plain 3/8..7/8 ones are slower than the full size.
        for (unsigned n = 1; n <= 8; n *= 2) {
            info.scale_num = n;
            info.scale_denom = 8;
            jpeg_calc_output_dimensions(&info);
            if (info.output_width >= wantWidth && info.output_height >= wantHeight)
                break;
        }
        jpeg_start_decompress(&info);
    });
}

int Decoder::outputWidth() const { return int(m_state->info.output_width); }
int Decoder::outputHeight() const { return int(m_state->info.output_height); }
int Decoder::nextRow() const { return int(m_state->info.output_scanline); }

int Decoder::readRows(uint32_t *const *rows, int count)
{
    State &s = *m_state;
    auto *samples = reinterpret_cast<JSAMPARRAY>(const_cast<uint32_t **>(rows));
    JDIMENSION got = 0;
    guardedCall(s.errors, [&] { got = jpeg_read_scanlines(&s.info, samples, JDIMENSION(count)); });
    // The memory source never suspends: it pads a short file with an end marker. No rows
    // before the end would mean a stuck decoder, so stop rather than loop.
    if (got == 0 && count > 0 && nextRow() < outputHeight())
        throw JpegError(JERR_INPUT_EOF);
    if (s.cmyk) {
        for (JDIMENSION i = 0; i < got; ++i)
            cmykToRgb(rows[i], outputWidth(), s.inverted);
    }
    return int(got);
}

namespace {

// Collects the compressed bytes in one growing malloc block, released by its owner on
// every path (libjpeg's own memory destination leaks its block when encoding fails).
struct Destination {
    jpeg_destination_mgr pub {};
    unsigned char *buffer = nullptr;
    size_t capacity = 0;
    size_t used = 0;

    ~Destination() { std::free(buffer); }
};

void initDestination(j_compress_ptr info)
{
    auto *dest = reinterpret_cast<Destination *>(info->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->capacity;
}

boolean growDestination(j_compress_ptr info)
{
    auto *dest = reinterpret_cast<Destination *>(info->dest);
    const size_t bigger = dest->capacity * 2;
    auto *grown = static_cast<unsigned char *>(std::realloc(dest->buffer, bigger));
    if (grown == nullptr)
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
    dest->buffer = grown;
    dest->pub.next_output_byte = grown + dest->capacity;
    dest->pub.free_in_buffer = bigger - dest->capacity;
    dest->capacity = bigger;
    return TRUE;
}

void termDestination(j_compress_ptr info)
{
    auto *dest = reinterpret_cast<Destination *>(info->dest);
    dest->used = dest->capacity - dest->pub.free_in_buffer;
}

struct Compressor {
    jpeg_compress_struct info {};
    ErrorManager errors;
    Destination dest;

    ~Compressor() { jpeg_destroy_compress(&info); }
};

} // namespace

QByteArray encode(const QImage &picture, int quality, bool progressive)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return {};
    // 32-bit layouts libjpeg reads as they are (screen frames come as either); the alpha
    // byte is not encoded.
    const QImage::Format format = picture.format();
    const bool rgbx = format == QImage::Format_RGBX8888 || format == QImage::Format_RGBA8888;
    const QImage pixels = rgbx || format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
                              ? picture
                              : picture.convertToFormat(QImage::Format_RGB32);
    if (pixels.isNull())
        throw std::bad_alloc();

    const int width = pixels.width();
    const int height = pixels.height();
    std::vector<JSAMPROW> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = const_cast<JSAMPROW>(pixels.constScanLine(y));

    Compressor c;
    c.dest.capacity = std::max<size_t>(size_t(width) * size_t(height) / 2, 16384);
    c.dest.buffer = static_cast<unsigned char *>(std::malloc(c.dest.capacity));
    if (c.dest.buffer == nullptr)
        throw std::bad_alloc();
    c.dest.pub.init_destination = initDestination;
    c.dest.pub.empty_output_buffer = growDestination;
    c.dest.pub.term_destination = termDestination;

    c.info.err = installErrors(c.errors);
    guardedCall(c.errors, [&] { jpeg_create_compress(&c.info); });
    guardedCall(c.errors, [&] {
        c.info.dest = &c.dest.pub;
        c.info.image_width = JDIMENSION(width);
        c.info.image_height = JDIMENSION(height);
        c.info.input_components = 4;
        c.info.in_color_space = rgbx ? JCS_EXT_RGBX : NATIVE_XRGB;
        jpeg_set_defaults(&c.info);
        jpeg_set_quality(&c.info, std::clamp(quality, 1, 100), TRUE);
        if (progressive)
            jpeg_simple_progression(&c.info);
        jpeg_start_compress(&c.info, TRUE);
        while (c.info.next_scanline < c.info.image_height) {
            jpeg_write_scanlines(&c.info, rows.data() + c.info.next_scanline,
                                 c.info.image_height - c.info.next_scanline);
        }
        jpeg_finish_compress(&c.info);
    });
    return QByteArray(reinterpret_cast<const char *>(c.dest.buffer), qsizetype(c.dest.used));
}

} // namespace vantelo::jpeg
