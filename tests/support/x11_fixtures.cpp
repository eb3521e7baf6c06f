/*
 * Starts a private X server and draws plain windows on it over a bare xcb connection. The server's
 * start is a handshake through a pipe, and a display name is kept only when a complete number came
 * back. XClient connects to that name, reads the root window and its depth, and uses the depth to
 * turn colours into pixels. Each call that changes a window ends in sync(), so a capture taken
 * afterwards sees the change.
 */
#include "support/x11_fixtures.h"

#include <xcb/xcb.h>

#include <QDeadlineTimer>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace vantelo::test {

namespace {

// The server's pixel of a colour: TrueColor, eight bits a channel, or 5-6-5 at depth 16.
uint32_t pixelOf(QColor colour, int depth)
{
    // Keeps the top 5, 6 and 5 bits: red 255, green 128, blue 0 becomes 31 << 11 | 32 << 5 | 0,
    // which is 0xFC00.
    if (depth == 16)
        return uint32_t((colour.red() >> 3) << 11 | (colour.green() >> 2) << 5 | colour.blue() >> 3);
    return uint32_t(colour.rgb() & 0xffffffu);
}

} // namespace

Xvfb::Xvfb(QSize size, int depth)
{
    int pipe[2];
    // Close-on-exec keeps the pipe's own descriptors out of the server, while the copy that dup2
    // makes does not inherit the flag. On failure the name stays empty and isRunning() is false.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return;
    // The modifier runs in the child between fork and exec, so it makes plain system calls only.
    // The death signal ends the server even when the test crashes and no destructor runs.
    const int writeEnd = pipe[1];
    // Xvfb picks a free display itself and writes its number to descriptor 3 once it listens.
    m_server.setChildProcessModifier([writeEnd] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(writeEnd, 3);
    });
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("%1x%2x%3").arg(size.width()).arg(size.height()).arg(depth)});
    ::close(writeEnd);
    // With the parent's write end closed, a server that exits early ends the stream, and the read
    // below returns 0 instead of waiting out the deadline.
    QByteArray number;
    if (m_server.waitForStarted(5000)) {
        const QDeadlineTimer deadline(10000);
        pollfd ready{pipe[0], POLLIN, 0};
        // The number may come in pieces, so reading goes on until its line break; "9" alone could
        // still become "99".
        while (!number.endsWith('\n') && !deadline.hasExpired() && ::poll(&ready, 1, int(deadline.remainingTime())) > 0) {
            char buffer[16];
            const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            number.append(buffer, got);
        }
    }
    ::close(pipe[0]);
    if (number.endsWith('\n')) {
        // "99" and its line break become ":99".
        m_name = ':' + number.trimmed();
    }
}

Xvfb::~Xvfb()
{
    if (m_server.state() != QProcess::NotRunning) {
        // A polite stop comes first, and only a server that ignores it for five seconds is killed.
        // The last wait collects the process before QProcess is destroyed.
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
}

XClient::XClient(const QByteArray &display)
{
    // xcb_connect returns an object even on failure, so the error is asked for separately and the
    // destructor can disconnect in either case.
    m_connection = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_root = screen->root;
    m_depth = screen->root_depth;
}

XClient::~XClient() { xcb_disconnect(m_connection); }

bool XClient::isConnected() const { return xcb_connection_has_error(m_connection) == 0; }

uint32_t XClient::atom(const char *name)
{
    // The 0 asks the server to create the atom if it is new. Without a reply the result is 0,
    // which is no atom.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t found = reply ? reply->atom : 0;
    std::free(reply);
    return found;
}

uint32_t XClient::window(const QRect &place, QColor colour, const QString &title, int64_t pid)
{
    const uint32_t id = xcb_generate_id(m_connection);
    // The window copies its depth from the root, so the pixel must be made for the root's depth.
    const uint32_t values[] = {pixelOf(colour, m_depth)};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, id, m_root, int16_t(place.x()), int16_t(place.y()),
                      uint16_t(place.width()), uint16_t(place.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
    // Title and process are set before mapping, so whoever sees the window appear can already read
    // them.
    if (!title.isEmpty()) {
        const QByteArray name = title.toUtf8();
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            uint32_t(name.size()), name.constData());
    }
    if (pid != 0) {
        const uint32_t value = uint32_t(pid);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &value);
    }
    xcb_map_window(m_connection, id);
    sync();
    return id;
}

void XClient::move(uint32_t window, QPoint to)
{
    // The values must follow the order of the mask bits, x before y. Negative positions survive
    // the cast as two's complement.
    const uint32_t values[] = {uint32_t(to.x()), uint32_t(to.y())};
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    sync();
}

void XClient::recolour(uint32_t window, QColor colour)
{
    const uint32_t values[] = {pixelOf(colour, m_depth)};
    xcb_change_window_attributes(m_connection, window, XCB_CW_BACK_PIXEL, values);
    // A new background pixel repaints nothing by itself; clearing does. Width and height 0 reach
    // to the window's far edges.
    xcb_clear_area(m_connection, 0, window, 0, 0, 0, 0);
    sync();
}

void XClient::unmap(uint32_t window)
{
    xcb_unmap_window(m_connection, window);
    sync();
}

void XClient::destroy(uint32_t window)
{
    xcb_destroy_window(m_connection, window);
    sync();
}

void XClient::sync()
{
    // The server handles one connection's requests in order, so the reply to this cheap question
    // shows that all earlier ones are done.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

} // namespace vantelo::test
