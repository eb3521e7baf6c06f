/*
 * Reads the screen through one XCB connection and turns areas of the root window into RGB32
 * pictures. The constructor works out once how the server lays out the root window's pixels, and
 * pixels() relies on that layout for each picture; the screen's size and its monitors are asked
 * from the server anew at each call. A query waits for its reply, so it costs a round trip. Events
 * take another path: a socket notifier runs dispatchEvents(), which passes them to the single
 * handler set by setEventHandler().
 */
#include "capture/x11_display.h"

#include "capture/x11_reply.h"
#include "os/errors.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <QSocketNotifier>
#include <QSysInfo>

#include <cstring>

namespace vantelo {

namespace {

Error noDisplay() { return Error(QStringLiteral("No display to capture")); }
Error cannotRead() { return Error(QStringLiteral("The display cannot be captured (the X server refused the picture)")); }

constexpr bool LITTLE_ENDIAN_HOST = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

// One colour channel of a pixel value: where it lies and how wide it is.
struct Channel {
    int shift = 0;
    int bits = 0;

    // Finds the lowest set bit, then counts the ones from there: 0xf800 gives shift 11 and bits 5.
    // A zero mask must return early, or the first loop would not end; its channel then reads as 0.
    explicit Channel(uint32_t mask = 0)
    {
        if (mask == 0)
            return;
        while (!(mask & 1u)) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1u) {
            mask >>= 1;
            ++bits;
        }
    }
    // A narrower channel's bits repeated to fill eight, as Qt widens them: 5 bits abcde
    // become abcdeabc.
    uint32_t eightBits(uint32_t pixel) const
    {
        if (bits == 0)
            return 0;
        const uint32_t value = (pixel >> shift) & ((1u << bits) - 1);
        // A wider channel keeps its top eight bits: ten bits of 1023 become 255.
        if (bits >= 8)
            return value >> (bits - 8);
        // For 10110 the first round gives five bits, the second 1011010110 with filled at 10;
        // dropping the two extra low bits leaves 10110101, which is 181.
        uint32_t widened = 0;
        int filled = 0;
        for (; filled < 8; filled += bits)
            widened = widened << bits | value;
        return widened >> (filled - 8);
    }
};

} // namespace

// How the server lays out the pixels of the root window in an image in Z format.
struct X11Display::PixelLayout {
    // Stays 0 when no pixmap format matches the root's depth; pixels() then raises an Error.
    int bitsPerPixel = 0;
    int scanlinePad = 32;
    bool leastSignificantFirst = true;
    uint32_t red = 0, green = 0, blue = 0;

    // The layout of QImage's RGB32 in memory, so a row is a copy with the padding byte set.
    bool isHostRgb32() const
    {
        return bitsPerPixel == 32 && leastSignificantFirst == LITTLE_ENDIAN_HOST && red == 0xff0000u
               && green == 0xff00u && blue == 0xffu;
    }
    int64_t bytesPerLine(int width) const
    {
        // The width in bits is rounded up to the pad, then turned into bytes: 3 pixels of 24 bits
        // are 72 bits, padded to 96 with a pad of 32, so 12 bytes.
        return (int64_t(width) * bitsPerPixel + scanlinePad - 1) / scanlinePad * scanlinePad / 8;
    }
    uint32_t pixelAt(const uint8_t *line, int x) const
    {
        const int bytes = bitsPerPixel / 8;
        const uint8_t *p = line + int64_t(x) * bytes;
        uint32_t value = 0;
        // The bytes 34 12 (hexadecimal) of a 16-bit pixel give 0x1234 with the least significant
        // byte first, and 0x3412 otherwise.
        for (int i = 0; i < bytes; ++i)
            value |= uint32_t(p[i]) << (leastSignificantFirst ? 8 * i : 8 * (bytes - 1 - i));
        return value;
    }
};

X11Display::X11Display(const QByteArray &displayName)
{
    m_connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
    // xcb_connect never returns null; failure shows only here, and even a failed connection must
    // be released. The destructor does not run when the constructor throws, so it is done here.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        throw noDisplay();
    }
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    m_root = screen->root;

    m_layout = std::make_unique<PixelLayout>();
    m_layout->leastSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth) {
            m_layout->bitsPerPixel = f.data->bits_per_pixel;
            m_layout->scanlinePad = f.data->scanline_pad;
        }
    }
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual) {
                m_layout->red = v.data->red_mask;
                m_layout->green = v.data->green_mask;
                m_layout->blue = v.data->blue_mask;
            }
        }
    }

    // Listing monitors needs RandR 1.5; with less, monitors() falls back to the whole screen.
    const auto randr = xcb_get_extension_data(m_connection, &xcb_randr_id);
    if (randr && randr->present) {
        const XcbReply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(m_connection, xcb_randr_query_version(m_connection, 1, 5), nullptr));
        m_hasMonitors = version && (version->major_version > 1 || version->minor_version >= 5);
    }

    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11Display::dispatchEvents);
}

X11Display::~X11Display()
{
    // The notifier goes before xcb_disconnect() closes the descriptor it watches.
    m_notifier.reset();
    xcb_disconnect(m_connection);
}

