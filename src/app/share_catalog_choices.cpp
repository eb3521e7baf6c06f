/*
 * Turns the catalog's monitors and windows into labelled rows, and a row back into a target when
 * its thumbnail is wanted. Each row carries a setting text; thumbnail() parses that text, except
 * for window rows, which it knows by their id.
 */
#include "app/share_catalog_choices.h"

namespace vantelo {

namespace {

ShareChoice storedChoice(const QString &label, const QString &setting, bool available = true)
{
    ShareChoice choice;
    choice.label = label;
    choice.setting = setting;
    choice.available = available;
    return choice;
}

} // namespace

QString sizeText(QSize size)
{
    return QStringLiteral("%1 \u00D7 %2").arg(size.width()).arg(size.height());
}

QString ShareCatalogChoices::desktopAsks()
{
    if (!m_catalog.desktopAsks())
        return {};
    return QStringLiteral("This desktop asks which monitor or window to share when screen capture begins, "
                          "and keeps the answer until Vantelo ends.");
}

QList<ShareChoice> ShareCatalogChoices::choices(const QString &setting)
{
    // The row of the setting in force carries it as written, so that it is found among the
    // rows however its words are spelt.
    const std::optional<ShareTarget> stored = shareTargetOf(setting);
    // Set by settingOf as a side effect, so the test below holds only once the primary, desktop
    // and monitor rows have all been built.
    bool storedListed = false;
    const auto settingOf = [&](const ShareTarget &target) {
        if (stored && *stored == target) {
            storedListed = true;
            return setting;
        }
        return shareSetting(target);
    };

    const QList<MonitorChoice> monitors = m_catalog.monitors();
    // With a primary monitor DP-1 of 1920 by 1080 pixels the row reads "Primary screen (DP-1, 1920
    // × 1080)"; with none marked primary the bare words stay.
    QString primary = QStringLiteral("Primary screen");
    for (const MonitorChoice &monitor : monitors) {
        if (monitor.primary)
            primary += QStringLiteral(" (%1, %2)").arg(monitor.name, sizeText(monitor.size));
    }
    QList<ShareChoice> found{storedChoice(primary, settingOf(ShareTarget::primaryScreen())),
                             storedChoice(QStringLiteral("Whole desktop, every monitor"), settingOf(ShareTarget::desktop()))};
    for (const MonitorChoice &monitor : monitors) {
        found.append(storedChoice(QStringLiteral("Monitor %1, %2").arg(monitor.name, sizeText(monitor.size)),
                                  settingOf(ShareTarget::ofMonitor(monitor.name))));
    }
    // The primary and desktop rows are there in any case, so a setting that parsed but met no row
    // is labelled by its monitor; one that did not parse is quoted as written.
    if (!storedListed) {
        const QString label = stored ? QStringLiteral("Monitor %1, not connected (the whole desktop is shared)").arg(stored->monitor)
                                     : QStringLiteral("\"%1\", not understood (the primary screen is shared)").arg(setting);
        found.append(storedChoice(label, setting, false));
    }
    for (const WindowChoice &window : m_catalog.windows()) {
        ShareChoice choice = storedChoice(
            QStringLiteral("Window \"%1\", %2, for this run").arg(window.title, sizeText(window.size)), setting);
        choice.window = window.window;
        choice.windowTitle = window.title;
        found.append(choice);
    }
    return found;
}

QImage ShareCatalogChoices::thumbnail(const ShareChoice &choice, QSize bounds)
{
    if (!choice.available)
        return {};
    // Tested before the setting: a window row carries the setting in force unchanged, and going by
    // that would picture the stored target instead of the window.
    if (choice.window != 0)
        return m_catalog.thumbnail(ShareTarget::ofWindow(choice.window, choice.windowTitle), bounds);
    const std::optional<ShareTarget> target = shareTargetOf(choice.setting);
    return target ? m_catalog.thumbnail(*target, bounds) : QImage();
}

} // namespace vantelo
