#include "image/nearest_stretch.h"

#include <cstring>

namespace vantelo {

namespace {

// Source index whose span holds the centre of target index i.
int nearest(int i, int sourceLength, int targetLength)
{
    return int((int64_t(2 * int64_t(i) + 1) * sourceLength) / (2 * int64_t(targetLength)));
}

} // namespace

NearestStretch::NearestStretch(int sourceWidth, int sourceHeight, QImage &target)
    : m_target(target), m_sourceHeight(sourceHeight)
{
    const int width = sourceWidth > 0 ? target.width() : 0;
    m_columns.resize(size_t(width > 0 ? width : 0));
    for (int x = 0; x < width; ++x)
        m_columns[size_t(x)] = nearest(x, sourceWidth, width);
    m_nextSourceRow = sourceRowOf(0);
}

int NearestStretch::sourceRowOf(int targetRow) const
{
    if (targetRow >= m_target.height() || m_columns.empty() || m_sourceHeight <= 0)
        return m_sourceHeight;
    return nearest(targetRow, m_sourceHeight, m_target.height());
}

void NearestStretch::addRow(int row, const uint32_t *pixels)
{
    if (row != m_nextSourceRow)
        return;
    const size_t width = m_columns.size();
    auto *first = reinterpret_cast<uint32_t *>(m_target.scanLine(m_nextTargetRow));
    for (size_t x = 0; x < width; ++x)
        first[x] = pixels[m_columns[x]];
    // A source row that covers several target rows (an enlargement) is mapped once and
    // copied.
    while (++m_nextTargetRow < m_target.height() && sourceRowOf(m_nextTargetRow) == row)
        std::memcpy(m_target.scanLine(m_nextTargetRow), first, width * sizeof(uint32_t));
    m_nextSourceRow = sourceRowOf(m_nextTargetRow);
}

} // namespace vantelo