QRect X11Display::screenArea()
{
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_root), nullptr));
    if (!geometry)
        throw noDisplay();
    return {0, 0, geometry->width, geometry->height};
}

// The list is never empty: without RandR monitors, or when the request fails, the whole screen
// stands in as one primary monitor. The 1 in the request asks for active monitors only.
QList<X11Monitor> X11Display::monitors()
{
    QList<X11Monitor> found;
    if (m_hasMonitors) {
        const XcbReply<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(m_connection, xcb_randr_get_monitors(m_connection, m_root, 1), nullptr));
        if (reply) {
            for (auto m = xcb_randr_get_monitors_monitors_iterator(reply.get()); m.rem; xcb_randr_monitor_info_next(&m)) {
                found.append({atomName(m.data->name), QRect(m.data->x, m.data->y, m.data->width, m.data->height),
                              bool(m.data->primary)});
            }
        }
    }
    if (found.isEmpty())
        found.append({QStringLiteral("screen"), screenArea(), true});
    return found;
}

// An XWAYLAND extension settles it; otherwise an output whose name starts with XWAYLAND does, such
// as XWAYLAND0. Failed queries count as no.
bool X11Display::isXWayland()
{
    const XcbReply<xcb_query_extension_reply_t> extension(xcb_query_extension_reply(
        m_connection, xcb_query_extension(m_connection, std::strlen("XWAYLAND"), "XWAYLAND"), nullptr));
    if (extension && extension->present)
        return true;
    const auto randr = xcb_get_extension_data(m_connection, &xcb_randr_id);
    if (!randr || !randr->present)
        return false;
    const XcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        m_connection, xcb_randr_get_screen_resources_current(m_connection, m_root), nullptr));
    if (!resources)
        return false;
    const xcb_randr_output_t *outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        const XcbReply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
            m_connection, xcb_randr_get_output_info(m_connection, outputs[i], resources->config_timestamp), nullptr));
        if (!info)
            continue;
        const QByteArray name(reinterpret_cast<const char *>(xcb_randr_get_output_info_name(info.get())),
                              xcb_randr_get_output_info_name_length(info.get()));
        if (name.startsWith("XWAYLAND"))
            return true;
    }
    return false;
}

// The area is clipped to the screen first, because the server refuses a request that reaches
// outside it. The picture can so be smaller than wanted: 400 x 300 at x = -100 gives 300 x 300 on
// a larger screen, and an area wholly outside gives a null picture.
QImage X11Display::pixels(const QRect &wanted)
{
    const QRect area = wanted & screenArea();
    if (area.isEmpty())
        return {};
    const PixelLayout &layout = *m_layout;
    if (layout.bitsPerPixel != 16 && layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32)
        throw Error(QStringLiteral("The display cannot be captured: %1 bits a pixel").arg(layout.bitsPerPixel));
    const XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr));
    if (!image)
        throw cannotRead();
    const int64_t stride = layout.bytesPerLine(area.width());
    // A reply shorter than the computed layout is refused, since the loops below read
    // area.height() rows of stride bytes.
    if (int64_t(xcb_get_image_data_length(image.get())) < stride * area.height())
        throw cannotRead();
    const uint8_t *data = xcb_get_image_data(image.get());

    QImage picture(area.size(), QImage::Format_RGB32);
    if (picture.isNull())
        throw Error(QStringLiteral("Out of memory"));
    if (layout.isHostRgb32()) {
        // The server leaves the byte beside the colours as it likes; RGB32 wants it opaque.
        for (int y = 0; y < area.height(); ++y) {
            const auto *from = reinterpret_cast<const uint32_t *>(data + y * stride);
            auto *to = reinterpret_cast<uint32_t *>(picture.scanLine(y));
            for (int x = 0; x < area.width(); ++x)
                to[x] = from[x] | 0xff000000u;
        }
        return picture;
    }
    const Channel red(layout.red), green(layout.green), blue(layout.blue);
    for (int y = 0; y < area.height(); ++y) {
        const uint8_t *line = data + y * stride;
        auto *to = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            const uint32_t pixel = layout.pixelAt(line, x);
            to[x] = qRgb(int(red.eightBits(pixel)), int(green.eightBits(pixel)), int(blue.eightBits(pixel)));
        }
    }
    return picture;
}

// The 1 means only if it exists: a name no client has interned gives 0, as does a failed request.
uint32_t X11Display::atom(const char *name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

QString X11Display::atomName(uint32_t atom)
{
    const XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr));
    if (!reply)
        return {};
    return QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

// There is one handler: a new one replaces the last, and an empty one stops delivery while events
// are still drained.
void X11Display::setEventHandler(std::function<void(const xcb_generic_event_t &)> handler)
{
    m_handler = std::move(handler);
}

void X11Display::dispatchEvents()
{
    // One wake-up can bring several events, so the queue is emptied. Each event is freed once the
    // handler returns, so a handler must copy what it keeps. Type 0 marks an error, not an event,
    // and is dropped.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        if (event->response_type != 0 && m_handler)
            m_handler(*event);
        std::free(event);
    }
    // A server that went away leaves the descriptor readable for good.
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false);
}

} // namespace vantelo
