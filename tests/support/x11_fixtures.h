#pragma once

// An X server of the test's own (Xvfb) and plain windows on it, made without any toolkit: each
// is one colour that the server itself paints, so what a capture shows is known to the pixel.

#include <QByteArray>
#include <QColor>
#include <QProcess>
#include <QRect>
#include <QString>

#include <cstdint>

struct xcb_connection_t;

namespace vantelo::test {

class Xvfb final {
public:
    // A screen of that size and colour depth; stopped when this object goes.
    explicit Xvfb(QSize size = {640, 480}, int depth = 24);
    ~Xvfb();
    Q_DISABLE_COPY_MOVE(Xvfb)

    bool isRunning() const { return !m_name.isEmpty(); }
    // ":N", for DISPLAY.
    const QByteArray &name() const { return m_name; }

private:
    QProcess m_server;
    QByteArray m_name;
};

// A connection that makes windows, as another program would.
class XClient final {
public:
    explicit XClient(const QByteArray &display);
    ~XClient();
    Q_DISABLE_COPY_MOVE(XClient)

    bool isConnected() const;
    // A mapped top-level window of one colour; a title when one is given, and the process
    // it claims to belong to when pid is not 0. The server has painted it when this returns.
    uint32_t window(const QRect &place, QColor colour, const QString &title = {}, int64_t pid = 0);
    void move(uint32_t window, QPoint to);
    void recolour(uint32_t window, QColor colour);
    void unmap(uint32_t window);
    void destroy(uint32_t window);
    // Waits until the server has done everything asked so far.
    void sync();

private:
    uint32_t atom(const char *name);

    xcb_connection_t *m_connection = nullptr;
    uint32_t m_root = 0;
    int m_depth = 24;
};

} // namespace vantelo::test
