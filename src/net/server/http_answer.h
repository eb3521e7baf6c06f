#pragma once

// What the server answers to one request: the status line and header lines, a short page
// for errors, or the open file and the part of it to send. Everything here is decided from
// the files as they lie on disk at the moment of the request.

#include "net/server/document_folder.h"
#include "net/server/http_request.h"
#include "net/server/request_path.h"
#include "os/file_beneath.h"
#include "os/file_handle.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <memory>

namespace vantelo {

class HttpStream;

// Which Connection header line the answer carries.
enum class ConnectionLine {
    None,        // HTTP/1.1 keeps the connection by default
    KeepAlive,   // an HTTP/1.0 client asked to keep it
    Close,       // the connection ends after this answer
};

struct HttpAnswer {
    int status = 0;
    QByteArray head;      // status line, header lines and the blank line
    QByteArray body;      // the page of an error answer, or bytes the program holds; empty for HEAD
    FileHandle file;      // open for a file answer with bytes to send
    // Or a file the program keeps open for many answers (a held picture), sent the same way.
    std::shared_ptr<const FileHandle> heldFile;
    qint64 offset = 0;    // part of the file to send
    qint64 length = 0;
    bool close = false;   // the connection ends after this answer
    qint64 modifiedMs = 0;   // of the file answered (200, 206, 304), ms since 1970
    // An answer that goes on after its head: the program sends through the stream what it
    // has, as it has it, until the stream or the connection ends.
    std::shared_ptr<HttpStream> stream;
    // The connection holds the answer back this long before it sends it, and reads nothing
    // more meanwhile; other connections are answered as usual.
    int delayMs = 0;
};

HttpAnswer answerRequest(const HttpRequest &request, const DocumentFolder &folder, ConnectionLine line);
// The same for a target already decoded.
HttpAnswer answerRequest(const HttpRequest &request, const RequestPath &path, const DocumentFolder &folder,
                         ConnectionLine line);

// What an answer of a whole resource (a file, or a file's bytes held in memory) tells of it.
struct ResourceFacts {
    qint64 size = 0;
    qint64 modifiedSeconds = 0;       // since 1970-01-01 00:00 UTC
    long modifiedNanoseconds = 0;
    QByteArrayView contentType;
};

// The answer to GET or HEAD of a resource, by the rules of a file's answer: 200 whole, 206
// for a range, 304 when the client's copy is current, 416 for a range beyond it; offset and
// length tell what part of it follows the head (length 0: nothing). The caller adds the bytes.
HttpAnswer answerResource(const HttpRequest &request, const ResourceFacts &facts, ConnectionLine line);

// The same for a file opened for the request, which the answer takes when it has bytes of it
// to send.
HttpAnswer answerOpenFile(const HttpRequest &request, FileHandle &&file, const FileFacts &facts,
                          QByteArrayView contentType, ConnectionLine line);

// A file's bytes that the program holds in memory, and what it tells of them.
struct HeldFile {
    QByteArray bytes;
    qint64 modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    QByteArray contentType;
    // The same bytes in a file of their own (fileHoldingBytes), which large answers are
    // sent from; may be missing.
    std::shared_ptr<const FileHandle> copy;
};

// Answers from held bytes up to this size go out with their head in one write; larger ones
// are sent from the held file by the system, as a file from the folder is, which copies
// them once instead of twice.
inline constexpr qint64 LARGEST_ANSWER_FROM_MEMORY = 64 * 1024;

// The answer a file with these bytes and this time would get, from memory.
HttpAnswer answerHeldFile(const HttpRequest &request, const HeldFile &file, ConnectionLine line);

// An answer that needs no file: its status with a short page; 404 names the path.
// extraLines are further header lines, each with its line end.
HttpAnswer answerStatus(int status, ConnectionLine line, bool headOnly, const QByteArray &path = {},
                        QByteArrayView extraLines = {});

// The answer to a request the parser refused: its status with a short page, and a close.
HttpAnswer answerRefusal(HttpRequestParser::Status refusal);

// 503 and a close: a file could only be opened into the descriptors the program keeps for
// itself.
HttpAnswer answerUnavailable(const HttpRequest &request);

// An answer of bytes the program made (a page, a picture held in memory): 200, its type, its
// length and extraLines (each with its line end); the body is left out for HEAD.
HttpAnswer answerBytes(QByteArrayView contentType, QByteArray body, ConnectionLine line, bool headOnly,
                       QByteArrayView extraLines = {});
// The same with another status (a page of the program's own that refuses, say).
HttpAnswer answerBytes(int status, QByteArrayView contentType, QByteArray body, ConnectionLine line, bool headOnly,
                       QByteArrayView extraLines = {});

// Adds header lines (each with its line end) to an answer's head, before its blank line.
void addHeaderLines(HttpAnswer &answer, QByteArrayView lines);

// 200 and a head without a length, after which the stream sends the body until it or the
// connection ends; the connection is closed after it. For HEAD only the head, on the given
// connection line.
HttpAnswer answerStream(QByteArrayView contentType, std::shared_ptr<HttpStream> stream, bool headOnly,
                        ConnectionLine line, QByteArrayView extraLines = {});

} // namespace vantelo
