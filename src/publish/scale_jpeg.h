#pragma once

#include <QString>

namespace vantelo {

// Republishes a JPEG file at another size: decodes source, stretches it to width x height
// (nearest-neighbour, aspect not kept) and writes it to target as a JPEG of quality 90,
// progressive when the source was. The target is written on every call: when the source
// cannot be loaded it becomes an empty file, when it loads but cannot be decoded a white
// picture of the given size; the source's error is raised after that. Failing to write the
// target is not reported: the old target stays. After a successful write the queued events
// run once. Returns true whenever it returns normally.
bool ScaleJpegFile(const QString &source, const QString &target, int height, int width);

} // namespace vantelo
