/*
 * Builds the message texts of the program's exceptions: each constructor hands a finished text to
 * Error, which keeps it as UTF-8 in std::runtime_error. Errno values become text in two ways, by
 * inOutErrorText with fixed wording for common cases and by systemErrorText with the system's own.
 */
#include "os/errors.h"

#include <cerrno>
#include <cstring>

namespace vantelo {

Error::Error(const QString &text) : std::runtime_error(text.toStdString()) {}

ConvertError::ConvertError(const QString &value)
    : Error(QStringLiteral("'%1' is not a valid integer value").arg(value)) {}

// Both texts go into one arg() call, which fills the places in a single pass, so a "%2" inside the
// path stays as it is.
FileOpenError::FileOpenError(const QString &path, int errnoValue)
    : Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, systemErrorText(errnoValue))) {}

JpegError::JpegError(int code) : Error(QStringLiteral("JPEG error #%1").arg(code)), m_code(code) {}

InOutError::InOutError(int errnoValue) : Error(inOutErrorText(errnoValue)), m_errno(errnoValue) {}

WriteError::WriteError(const QString &path) : Error(QStringLiteral("Unable to write to %1").arg(path)) {}

UnknownExtensionError::UnknownExtensionError(const QString &extension)
    : Error(QStringLiteral("Unknown picture file extension (.%1)").arg(extension)) {}

SocketError::SocketError(const QString &description, int number, const QString &step)
    : Error(QStringLiteral("%1 (#%2 in %3)").arg(description).arg(number).arg(step)) {}

QString inOutErrorText(int errnoValue)
{
    switch (errnoValue) {
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("File access denied");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Invalid filename");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Too many open files");
    // The number is kept for the rest: 28 gives "I/O error 28".
    default:
        return QStringLiteral("I/O error %1").arg(errnoValue);
    }
}

QString systemErrorText(int errnoValue)
{
    return QString::fromLocal8Bit(std::strerror(errnoValue));
}

} // namespace vantelo
