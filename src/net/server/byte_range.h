#pragma once

// The Range header of a request for a file of a known size. One range is served as a
// part; a list of several ranges is answered with the whole file, which the protocol
// allows, and a header we cannot read is ignored, as the protocol asks.

#include <QByteArrayView>
#include <QtGlobal>

namespace vantelo {

struct ByteRange {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    qint64 first = 0;   // for Part: first and last byte, inclusive
    qint64 last = 0;
};

ByteRange parseByteRange(QByteArrayView header, qint64 fileSize);

} // namespace vantelo
