/*
 * Turns a Range header and a file size into the bytes to serve. A header that cannot be read, or
 * one with several ranges, gives the whole file; a readable range that starts past the end is
 * unsatisfiable; what remains is cut to the last byte.
 */
#include "net/server/byte_range.h"

namespace vantelo {

namespace {

// Decimal digits only, at most 18 of them so that the value fits; -1 when absent or bad.
qint64 readNumber(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

ByteRange parseByteRange(QByteArrayView header, qint64 fileSize)
{
    ByteRange whole;
    QByteArrayView text = header.trimmed();
    const QByteArrayView unit("bytes=");
    if (text.size() < unit.size() || text.first(unit.size()).compare(unit, Qt::CaseInsensitive) != 0)
        return whole;
    text = text.sliced(unit.size()).trimmed();
    if (text.contains(','))
        return whole;
    const qsizetype dash = text.indexOf('-');
    if (dash < 0)
        return whole;
    const QByteArrayView firstText = text.first(dash).trimmed();
    const QByteArrayView lastText = text.sliced(dash + 1).trimmed();

    ByteRange range;
    range.kind = ByteRange::Kind::Part;
    if (firstText.isEmpty()) {
        // "-n": the last n bytes
        const qint64 suffix = readNumber(lastText);
        if (suffix < 0)
            return whole;
        if (suffix == 0 || fileSize == 0)
            return {ByteRange::Kind::Unsatisfiable, 0, 0};
        // For a file of 1000 bytes, "-200" gives 800 to 999, and "-5000" gives 0 to 999.
        range.first = suffix >= fileSize ? 0 : fileSize - suffix;
        range.last = fileSize - 1;
        return range;
    }
    range.first = readNumber(firstText);
    if (range.first < 0)
        return whole;
    if (!lastText.isEmpty()) {
        range.last = readNumber(lastText);
        // An unreadable end is -1 and so below any accepted start, which lets one test reject both
        // "5-x" and "5-2".
        if (range.last < range.first)
            return whole;
    }
    // In an empty file even a start of 0 is past the end.
    if (range.first >= fileSize)
        return {ByteRange::Kind::Unsatisfiable, 0, 0};
    // With 1000 bytes, "900-" and "900-5000" both end at 999.
    if (lastText.isEmpty() || range.last >= fileSize)
        range.last = fileSize - 1;
    return range;
}

} // namespace vantelo
