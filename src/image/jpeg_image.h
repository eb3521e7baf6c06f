#pragma once

// The JPEG image object: holds either a JPEG file's bytes, as loaded, or a bitmap handed
// over for encoding, with the settings that the next encoding uses.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

namespace vantelo {

class TJPEGImage final {
public:
    TJPEGImage();

    // The factor is held in eight bits, as the toolkit this object stands in for held it:
    // 300 becomes 44, 256 becomes 0. Encoding brings it into libjpeg's 1..100.
    int CompressionQuality() const { return m_quality; }
    void setCompressionQuality(int quality) { m_quality = uint8_t(quality); }

    bool ProgressiveEncoding() const { return m_progressive; }
    void setProgressiveEncoding(bool progressive) { m_progressive = progressive; }

    // Reads the whole file; when it is not empty, parses its header and takes over its
    // progressive flag. FileOpenError when the file cannot be read, JpegError when its
    // header is not JPEG.
    void LoadFromFile(const QString &fileName);
    // The same for bytes already in memory: JpegError only.
    void LoadFromBytes(QByteArray bytes);

    int Width() const;
    int Height() const;
    bool Empty() const;

    // The whole picture, as RGB32: at full size, or scaled down by libjpeg's DCT scaling
    // as far as it still covers minWidth x minHeight. JpegError when decoding fails; what a
    // damaged or cut-off file still holds is decoded as libjpeg recovers it.
    QImage decode(int minWidth = INT32_MAX, int minHeight = INT32_MAX) const;

    // The picture decoded and stretched to width x height with nearest-neighbour sampling
    // (rows and columns dropped or repeated), as RGB32; a null picture when that size has
    // no area, after the source has still been decoded so that its faults show. The decode
    // may use libjpeg's DCT scaling, down to no less than the wanted size. JpegError when
    // decoding fails.
    QImage Stretched(int width, int height) const;

    // Drops the loaded file and holds a copy of bitmap; quality and progressive flag stay.
    void Assign(const QImage &bitmap);

    // The JPEG bytes: the held bitmap encoded (nothing when it has no area), or the loaded
    // file's bytes as they were read.
    QByteArray encode() const;

    // Encodes in memory, then replaces the file in one piece (a temporary file renamed over
    // it). InOutError when the file cannot be written; it is then left as it was.
    void SaveToFile(const QString &fileName) const;

private:
    QByteArray m_data;
    QImage m_bitmap;
    bool m_hasBitmap = false;
    int m_width = 0;
    int m_height = 0;
    uint8_t m_quality = 90;
    bool m_progressive = false;
};

} // namespace vantelo
