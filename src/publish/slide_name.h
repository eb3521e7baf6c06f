#pragma once

#include <QString>

namespace vantelo {

// A chosen slide file taken apart: the stem with its folder, the number text at the end
// of the stem, and the extension with its dot.
struct SlideName {
    QString base;       // without number and extension
    QString ext;        // ".jpg"; empty when the file name has no "."
    QString numberText; // the last one or two digits, or the last character when it is no digit
};

// The extension is the file name's part from its last "." on, so a dot in a folder name
// does not count. At most the last two characters are read as the number: a series is
// numbered without leading zeros and gets past 99 only by stepping.
SlideName splitSlideName(const QString &fileName);

// The file of slide number n of a series.
QString slideFileName(const QString &base, int number, const QString &ext);

} // namespace vantelo
