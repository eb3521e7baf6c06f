// Start-up, resize and shut-down of the main window.

#include "app/slide.h"

#include "net/address/address.h"
#include "net/server/http_server.h"
#include "platform/delete_file.h"
#include "platform/image_view.h"
#include "platform/ini_file.h"
#include "platform/label.h"
#include "platform/strconv.h"
#include "platform/timer.h"
#include "publish/slide_name.h"
#include "publish/viewer_page.h"

#include <QFileInfo>

#include <cmath>

namespace vantelo {

namespace {

const QString SECTION = QStringLiteral("Settings");

} // namespace

void TForm1::FormCreate(QObject *)
{
    TIniFile ini(SettingsFile());
    ProgramDir = withSeparator(QFileInfo(m_env.programFile).absolutePath());
    LocalAddress = LocalAddressText();

    // Each value is applied before the next is read, and a missing key leaves the window
    // as it is: where the window manager puts it, unless a place is stored.
    if (const auto top = ini.ReadStoredInteger(SECTION, QStringLiteral("Top")))
        setTop(*top);
    if (const auto left = ini.ReadStoredInteger(SECTION, QStringLiteral("Left")))
        setLeft(*left);
    setOuterHeight(ini.ReadInteger(SECTION, QStringLiteral("Height"), OuterHeight()));
    setOuterWidth(ini.ReadInteger(SECTION, QStringLiteral("Width"), OuterWidth()));

    CaptureQuality = ini.ReadInteger(SECTION, QStringLiteral("Quality"), 30);
    ScreenMode = ini.ReadBool(SECTION, QStringLiteral("SendScreen"), false);
    // Only privileged programs may bind ports below 1024 here, so a first run serves on 8080.
    HttpServer1->Port = ini.ReadString(SECTION, QStringLiteral("Port"), QStringLiteral("8080"));
    Refresh = ini.ReadString(SECTION, QStringLiteral("Refresh"), QStringLiteral("3"));
    setTimerIntervalFromRefresh();
    // The root folder stands for the original's root of the current drive.
    Files.InitialDir = ini.ReadString(SECTION, QStringLiteral("Dir"), QStringLiteral("/"));
    AddressHost = ini.ReadString(SECTION, QStringLiteral("DNShost"), QString::fromLatin1(DEFAULT_DNS_HOST));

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
    PublishViewerPage(ProgramDir + QStringLiteral("default.htm"), Timer1->Interval(), ViewWidth, ViewHeight);
}

void TForm1::FormDestroy(QObject *)
{
    StopServing();
    {
        TIniFile ini(SettingsFile());
        // A window that a stop signal ended before it was ever shown has no place of its
        // own; the stored one stays.
        if (isNormalState() && hasPlace()) {
            ini.WriteInteger(SECTION, QStringLiteral("Top"), Top());
            ini.WriteInteger(SECTION, QStringLiteral("Left"), Left());
            ini.WriteInteger(SECTION, QStringLiteral("Height"), OuterHeight());
            ini.WriteInteger(SECTION, QStringLiteral("Width"), OuterWidth());
        }
        ini.WriteString(SECTION, QStringLiteral("Dir"), Files.InitialDir);
    }
    deletePublishedPages();
}

void TForm1::deletePublishedPages()
{
    // Pages are looked for in the program folder only, never relative to the current one.
    for (int32_t i = 1; i <= HighestSlide; ++i)
        deleteFileIfPresent(slideFileName(ProgramDir + QStringLiteral("Slide"), i, QStringLiteral(".htm")));
    for (const char *page : {"default.htm", "frame1.htm", "frame2.htm"})
        deleteFileIfPresent(ProgramDir + QString::fromLatin1(page));
}

} // namespace vantelo
