#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace vantelo {

// Stretches a picture that arrives row by row, top to bottom, over the whole of a target
// picture: each target pixel takes the source pixel nearest to its centre, so rows and
// columns are dropped or repeated and nothing is smoothed. The aspect ratio is not kept.
class NearestStretch final {
public:
    // target must be a 32-bit picture (RGB32 or ARGB32) and outlive this object.
    NearestStretch(int sourceWidth, int sourceHeight, QImage &target);

    // The next source row the target still needs; sourceHeight once it needs none.
    int nextNeededRow() const { return m_nextSourceRow; }

    // Hands over source row `row` (sourceWidth pixels); rows the target does not use are
    // ignored, so every row may be offered.
    void addRow(int row, const uint32_t *pixels);

private:
    int sourceRowOf(int targetRow) const;

    QImage &m_target;
    int m_sourceHeight = 0;
    int m_nextTargetRow = 0;
    int m_nextSourceRow = 0;
    std::vector<int> m_columns;
};

} // namespace vantelo
