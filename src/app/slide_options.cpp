// The options dialog as the main window sees it.

#include "app/slide.h"

#include "net/server/http_server.h"
#include "toolkit/image_view.h"
#include "toolkit/label.h"
#include "toolkit/speed_button.h"
#include "toolkit/timer.h"
#include "ui/options_dialog.h"

#include <algorithm>

namespace vantelo {

void TForm1::OptionsClick(QObject *)
{
    if (!m_form2)
        return;
    // The check box keeps its own state from one showing to the next.
    OptionsValues shown = m_form2->values();
    shown.refresh = Refresh;
    shown.port = HttpServer1->Port;
    shown.viewerCode = ViewerCode;
    shown.showJoin = ShowJoin;
    shown.share = m_share;
    shown.shareWindow = m_shareWindow;
    shown.shareWindowTitle = m_shareWindowTitle;
    shown.liveRate = LiveRate;
    m_form2->showValues(shown);
    // No captures while the dialog is open.
    Timer1->setEnabled(false);
    if (!m_form2->ShowModal())
        return;
    Refresh = m_form2->values().refresh;
    setTimerIntervalFromRefresh();
    if (ScreenMode)
        EnterScreenMode(false);
}

void TForm1::ApplyOptions(const OptionsValues &values)
{
    applyViewerOptions(values);
    // Without a capture page the dialog holds no share to take.
    if (!m_shareChoices)
        return;
    m_share = values.share;
    m_shareWindow = values.shareWindow;
    m_shareWindowTitle = values.shareWindowTitle;
    LiveRate = std::clamp(values.liveRate, 0, MAX_LIVE_RATE);
}

void TForm1::ApplyScreenMode(bool on)
{
    ScreenMode = on;
    if (!on && m_env.screenGrabber)
        m_env.screenGrabber->endCapture();
    Showbtn->setEnabled(!on);
    Image1->setVisible(!on);
    Screenlbl->setVisible(on);
}

void TForm1::SetServerPort(const QString &port)
{
    HttpServer1->Port = port;
    // The caption tells viewers where to go; it follows the port once it shows the addresses.
    if (m_addressesShown)
        showAddresses();
    showJoinView();
}

void TForm1::HideStepButtons()
{
    PriorBtn->hide();
    NextBtn->hide();
}

} // namespace vantelo
