// Start-up, resize and shut-down of the main window.

#include "app/slide.h"

#include "net/address/address.h"
#include "net/server/http_server.h"
#include "net/server/live_handler.h"
#include "net/server/live_push.h"
#include "os/delete_file.h"
#include "publish/published_files.h"
#include "publish/publisher.h"
#include "publish/slide_name.h"
#include "toolkit/image_view.h"
#include "toolkit/ini_file.h"
#include "toolkit/label.h"
#include "toolkit/strconv.h"
#include "toolkit/timer.h"
#include "ui/settings_keys.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vantelo {

void TForm1::FormCreate(QObject *)
{
    TIniFile ini(SettingsFile());
    ProgramDir = withSeparator(QFileInfo(m_env.programFile).absolutePath());
    m_publisher->setFolder(ProgramDir);
    LocalAddress = LocalAddressText();

    // Each value is applied before the next is read, and a missing key leaves the window
    // as it is: where the window manager puts it, unless a place is stored.
    if (const auto top = ini.ReadStoredInteger(settings::SECTION, settings::TOP))
        setTop(*top);
    if (const auto left = ini.ReadStoredInteger(settings::SECTION, settings::LEFT))
        setLeft(*left);
    setOuterHeight(ini.ReadInteger(settings::SECTION, settings::HEIGHT, OuterHeight()));
    setOuterWidth(ini.ReadInteger(settings::SECTION, settings::WIDTH, OuterWidth()));

    CaptureQuality = ini.ReadInteger(settings::SECTION, settings::QUALITY, 30);
    ScreenMode = ini.ReadBool(settings::SECTION, settings::SEND_SCREEN, false);
    m_share = ini.ReadString(settings::SECTION, settings::SHARE, QString());
    // A rate that is no number or below 0 is off; one beyond the most is the most.
    LiveRate = std::clamp(ini.ReadInteger(settings::SECTION, settings::LIVE_RATE, 0), 0, MAX_LIVE_RATE);
    // Only privileged programs may bind ports below 1024 here, so a first run serves on 8080.
    HttpServer1->Port = ini.ReadString(settings::SECTION, settings::PORT, QStringLiteral("8080"));
    // Read before anything that can fail: a code that a bad refresh delay skipped would
    // leave the presentation open to anyone.
    ViewerCode = ini.ReadString(settings::SECTION, settings::VIEWER_CODE, QString());
    applyViewerCode();
    ShowJoin = ini.ReadBool(settings::SECTION, settings::SHOW_JOIN, false);
    JoinAddress = ini.ReadString(settings::SECTION, settings::JOIN_ADDRESS, QString());
    m_offered = orderJoinAddresses(systemInterfaces());
    Refresh = ini.ReadString(settings::SECTION, settings::REFRESH, QStringLiteral("3"));
    setTimerIntervalFromRefresh();
    // The root folder stands for the original's root of the current drive.
    Files.InitialDir = ini.ReadString(settings::SECTION, settings::DIR, QStringLiteral("/"));
    AddressHost = ini.ReadString(settings::SECTION, settings::DNS_HOST, QString::fromLatin1(DEFAULT_DNS_HOST));
    // A wrong address is told, and the program goes on without it.
    const QString livePublishUrl = ini.ReadString(settings::SECTION, settings::LIVE_PUBLISH_URL, QString());
    guarded([&] { m_livePush->setUrl(livePublishUrl); });

    GetAddr();
    PublicAddress = ExtractPublicAddress(PublicAddress);
    ViewerCount = 0;
    showAddresses();
    Files.Title = QStringLiteral("Select 1st Slide");
    if (ScreenMode)
        EnterScreenMode(true);
}

void TForm1::setTimerIntervalFromRefresh()
{
    // A 32-bit product, as the timer holds it: computed wide, the low 32 bits kept.
    const int64_t seconds = StrToInt(Refresh);
    Timer1->setInterval(uint32_t(uint64_t(seconds * 1000)));
}

void TForm1::FormResize(QObject *)
{
    // The view fills the client area below a 36-pixel strip for the buttons and the
    // counter: the outer height less 75 with the designed frame of 39.
    m_image1Height = OuterHeight() - 75;
    alignControls();
    Screenlbl->move((OuterWidth() - Screenlbl->width()) / 2, Screenlbl->y());
    if (!isMinimized()) {
        ViewHeight = physicalPixels(m_image1Height);
        ViewWidth = physicalPixels(Image1->width());
    }
    if (!ProgramDir.isEmpty())
        Make_default();
}

int32_t TForm1::physicalPixels(int32_t length) const
{
    // What is published is in the screen's own pixels, as a program aware of each
    // monitor's scale has it; the layout is in Qt's device-independent ones.
    return int32_t(std::lround(length * devicePixelRatioF()));
}

void TForm1::Make_default()
{
    m_publisher->publishPage(Timer1->Interval(), ViewWidth, ViewHeight);
    // The live page falls back to the same period when its events are away.
    m_live->setRefreshMs(Timer1->Interval());
}

void TForm1::FormDestroy(QObject *)
{
    StopServing();
    {
        TIniFile ini(SettingsFile());
        // A window that a stop signal ended before it was ever shown has no place of its
        // own; the stored one stays.
        if (isNormalState() && hasPlace()) {
            ini.WriteInteger(settings::SECTION, settings::TOP, Top());
            ini.WriteInteger(settings::SECTION, settings::LEFT, Left());
            ini.WriteInteger(settings::SECTION, settings::HEIGHT, OuterHeight());
            ini.WriteInteger(settings::SECTION, settings::WIDTH, OuterWidth());
        }
        ini.WriteString(settings::SECTION, settings::DIR, Files.InitialDir);
    }
    deletePublishedPages();
}

void TForm1::deletePublishedPages()
{
    // Pages are looked for in the program folder only, never relative to the current one.
    for (int32_t i = 1; i <= HighestSlide; ++i)
        deleteFileIfPresent(slideFileName(ProgramDir + CAPTURE_STEM, i, SLIDE_PAGE_EXTENSION));
    deleteFileIfPresent(ProgramDir + VIEWER_PAGE);
    for (const QLatin1String page : FRAME_PAGES)
        deleteFileIfPresent(ProgramDir + page);
}

} // namespace vantelo
