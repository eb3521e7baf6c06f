#pragma once

// The folder that the web server's tests serve, and the bytes and requests they share.

#include "net/server/http_server.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

namespace vantelo::test {

// Bytes that differ from one position to the next, so that a block sent twice, lost or out of
// order shows in a comparison.
QByteArray patterned(qsizetype size, char seed);

// A GET request for path with the extra header lines given (each with its line end).
QByteArray getRequest(const QByteArray &path, const QByteArray &extra = {});

// "Content-Length: <size of content>"
QByteArray lengthLine(const QByteArray &content);

// A temporary folder with a page, a subfolder with its own page, a picture, text files,
// an empty folder and symbolic links that stay inside and that lead out of it; beside it,
// outside the folder, a file that must never be served.
class ServedSite final {
public:
    inline static const QByteArray HOME = "<html><body>home</body></html>\n";
    inline static const QByteArray SUB_HOME = "<html><body>sub</body></html>\n";
    inline static const QByteArray NOTES = "plain notes\n";
    inline static const QByteArray DIGITS = "0123456789";
    inline static const QByteArray SECRET = "outside the folder\n";
    inline static const QByteArray SLIDE = patterned(3000, 'A');
    inline static const QByteArray LARGE = patterned(1 << 20, 'a');

    // Makes the folder; false when the system refused any of it.
    bool make();

    QString root() const { return m_root; }
    // The folder around the served one.
    QString outside() const { return m_temp.path(); }
    bool write(const QString &relative, const QByteArray &bytes) const;
    bool setModified(const QString &relative, const QDateTime &when) const;
    // Points a server at the folder, with default.htm as its folder document, on a free
    // port of 127.0.0.1.
    void configure(THttpServer &server) const;

private:
    QTemporaryDir m_temp;
    QString m_root;
};

} // namespace vantelo::test
