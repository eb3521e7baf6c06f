// How viewers join: the join window, the address the presenter picks for them, and the
// viewers' settings of the options dialog.

#include "app/slide.h"

#include "app/who_is_watching.h"
#include "net/address/firewall.h"
#include "net/address/viewer_address.h"
#include "net/server/http_server.h"
#include "publish/published_files.h"
#include "publish/publisher.h"
#include "toolkit/ini_file.h"
#include "toolkit/label.h"
#include "ui/join_window.h"
#include "ui/settings_keys.h"

#include <QDateTime>
#include <QFileInfo>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace vantelo {

namespace {

// The page the address leads to: the live page, which shows each picture the moment it is
// published; the viewer page stays at "/" for those who type the address.
constexpr QStringView JOIN_PATH = u"/live";
// Who is watching is looked at this often while the join window is open, and never per
// request: a room full of browsers asks many times a second.
constexpr int WATCHING_REFRESH_MS = 1000;

QString kindLabel(const OfferedAddress &offer)
{
    switch (offer.kind) {
    case NetworkKind::Tunnel:
        return offer.interfaceName + QStringLiteral(" (VPN)");
    case NetworkKind::Bridge:
        return offer.interfaceName + QStringLiteral(" (containers and virtual machines)");
    case NetworkKind::Local:
        break;
    }
    return offer.interfaceName;
}

} // namespace

void TForm1::makeJoinControls()
{
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_J), this);
    connect(shortcut, &QShortcut::activated, this, [this] { guarded([this] { JoinClick(this); }); });
    // The counter is where a presenter looks when wondering whether anyone got in.
    for (TLabel *counter : {Label1, Usrcnt}) {
        counter->OnClick = [this, counter] { JoinClick(counter); };
        counter->setCursor(Qt::PointingHandCursor);
        counter->setToolTip(QStringLiteral("How viewers join (Ctrl+J)"));
    }
    m_watchTimer = new QTimer(this);
    m_watchTimer->setInterval(WATCHING_REFRESH_MS);
    connect(m_watchTimer, &QTimer::timeout, this, [this] { guarded([this] { showWatching(); }); });
}

void TForm1::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    if (m_shownBefore)
        return;
    m_shownBefore = true;
    // After the window's own showing, so that the join window opens over it.
    if (ShowJoin)
        QTimer::singleShot(0, this, [this] { guarded([this] { JoinClick(this); }); });
}

void TForm1::JoinClick(QObject *)
{
    if (!m_join) {
        m_join = new JoinWindow(this);
        connect(m_join, &JoinWindow::addressPicked, this,
                [this](const QString &address) { guarded([&] { JoinAddressPicked(address); }); });
    }
    // Networks come and go while the program runs (a cable, a VPN), and the presenter may
    // just have opened the firewall: each showing looks again.
    m_offered = orderJoinAddresses(systemInterfaces());
    if (m_addressesShown)
        showAddresses();
    m_join->show();
    showJoinView();
    showWatching();
    m_watchTimer->start();
    m_join->raise();
    m_join->activateWindow();
}

void TForm1::showJoinView()
{
    // A hidden window is brought up to date when it is shown again.
    if (!m_join || !m_join->isVisible())
        return;
    JoinView view;
    view.chosen = chooseJoinAddress(m_offered, JoinAddress, LocalAddress);
    for (const OfferedAddress &offer : m_offered)
        view.choices.append({offer.address, kindLabel(offer)});
    const QString port = HttpServer1->Port;
    view.url = viewerUrl({view.chosen, port, ViewerCode}, JOIN_PATH);
    const std::optional<quint16> number = portNumber(port);
    view.helpLine = joinHelpLine(probeFirewalls(), number ? QString::number(*number) : port);
    m_join->showView(view);
}

void TForm1::showWatching()
{
    if (!m_join || !m_join->isVisible()) {
        m_watchTimer->stop();
        return;
    }
    PublishedPicture published;
    published.generation = m_publisher->generation();
    published.path = '/' + QByteArray(SLIDE_PICTURE.latin1(), SLIDE_PICTURE.size());
    if (published.generation > 0)
        published.modifiedMs = QFileInfo(ProgramDir + SLIDE_PICTURE).lastModified().toMSecsSinceEpoch();
    m_join->showWatching(watchersOf(HttpServer1->viewers(), published, QDateTime::currentMSecsSinceEpoch()));
}

void TForm1::JoinAddressPicked(const QString &address)
{
    JoinAddress = address;
    if (m_addressesShown)
        showAddresses();
    showJoinView();
    TIniFile(SettingsFile()).WriteString(settings::SECTION, settings::JOIN_ADDRESS, address);
}

QString TForm1::captionAddress() const
{
    // A pick stands while this machine still has the address; the caption is otherwise the
    // host name's address, as it always was.
    const bool here = std::any_of(m_offered.begin(), m_offered.end(),
                                  [this](const OfferedAddress &offer) { return offer.address == JoinAddress; });
    return !JoinAddress.isEmpty() && here ? JoinAddress : LocalAddress;
}

void TForm1::applyViewerOptions(const OptionsValues &values)
{
    if (values.viewerCode != ViewerCode) {
        ViewerCode = values.viewerCode;
        applyViewerCode();
    }
    ShowJoin = values.showJoin;
    showJoinView();
}

} // namespace vantelo
