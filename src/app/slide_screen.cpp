// Screen capture mode: the presenter's desktop takes the place of a slide series.

#include "app/slide.h"

#include "image/jpeg_image.h"
#include "os/errors.h"
#include "publish/published_files.h"
#include "publish/publisher.h"
#include "publish/slide_name.h"
#include "toolkit/image_view.h"
#include "toolkit/label.h"
#include "toolkit/speed_button.h"
#include "toolkit/timer.h"

namespace vantelo {

void TForm1::CaptureScreen(int32_t IQual)
{
    if (!m_env.screenGrabber)
        throw Error(QStringLiteral("No display to capture"));
    TJPEGImage jpeg;
    jpeg.setCompressionQuality(IQual);
    jpeg.Assign(m_env.screenGrabber->grab());
    m_publisher->publishCapture(jpeg, SlideNumber);
}

void TForm1::Timer1Timer(QObject *)
{
    SlideNumber = SlideNumber == 2 ? 1 : 2;
    CaptureScreen(CaptureQuality);
    Make_html();
}

void TForm1::EnterScreenMode(bool atStartUp)
{
    SlideBase = ProgramDir + CAPTURE_STEM;
    SlideExt = CAPTURE_EXTENSION;
    SlideNumber = 1;
    HighestSlide = 2;
    if (!m_env.screenGrabber)
        throw Error(QStringLiteral("No display to capture"));
    // A desktop that shares its screen only on request is asked here, once for the mode;
    // a failed entry gives the share back, since the mode does not run.
    m_env.screenGrabber->beginCapture();
    try {
        CaptureScreen(CaptureQuality);
        Make_default();
        Make_html();
        if (atStartUp) {
            Showbtn->setEnabled(false);
            Image1->hide();
            Screenlbl->show();
        }
        StartServing();
    } catch (...) {
        m_env.screenGrabber->endCapture();
        throw;
    }
    Timer1->setEnabled(true);
}

} // namespace vantelo
