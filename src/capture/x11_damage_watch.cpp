#include "capture/x11_damage_watch.h"

#include "capture/x11_display.h"
#include "capture/x11_reply.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace vantelo {

X11DamageWatch::X11DamageWatch(X11Display &display, std::function<QRect()> area, std::function<void()> changed)
    : m_display(display)
    , m_area(std::move(area))
    , m_changed(std::move(changed))
{
    xcb_connection_t *c = display.connection();
    const auto *extension = xcb_get_extension_data(c, &xcb_damage_id);
    if (!extension || !extension->present)
        return;
    // The server serves a client's damage only after it has asked for the version.
    const XcbReply<xcb_damage_query_version_reply_t> version(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (!version)
        return;
    m_notifyEvent = uint8_t(extension->first_event + XCB_DAMAGE_NOTIFY);
    m_damage = xcb_generate_id(c);
    // Every rectangle drawn on the screen, with nothing to acknowledge: the events stop by
    // themselves when the screen is still.
    xcb_damage_create(c, m_damage, display.root(), XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(c);
    m_lastArea = m_area();

    // All the events one drawing caused arrive together; they are looked at once.
    m_batch.setSingleShot(true);
    m_batch.setInterval(0);
    connect(&m_batch, &QTimer::timeout, this, &X11DamageWatch::look);
    display.setEventHandler([this](const xcb_generic_event_t &event) {
        if ((event.response_type & 0x7f) != m_notifyEvent)
            return;
        const auto &notify = reinterpret_cast<const xcb_damage_notify_event_t &>(event);
        m_damaged += QRect(notify.area.x, notify.area.y, notify.area.width, notify.area.height);
        m_batch.start();
    });
}

X11DamageWatch::~X11DamageWatch()
{
    m_display.setEventHandler({});
    if (m_damage == 0)
        return;
    xcb_damage_destroy(m_display.connection(), m_damage);
    xcb_flush(m_display.connection());
}

void X11DamageWatch::look()
{
    const QRect area = m_area();
    const bool moved = area != m_lastArea;
    const bool inside = m_damaged.intersects(area);
    m_lastArea = area;
    m_damaged = QRegion();
    if (moved || inside)
        m_changed();
}

} // namespace vantelo
