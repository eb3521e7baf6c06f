/*
 * Turns a share target into the text kept in the settings and back; a window comes back as the
 * primary screen, since both are stored as empty text.
 */
#include "capture/share_target.h"

namespace vantelo {

namespace {

const QLatin1String DESKTOP("desktop");
const QLatin1String MONITOR_PREFIX("monitor:");

} // namespace

QString shareSetting(const ShareTarget &target)
{
    switch (target.kind) {
    case ShareTarget::Kind::Desktop: return DESKTOP;
    case ShareTarget::Kind::Monitor: return MONITOR_PREFIX + target.monitor;
    case ShareTarget::Kind::PrimaryScreen:
    case ShareTarget::Kind::Window: break;
    }
    return {};
}

std::optional<ShareTarget> shareTargetOf(const QString &setting)
{
    if (setting.isEmpty())
        return ShareTarget::primaryScreen();
    if (setting.compare(DESKTOP, Qt::CaseInsensitive) == 0)
        return ShareTarget::desktop();
    if (!setting.startsWith(MONITOR_PREFIX, Qt::CaseInsensitive))
        return std::nullopt;
    // The name keeps its case but loses outer blanks: "Monitor: HDMI-1 " gives HDMI-1, and the
    // prefix alone gives nothing.
    const QString name = setting.mid(MONITOR_PREFIX.size()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return ShareTarget::ofMonitor(name);
}

} // namespace vantelo
