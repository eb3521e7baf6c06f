#pragma once

// The thin layer over libjpeg that TJPEGImage is built on. Every libjpeg call runs inside
// a guard that turns the library's fatal errors into JpegError; its warnings (corrupt or
// truncated data) never stop a decode, which then yields what it could recover.

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <cstdint>
#include <memory>

namespace vantelo::jpeg {

// Largest picture a header may declare; anything bigger is refused before allocating.
inline constexpr int64_t MAX_PIXELS = int64_t(1) << 28;

// Ceiling on the memory libjpeg may take for one decode (its whole-image coefficient buffers
// for progressive files are the only large allocations).
inline constexpr long MAX_DECODER_MEMORY = 1L << 30;

// More scans than any encoder makes; a file with more is a decoding-time bomb.
inline constexpr int MAX_SCANS = 1000;

// Decodes one JPEG held in memory, row by row, into 32-bit pixels laid out as
// QImage::Format_RGB32. The bytes must outlive the decoder.
class Decoder final {
public:
    // Parses the header; JpegError when the data is not a JPEG.
    explicit Decoder(QByteArrayView data);
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    int width() const;
    int height() const;
    bool progressive() const;

    // Starts decompression, scaled down by libjpeg's DCT scaling to the smallest of 1/8,
    // 1/4, 1/2 and 1 whose output still covers minWidth x minHeight (full size by default).
    // JpegError for a picture beyond the limits above or a colour space with no RGB form.
    void start(int minWidth = INT32_MAX, int minHeight = INT32_MAX);
    int outputWidth() const;
    int outputHeight() const;
    // Index of the next row readRows() delivers.
    int nextRow() const;

    // Reads up to count rows (each outputWidth() pixels) into rows; returns how many.
    int readRows(uint32_t *const *rows, int count);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Encodes a picture as a three-component JFIF (libjpeg's compression defaults, the
// given quality with baseline tables, simple progression when asked). A picture with no
// area gives no bytes.
QByteArray encode(const QImage &picture, int quality, bool progressive);

} // namespace vantelo::jpeg
