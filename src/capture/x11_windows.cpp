/*
 * Asks the X server which windows stand at the top level of the desktop, what they are called and
 * where they lie. Candidates come from the window manager's own list, else from a search of the
 * window tree, else from the root's children; topLevelWindows then drops those that fail its
 * tests. Windows may be destroyed while the questions are under way, so a failed request counts as
 * a window without the thing asked for, not as an error.
 */
#include "capture/x11_windows.h"

#include "capture/x11_display.h"
#include "capture/x11_reply.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

namespace vantelo {

namespace {

// A property's value as the server holds it, up to 64 KiB; empty when the window has none of
// that type.
QByteArray property(X11Display &display, uint32_t window, uint32_t name, uint32_t type)
{
    // Atom 0 stands for a name the server does not know, so no window can have the property and
    // the round trip is spared.
    if (name == 0)
        return {};
    xcb_connection_t *c = display.connection();
    // The length counts 32-bit units: 16384 * 4 = 65536 bytes, and a longer value is cut there.
    // The null error pointer turns a failed request into a null reply. A type of 0, which atom
    // gives for an unknown name, equals XCB_GET_PROPERTY_TYPE_ANY and accepts a value of whatever
    // type.
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 16384), nullptr));
    if (!reply || reply->type == XCB_NONE || (type != XCB_GET_PROPERTY_TYPE_ANY && reply->type != type))
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QList<uint32_t> windowList(const QByteArray &value)
{
    QList<uint32_t> windows;
    // An incomplete id at the end is left out: 10 bytes give two ids.
    for (qsizetype i = 0; i + 4 <= value.size(); i += 4) {
        uint32_t window = 0;
        std::memcpy(&window, value.constData() + i, 4);
        windows.append(window);
    }
    return windows;
}

QList<uint32_t> children(X11Display &display, uint32_t window)
{
    xcb_connection_t *c = display.connection();
    const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree)
        return {};
    const xcb_window_t *list = xcb_query_tree_children(tree.get());
    // The list lies inside the reply, so the ids are copied out before tree frees it.
    return QList<uint32_t>(list, list + xcb_query_tree_children_length(tree.get()));
}

// A window manager marks the windows it manages with WM_STATE; it keeps them inside frames of
// its own, one or two levels below the root.
uint32_t managedWithin(X11Display &display, uint32_t window, uint32_t wmState, int depth)
{
    if (!property(display, window, wmState, wmState).isEmpty())
        return window;
    // A starting depth of 2 covers the window, its children and its grandchildren. The first match
    // ends the search, and 0 can mean none because it is no window's id.
    if (depth == 0)
        return 0;
    for (uint32_t child : children(display, window)) {
        if (const uint32_t found = managedWithin(display, child, wmState, depth - 1))
            return found;
    }
    return 0;
}

// Bottom first, as the server stacks them.
QList<uint32_t> candidates(X11Display &display)
{
    const QList<uint32_t> stacking
        = windowList(property(display, display.root(), display.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW));
    if (!stacking.isEmpty())
        return stacking;
    const uint32_t wmState = display.atom("WM_STATE");
    QList<uint32_t> managed;
    const QList<uint32_t> top = children(display, display.root());
    if (wmState != 0) {
        for (uint32_t child : top) {
            if (const uint32_t client = managedWithin(display, child, wmState, 2))
                managed.append(client);
        }
    }
    // Without a marked window the root's children stand in, among them unmapped and
    // override-redirect ones that topLevelWindows drops.
    return managed.isEmpty() ? top : managed;
}

bool overridesRedirect(X11Display &display, uint32_t window)
{
    xcb_connection_t *c = display.connection();
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    // A window already gone counts as overriding, which keeps it out of the list. The flag itself
    // marks windows that bypass the window manager, such as menus and tooltips.
    return !attributes || attributes->override_redirect;
}

} // namespace

QString titleOf(X11Display &display, uint32_t window)
{
    const QByteArray name = property(display, window, display.atom("_NET_WM_NAME"), display.atom("UTF8_STRING"));
    if (!name.isEmpty())
        return QString::fromUtf8(name);
    return QString::fromLatin1(property(display, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
}

WindowPlace placeOf(X11Display &display, uint32_t window)
{
    xcb_connection_t *c = display.connection();
    // The three requests go out before the first reply is awaited, which costs one round trip
    // instead of three.
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    const auto geometryCookie = xcb_get_geometry(c, window);
    // The geometry's own x and y are relative to the parent, often a frame. Translating the corner
    // gives root coordinates: a window at 5,30 inside a frame at 200,100 lies at 205,130.
    const auto originCookie = xcb_translate_coordinates(c, window, display.root(), 0, 0);
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    const XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, originCookie, nullptr));
    WindowPlace place;
    if (!attributes || !geometry || !origin)
        return place;
    place.exists = true;
    place.shown = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    place.area = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    return place;
}

QList<X11Window> topLevelWindows(X11Display &display, qint64 excludedProcess)
{
    const uint32_t pidAtom = display.atom("_NET_WM_PID");
    QList<uint32_t> windows = candidates(display);
    // Bottom first becomes front first: A, B, C turns into C, B, A.
    std::reverse(windows.begin(), windows.end());
    QList<X11Window> found;
    for (uint32_t window : windows) {
        const QByteArray pid = property(display, window, pidAtom, XCB_ATOM_CARDINAL);
        // A window without a process id of four bytes stays in, and a negative excludedProcess
        // turns the exclusion off.
        if (pid.size() == 4 && excludedProcess >= 0) {
            uint32_t value = 0;
            std::memcpy(&value, pid.constData(), 4);
            if (qint64(value) == excludedProcess)
                continue;
        }
        const WindowPlace place = placeOf(display, window);
        // The place is tested first, so a hidden or empty window costs no further round trip.
        if (!place.shown || place.area.isEmpty() || overridesRedirect(display, window))
            continue;
        const QString title = titleOf(display, window);
        if (title.isEmpty())
            continue;
        found.append({window, title, place.area});
    }
    return found;
}

} // namespace vantelo
