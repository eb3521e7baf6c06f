// The options dialog as the main window sees it.

#include "app/slide.h"

#include "net/server/http_server.h"
#include "platform/image_view.h"
#include "platform/label.h"
#include "platform/speed_button.h"
#include "platform/timer.h"
#include "ui/about.h"

#include <QComboBox>

namespace vantelo {

void TForm1::OptionsClick(QObject *)
{
    if (!m_form2)
        return;
    m_form2->ComboBox1->setEditText(Refresh);
    m_form2->ComboBox2->setEditText(HttpServer1->Port);
    // No captures while the dialog is open.
    Timer1->setEnabled(false);
    if (!m_form2->ShowModal())
        return;
    Refresh = m_form2->ComboBox1->currentText();
    setTimerIntervalFromRefresh();
    if (ScreenMode)
        EnterScreenMode(false);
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
}

void TForm1::HideStepButtons()
{
    PriorBtn->hide();
    NextBtn->hide();
}

} // namespace vantelo
