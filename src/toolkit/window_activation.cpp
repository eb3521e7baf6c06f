#include "toolkit/window_activation.h"

#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstring>
#include <memory>
#endif

#include <algorithm>
#include <optional>

namespace vantelo {

namespace {

constexpr qsizetype MAX_TOKEN_LENGTH = 1024;

#if QT_CONFIG(xcb)

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A startup notification message goes to the root window in pieces of 20 bytes, the
// first of type _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO, ending with a NUL.
void sendStartupMessage(xcb_connection_t *connection, const QByteArray &message)
{
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    const xcb_window_t root = rootWindow(connection);
    const QByteArray bytes = message + '\0';
    for (qsizetype sent = 0; sent < bytes.size(); sent += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = root;
        event.type = sent == 0 ? begin : more;
        std::memcpy(event.data.data8, bytes.constData() + sent, size_t(std::min<qsizetype>(20, bytes.size() - sent)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&event));
    }
    xcb_flush(connection);
}

// The launcher writes the time of the user's action at the end of the identifier, as
// "_TIME" and the X server's timestamp.
std::optional<uint32_t> startupTime(const QByteArray &startupId)
{
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    const uint32_t time = startupId.mid(at + 5).toUInt(&ok);
    return ok && time != 0 ? std::optional(time) : std::nullopt;
}

// Whether a window manager runs that activates windows on request, as Qt asks it.
bool windowManagerActivates(xcb_connection_t *connection)
{
    const xcb_atom_t supported = atom(connection, "_NET_SUPPORTED");
    const xcb_atom_t activeWindow = atom(connection, "_NET_ACTIVE_WINDOW");
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, rootWindow(connection), supported, XCB_ATOM_ATOM, 0, 4096),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, activeWindow) != atoms + count;
}

// Activates window as a request made at the time of the user's action. Qt asks with the
// time of the last event this program saw, which is older than the user's last click
// elsewhere: a window manager that prevents focus stealing refuses that, and so does the
// X server itself when no window manager runs.
void activate(xcb_connection_t *connection, xcb_window_t window, xcb_timestamp_t time)
{
    if (windowManagerActivates(connection)) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(connection, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 1; // source: an application
        event.data.data32[1] = time;
        const xcb_window_t root = rootWindow(connection);
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    } else {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, time);
    }
    xcb_flush(connection);
}

#endif

} // namespace

LaunchTokens launchTokensOfThisProcess()
{
    LaunchTokens tokens{qgetenv("DESKTOP_STARTUP_ID"), qgetenv("XDG_ACTIVATION_TOKEN")};
    if (!isAcceptableLaunchToken(tokens.startupId))
        tokens.startupId.clear();
    if (!isAcceptableLaunchToken(tokens.activationToken))
        tokens.activationToken.clear();
    return tokens;
}

bool isAcceptableLaunchToken(const QByteArray &token)
{
    return !token.isEmpty() && token.size() <= MAX_TOKEN_LENGTH
           && std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
}

void endLaunchFeedback(const LaunchTokens &tokens)
{
#if QT_CONFIG(xcb)
    if (xcb_connection_t *connection = x11Connection(); connection && isAcceptableLaunchToken(tokens.startupId))
        sendStartupMessage(connection, "remove: ID=" + tokens.startupId);
#else
    Q_UNUSED(tokens);
#endif
}

void bringToFront(QWidget *window, const LaunchTokens &tokens)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
#if QT_CONFIG(xcb)
    if (xcb_connection_t *connection = x11Connection()) {
        // Without the launcher's time, the server's current one: the desktop then decides.
        activate(connection, xcb_window_t(window->winId()),
                 startupTime(tokens.startupId).value_or(xcb_timestamp_t(XCB_CURRENT_TIME)));
        return;
    }
#endif
    // Wayland: the platform plugin hands the compositor the token it finds here, once.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
        && isAcceptableLaunchToken(tokens.activationToken))
        qputenv("XDG_ACTIVATION_TOKEN", tokens.activationToken);
    window->activateWindow();
}

} // namespace vantelo
