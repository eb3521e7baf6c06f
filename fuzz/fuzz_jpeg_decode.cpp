// Feeds arbitrary bytes through the JPEG image object the way the program meets slide
// files: load (header parse), full decode, and the stretched decode used for publishing,
// then encodes the stretched picture again. Errors the object reports are the expected
// outcome; anything else (a crash, a sanitizer report, another exception) is a finding.

#include "image/jpeg_image.h"
#include "os/errors.h"

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>

namespace {

// Full decodes allocate the whole picture; beyond this the stretched decode alone is
// exercised, so that one input never takes the fuzzer's memory.
constexpr int64_t FULL_DECODE_PIXELS = int64_t(1) << 22;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vantelo::TJPEGImage jpeg;
    try {
        jpeg.LoadFromBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const vantelo::Error &) {
        return 0;
    }
    try {
        if (int64_t(jpeg.Width()) * jpeg.Height() <= FULL_DECODE_PIXELS) {
            const QImage picture = jpeg.decode();
            if (picture.width() != jpeg.Width() || picture.height() != jpeg.Height())
                __builtin_trap();
        }
    } catch (const vantelo::Error &) {
    }
    try {
        const QImage small = jpeg.Stretched(37, 23);
        if (small.width() != 37 || small.height() != 23)
            __builtin_trap();
        vantelo::TJPEGImage again;
        again.Assign(small);
        if (again.encode().isEmpty())
            __builtin_trap();
    } catch (const vantelo::Error &) {
    }
    return 0;
}
