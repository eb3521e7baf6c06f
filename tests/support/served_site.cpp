/*
 * Builds the folder that the server's tests ask for and makes the request text and patterned bytes
 * that go with it. make() has to succeed before write(), setModified() and configure() are called,
 * since it sets the root path they all build on. The temporary folder holds the served folder and,
 * beside it, the outside file, so a link or a path that climbs one level reaches something real.
 */
#include "support/served_site.h"

#include <QDir>
#include <QFile>

namespace vantelo::test {

QByteArray patterned(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Steps by 7 within 61 values: with seed 'A', positions 0, 1 and 9 give 'A', 'H' and 'C', the
    // last from 63 % 61 = 2. The i / 4093 term shifts the pattern by one every 4093 bytes, so it
    // does not simply repeat every 61.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + (i * 7 + i / 4093) % 61);
    return bytes;
}

QByteArray getRequest(const QByteArray &path, const QByteArray &extra)
{
    // The last line break is the blank line that ends the headers, so extra must bring its own
    // line ends.
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

QByteArray lengthLine(const QByteArray &content)
{
    return "Content-Length: " + QByteArray::number(content.size());
}

bool ServedSite::make()
{
    if (!m_temp.isValid())
        return false;
    m_root = m_temp.path() + QStringLiteral("/site");
    const QString outsideFile = m_temp.path() + QStringLiteral("/outside.txt");
    QFile outside(outsideFile);
    // The chain stops at the first step that fails. The folders come first because write() creates
    // none. A relative link target counts from the link's own folder, so ../outside.txt leads out
    // of the served one.
    return QDir().mkpath(m_root + QStringLiteral("/sub")) && QDir().mkpath(m_root + QStringLiteral("/empty"))
        && write(QStringLiteral("default.htm"), HOME) && write(QStringLiteral("sub/default.htm"), SUB_HOME)
        && write(QStringLiteral("slide.jpg"), SLIDE) && write(QStringLiteral("Photo.JPG"), SLIDE)
        && write(QStringLiteral("notes.txt"), NOTES) && write(QStringLiteral("a b.htm"), HOME)
        && write(QStringLiteral("data.qqzz"), DIGITS) && write(QStringLiteral("digits.txt"), DIGITS)
        && write(QStringLiteral("nothing.txt"), {}) && write(QStringLiteral("large.bin"), LARGE)
        && outside.open(QIODevice::WriteOnly) && outside.write(SECRET) == SECRET.size() && outside.flush()
        && QFile::link(QStringLiteral("../outside.txt"), m_root + QStringLiteral("/link-out.txt"))
        && QFile::link(m_temp.path(), m_root + QStringLiteral("/dir-out"))
        && QFile::link(QStringLiteral("default.htm"), m_root + QStringLiteral("/link-in.htm"))
        && QFile::link(m_root + QStringLiteral("/sub/default.htm"), m_root + QStringLiteral("/link-abs.htm"));
}

bool ServedSite::write(const QString &relative, const QByteArray &bytes) const
{
    QFile file(m_root + u'/' + relative);
    // A short write counts as failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool ServedSite::setModified(const QString &relative, const QDateTime &when) const
{
    QFile file(m_root + u'/' + relative);
    // ReadWrite keeps the content, which WriteOnly alone would cut to nothing.
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

void ServedSite::configure(THttpServer &server) const
{
    server.Port = QStringLiteral("0");
    server.Addr = QStringLiteral("127.0.0.1");
    server.DocDir = m_root;
    server.DefaultDoc = QStringLiteral("default.htm");
    server.setClientClass<TMyHttpConnection>();
}

} // namespace vantelo::test
