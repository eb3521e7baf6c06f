#pragma once

// The program's failures. Every one carries the exact text the presenter sees in the
// error box; what() holds it as UTF-8.

#include <QString>
#include <stdexcept>

namespace vantelo {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &text);
    QString text() const { return QString::fromUtf8(what()); }
};

// "'%s' is not a valid integer value"
class ConvertError final : public Error {
public:
    explicit ConvertError(const QString &value);
};

// "Cannot open file "%s". %s": full path and the system's reason.
class FileOpenError final : public Error {
public:
    FileOpenError(const QString &path, int errnoValue);
};

// "JPEG error #%d" with libjpeg's message code.
class JpegError final : public Error {
public:
    explicit JpegError(int code);
    int code() const { return m_code; }

private:
    int m_code;
};

// Text-file output failures: "File access denied", "Invalid filename",
// "Too many open files" or "I/O error %d".
class InOutError final : public Error {
public:
    explicit InOutError(int errnoValue);
    int errnoValue() const { return m_errno; }

private:
    int m_errno;
};

// "Unable to write to %s" for the settings file.
class WriteError final : public Error {
public:
    explicit WriteError(const QString &path);
};

// "Unknown picture file extension (.%s)"
class UnknownExtensionError final : public Error {
public:
    explicit UnknownExtensionError(const QString &extension);
};

// Socket failures, with the technical text: the system's description, its number and the
// step that failed.
class SocketError final : public Error {
public:
    SocketError(const QString &description, int number, const QString &step);
};

// The text that text-file output gives for a system error number.
QString inOutErrorText(int errnoValue);

// The system's description of an error number, as strerror gives it.
QString systemErrorText(int errnoValue);

} // namespace vantelo
