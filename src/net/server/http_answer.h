#pragma once

// What the server answers to one request: the status line and header lines, a short page
// for errors, or the open file and the part of it to send. Everything here is decided from
// the files as they lie on disk at the moment of the request.

#include "net/server/document_folder.h"
#include "net/server/http_request.h"
#include "os/file_handle.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace vantelo {

// Which Connection header line the answer carries.
enum class ConnectionLine {
    None,        // HTTP/1.1 keeps the connection by default
    KeepAlive,   // an HTTP/1.0 client asked to keep it
    Close,       // the connection ends after this answer
};

struct HttpAnswer {
    int status = 0;
    QByteArray head;      // status line, header lines and the blank line
    QByteArray body;      // the page of an error answer; empty for HEAD
    FileHandle file;      // open for a file answer with bytes to send
    qint64 offset = 0;    // part of the file to send
    qint64 length = 0;
    bool close = false;   // the connection ends after this answer
};

HttpAnswer answerRequest(const HttpRequest &request, const DocumentFolder &folder, ConnectionLine line);

// An answer that needs no file: its status with a short page; 404 names the path.
// extraLines are further header lines, each with its line end.
HttpAnswer answerStatus(int status, ConnectionLine line, bool headOnly, const QByteArray &path = {},
                        QByteArrayView extraLines = {});

} // namespace vantelo
