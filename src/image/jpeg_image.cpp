/*
 * Holds a picture in one of two forms, JPEG bytes as read or a bitmap handed over, and turns
 * either into pixels or JPEG bytes on request. m_hasBitmap says which form counts: loading clears
 * the bitmap and Assign clears the bytes. Loading parses only the header; pixel work waits for
 * decode() or Stretched(), which build a fresh decoder over m_data and pull rows from it in small
 * batches.
 */
#include "image/jpeg_image.h"

#include "image/jpeg_codec.h"
#include "image/nearest_stretch.h"
#include "os/atomic_file.h"
#include "os/errors.h"
#include "os/read_file.h"

#include <algorithm>

#include <array>
#include <new>
#include <vector>

namespace vantelo {

namespace {

// libjpeg hands out at most four rows a call; asking for that many saves calls.
constexpr int ROWS_PER_READ = 4;

} // namespace

TJPEGImage::TJPEGImage() = default;

void TJPEGImage::LoadFromFile(const QString &fileName)
{
    LoadFromBytes(readWholeFile(fileName));
}

void TJPEGImage::LoadFromBytes(QByteArray bytes)
{
    // The old picture is dropped first, so a header that fails to parse leaves the object empty.
    // The progressive flag keeps its earlier value then, as it does for empty input.
    m_data.clear();
    m_bitmap = QImage();
    m_hasBitmap = false;
    m_width = 0;
    m_height = 0;
    if (!bytes.isEmpty()) {
        // The decoder only views these bytes, so it lives in this block and is gone before they
        // are moved into m_data.
        const jpeg::Decoder header(bytes);
        m_width = header.width();
        m_height = header.height();
        m_progressive = header.progressive();
    }
    m_data = std::move(bytes);
}

int TJPEGImage::Width() const { return m_hasBitmap ? m_bitmap.width() : m_width; }
int TJPEGImage::Height() const { return m_hasBitmap ? m_bitmap.height() : m_height; }

bool TJPEGImage::Empty() const
{
    return m_hasBitmap ? m_bitmap.isNull() : m_data.isEmpty();
}

QImage TJPEGImage::decode(int minWidth, int minHeight) const
{
    if (m_hasBitmap)
        return m_bitmap.convertToFormat(QImage::Format_RGB32);
    jpeg::Decoder decoder(m_data);
    decoder.start(minWidth, minHeight);
    QImage picture(decoder.outputWidth(), decoder.outputHeight(), QImage::Format_RGB32);
    if (picture.isNull())
        throw std::bad_alloc();
    // Rows go straight into the picture's own memory.
    std::array<uint32_t *, ROWS_PER_READ> rows {};
    while (decoder.nextRow() < decoder.outputHeight()) {
        const int first = decoder.nextRow();
        // The last batch is cut so that no row past the picture is asked for: with full reads, 10
        // rows come as 4, 4 and 2.
        const int count = std::min(ROWS_PER_READ, decoder.outputHeight() - first);
        for (int i = 0; i < count; ++i)
            rows[size_t(i)] = reinterpret_cast<uint32_t *>(picture.scanLine(first + i));
        decoder.readRows(rows.data(), count);
    }
    return picture;
}

QImage TJPEGImage::Stretched(int width, int height) const
{
    const bool hasArea = width > 0 && height > 0;
    QImage target;
    if (hasArea) {
        // Not filled: the stretch writes every pixel.
        target = QImage(width, height, QImage::Format_RGB32);
        if (target.isNull())
            throw std::bad_alloc();
    }

    if (m_hasBitmap) {
        const QImage source = m_bitmap.convertToFormat(QImage::Format_RGB32);
        NearestStretch stretch(source.width(), source.height(), target);
        for (int y = 0; y < source.height(); ++y)
            stretch.addRow(y, reinterpret_cast<const uint32_t *>(source.constScanLine(y)));
        return target;
    }

    jpeg::Decoder decoder(m_data);
    // For an 800 x 600 file wanted at 200 x 100, 1/8 gives 100 x 75, which is too narrow, so 1/4
    // is decoded (200 x 150) and the stretch does the rest.
    decoder.start(std::max(width, 0), std::max(height, 0));
    const int decodedWidth = decoder.outputWidth();
    std::vector<uint32_t> buffer(size_t(decodedWidth) * ROWS_PER_READ);
    std::array<uint32_t *, ROWS_PER_READ> rows {};
    for (int i = 0; i < ROWS_PER_READ; ++i)
        rows[size_t(i)] = buffer.data() + size_t(i) * size_t(decodedWidth);

    // With a null target the stretch has no columns and needs no row, so addRow() returns at once
    // while the rows are still decoded.
    NearestStretch stretch(decodedWidth, decoder.outputHeight(), target);
    while (decoder.nextRow() < decoder.outputHeight()) {
        // Taken before the read, because readRows() moves nextRow() on.
        const int first = decoder.nextRow();
        const int got = decoder.readRows(rows.data(), ROWS_PER_READ);
        for (int i = 0; i < got; ++i)
            stretch.addRow(first + i, rows[size_t(i)]);
    }
    return target;
}

void TJPEGImage::Assign(const QImage &bitmap)
{
    m_data.clear();
    m_width = 0;
    m_height = 0;
    m_bitmap = bitmap;
    m_hasBitmap = true;
}

QByteArray TJPEGImage::encode() const
{
    // Quality and progressive settings have no effect on a loaded file.
    if (!m_hasBitmap)
        return m_data;
    return jpeg::encode(m_bitmap, m_quality, m_progressive);
}

void TJPEGImage::SaveToFile(const QString &fileName) const
{
    const QByteArray bytes = encode();
    if (const int error = writeFileAtomically(fileName, bytes))
        throw InOutError(error);
}

} // namespace vantelo
