// Screen capture mode: the presenter's desktop takes the place of a slide series.

#include "app/slide.h"

#include "app/change_pacer.h"
#include "image/jpeg_image.h"
#include "os/errors.h"
#include "publish/published_files.h"
#include "publish/publisher.h"
#include "publish/slide_name.h"
#include "toolkit/image_view.h"
#include "toolkit/label.h"
#include "toolkit/speed_button.h"
#include "toolkit/timer.h"

#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace vantelo {

CaptureRun TForm1::captureRun()
{
    CaptureRun run;
    // A notice may come from inside a capture; it is shown once the step is over, so that its
    // box holds up neither this capture nor its publishing.
    run.notice = [this](const QString &text) { m_notices << text; };
    if (m_shareWindow != 0) {
        run.target = ShareTarget::ofWindow(m_shareWindow, m_shareWindowTitle);
    } else if (const auto target = shareTargetOf(m_share)) {
        run.target = *target;
    } else {
        run.notice(QStringLiteral("The setting Share=%1 names nothing to share (it may be empty, desktop, or "
                                  "monitor: and a monitor's name): the primary screen is shared.")
                       .arg(m_share));
    }
    const uint32_t interval = Timer1->Interval();
    run.framesPerSecond = interval > 0 ? 1000.0 / interval : 1.0;
    if (LiveRate > 0) {
        run.framesPerSecond = std::max(run.framesPerSecond, double(LiveRate));
        run.changed = [this] { m_pacer->changed(); };
    }
    return run;
}

QImage TForm1::grabScreen()
{
    try {
        return m_env.screenGrabber->grab();
    } catch (const ShareEnded &) {
        // The shared window is gone: no more ticks, and what was published last stays.
        Timer1->setEnabled(false);
        m_env.screenGrabber->endCapture();
        forgetSharedWindow();
        throw;
    }
}

void TForm1::forgetSharedWindow()
{
    m_shareWindow = 0;
    m_shareWindowTitle.clear();
}

TJPEGImage TForm1::writeCapture(int32_t IQual)
{
    if (!m_env.screenGrabber)
        throw Error(QStringLiteral("No display to capture"));
    TJPEGImage jpeg;
    jpeg.setCompressionQuality(IQual);
    jpeg.Assign(grabScreen());
    m_publisher->publishCapture(jpeg, SlideNumber);
    return jpeg;
}

void TForm1::CaptureScreen(int32_t IQual)
{
    writeCapture(IQual);
}

void TForm1::showNotices()
{
    for (const QString &text : std::exchange(m_notices, {}))
        showError(text);
}

void TForm1::Timer1Timer(QObject *)
{
    SlideNumber = SlideNumber == 2 ? 1 : 2;
    m_pacer->capturing();
    const auto captured = qScopeGuard([this] { m_pacer->captured(); });
    try {
        if (LiveRate > 0) {
            // Live, the picture is made from the pixels just grabbed: decoding the capture
            // file again would cost a live step more than the grab.
            const TJPEGImage capture = writeCapture(CaptureQuality);
            const QSize size = pictureSize();
            m_publisher->publishCapturePicture(capture, slideFileName(SlideBase, SlideNumber, SlideExt),
                                               size.height(), size.width());
        } else {
            CaptureScreen(CaptureQuality);
            Make_html();
        }
    } catch (...) {
        showNotices();
        throw;
    }
    showNotices();
}

void TForm1::captureChange()
{
    // Changes go on being reported while the options dialog is open and after a shared
    // window has closed; nothing is captured then.
    if (!ScreenMode || !Timer1->Enabled())
        return;
    // The refresh counts from this capture: a screen that changes is not captured again
    // only because its refresh falls due.
    Timer1->restart();
    guarded([this] { Timer1Timer(Timer1); });
}

void TForm1::EnterScreenMode(bool atStartUp)
{
    SlideBase = ProgramDir + CAPTURE_STEM;
    SlideExt = CAPTURE_EXTENSION;
    SlideNumber = 1;
    HighestSlide = 2;
    if (!m_env.screenGrabber)
        throw Error(QStringLiteral("No display to capture"));
    try {
        startCapturing(atStartUp);
    } catch (...) {
        showNotices();
        throw;
    }
    showNotices();
}

void TForm1::startCapturing(bool atStartUp)
{
    // A desktop that shares its screen only on request is asked here, once for the mode;
    // a failed entry gives the share back, since the mode does not run.
    m_pacer->setRate(LiveRate);
    try {
        m_env.screenGrabber->beginCapture(captureRun());
    } catch (const ShareEnded &) {
        forgetSharedWindow();
        throw;
    }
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
