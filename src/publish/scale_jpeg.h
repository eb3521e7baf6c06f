#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace vantelo {

// What republishing a picture did.
struct ScaledJpeg {
    bool written = false;          // the target was replaced
    QByteArray bytes;              // what the target holds now, when it was written
    std::exception_ptr failure;    // the source's fault, when it had one
};

class TJPEGImage;

// Republishes a JPEG file at another size: decodes source, stretches it to width x height
// (nearest-neighbour, aspect not kept) and writes it to target as a JPEG of quality 90,
// progressive when the source was. The target is written on every call: when the source
// cannot be loaded it becomes an empty file, when it loads but cannot be decoded a white
// picture of the given size. Failing to write the target is not a failure: the old target
// stays. After a successful write the queued events run once. Nothing is thrown; the
// source's fault is handed back.
ScaledJpeg scaleJpeg(const QString &source, const QString &target, int height, int width);
// The same without letting the queued events run: the caller lets them run once it has
// taken note of the new picture.
ScaledJpeg scaleJpegQuietly(const QString &source, const QString &target, int height, int width);

// The same from a picture in memory, as it was handed over for encoding: nothing is decoded,
// and its own pixels are stretched. The target is not progressive.
ScaledJpeg scaleHeldQuietly(const TJPEGImage &held, const QString &target, int height, int width);

// The same, raising the source's fault after the target has been written. Returns true
// whenever it returns normally.
bool ScaleJpegFile(const QString &source, const QString &target, int height, int width);

} // namespace vantelo
