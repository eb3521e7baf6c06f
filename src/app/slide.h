#pragma once

// The main window: every control the presenter uses, the publishing state the rest of the
// program shares, and all the handlers.

#include "capture/screen_grabber.h"
#include "capture/share_catalog.h"
#include "net/address/join_addresses.h"
#include "os/guard.h"
#include "toolkit/form.h"
#include "toolkit/open_dialog.h"
#include "ui/options_host.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QTimer;

namespace vantelo {

class TImage;
class TLabel;
class TSpeedButton;
class TTimer;
class THttpServer;
class THttpConnection;
class THttpCli;
class TdxfBackGround;
class TForm2;
class IShareChoices;
class JoinWindow;
class Publisher;
class LiveHandler;
class LivePush;
class ViewerGate;
class ChangePacer;
class TJPEGImage;

// What the window needs from outside; main() fills it with the real parts, tests with fakes.
struct TForm1Environment {
    QString programFile;                          // ProgramDir and the settings file derive from it
    std::shared_ptr<IFileChooser> fileChooser;    // behind the dialog Files
    std::shared_ptr<IScreenGrabber> screenGrabber;
    std::shared_ptr<IShareCatalog> shareCatalog;  // what could be shared; none: no capture page
    ErrorSink errorSink;                          // empty: the sink in place (main: the error box)
};

// The address-echo service asked when the settings name none.
inline constexpr auto DEFAULT_DNS_HOST = "checkip.dyndns.org";

class TForm1 final : public TForm, private IOptionsHost {
    Q_OBJECT
public:
    // Builds the window from its design, then runs its creation step FormCreate.
    explicit TForm1(TForm1Environment environment);
    // Runs the destruction step FormDestroy.
    ~TForm1() override;
    Q_DISABLE_COPY_MOVE(TForm1)

    // The options dialog, created after this window; OptionsClick shows it.
    void setOptionsDialog(TForm2 *dialog) { m_form2 = dialog; }
    IOptionsHost &optionsHost() { return *this; }
    // What is published now; every publishing step goes through it.
    Publisher &publisher() { return *m_publisher; }

    // Controls, by their design names.
    TOpenDialog Files;
    TLabel *Usrcnt = nullptr;
    TLabel *Label1 = nullptr;
    TSpeedButton *NextBtn = nullptr;
    TSpeedButton *PriorBtn = nullptr;
    TSpeedButton *Showbtn = nullptr;
    TImage *Image1 = nullptr;
    TSpeedButton *Options = nullptr;
    TLabel *Screenlbl = nullptr;
    TTimer *Timer1 = nullptr;
    TdxfBackGround *dxfBackGround1 = nullptr;
    THttpCli *HttpCli1 = nullptr;
    THttpServer *HttpServer1 = nullptr;
    QString Refresh;

    // Publishing state shared by the handlers.
    QString SlideBase;
    QString SlideExt;
    int32_t SlideNumber = 0;
    int32_t HighestSlide = 0;
    bool ScreenMode = false;
    int32_t CaptureQuality = 0;
    // Pictures a second screen capture takes as the screen changes; 0: only every refresh.
    int32_t LiveRate = 0;
    int32_t ViewWidth = 0;
    int32_t ViewHeight = 0;
    QString ProgramDir;
    QString LocalAddress;
    QString AddressHost;
    QString PublicAddress;
    int32_t ViewerCount = 0;

    // What viewers need to join: the code they must give (empty: none), whether the join
    // window opens at start, and the local address the presenter picked for them (empty:
    // none picked).
    QString ViewerCode;
    bool ShowJoin = false;
    QString JoinAddress;

    QString SettingsFile() const override;
    // The settings file of a program file: its name with the extension replaced by ".ini".
    static QString settingsFileOf(const QString &programFile);
    // The names of the files the window writes into its folder (beside programFile), each
    // through a temporary file of its own beside it.
    static QStringList writtenFileNames(const QString &programFile);

    // Handlers.
    void FormCreate(QObject *sender);
    void FormDestroy(QObject *sender);
    void FormResize(QObject *sender);
    void HttpServer1ClientConnect(QObject *sender, THttpConnection *client, int error);
    void HttpServer1ClientDisconnect(QObject *sender, THttpConnection *client, int error);
    void ShowBtnClick(QObject *sender);
    void NextBtnClick(QObject *sender);
    void PriorBtnClick(QObject *sender);
    void Image1MouseUp(QObject *sender, Qt::MouseButton button);
    void OptionsClick(QObject *sender);
    void Timer1Timer(QObject *sender);
    // Ctrl+J, or a click on the viewer counter: shows how viewers join.
    void JoinClick(QObject *sender);

    // Operations the handlers share.
    void CaptureScreen(int32_t IQual);
    void Make_html();
    void Make_default();
    void GetAddr();
    void EnterScreenMode(bool atStartUp);
    void StartServing() override;
    void StopServing() override;

    // The join window, once it has been opened.
    JoinWindow *joinWindow() const { return m_join; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildDesign();
    void alignControls();
    void setTimerIntervalFromRefresh();
    void deletePublishedPages();
    void keepPrivateFilesPrivate();
    void setUpLiveViewing();
    void pictureLanded(qint64 generation);
    void guardViewers();
    void applyViewerCode();
    void showViewerCount();
    void showAddresses();
    QString captionAddress() const;
    void makeJoinControls();
    void showJoinView();
    void showWatching();
    void JoinAddressPicked(const QString &address);
    static QString withSeparator(QString folder);
    int32_t physicalPixels(int32_t length) const;

    // IOptionsHost: what closing the options dialog does to this window.
    void ApplyOptions(const OptionsValues &values) override;
    void ApplyScreenMode(bool on) override;
    void SetServerPort(const QString &port) override;
    void HideStepButtons() override;
    IShareChoices *shareChoices() override { return m_shareChoices.get(); }
    void applyViewerOptions(const OptionsValues &values);

    // Screen capture mode's run of captures: what is shared, how often, and where notices go.
    CaptureRun captureRun();
    QImage grabScreen();
    void forgetSharedWindow();
    void showNotices();
    void startCapturing(bool atStartUp);
    TJPEGImage writeCapture(int32_t IQual);
    void captureChange();
    QSize pictureSize() const;

    TForm1Environment m_env;
    TForm2 *m_form2 = nullptr;
    Publisher *m_publisher = nullptr;
    // The viewer code, in front of every other handler of the server; behind it the live
    // page, its events and the picture from memory, in front of the files; and the push
    // server a large audience's events come from, when one is set.
    std::shared_ptr<ViewerGate> m_gate;
    std::shared_ptr<LiveHandler> m_live;
    LivePush *m_livePush = nullptr;
    // The height the slide view was given last, which may be negative in a window shorter
    // than the button strip; the view itself cannot be smaller than 0.
    int32_t m_image1Height = 0;
    // The caption names the addresses (start-up found the public one).
    bool m_addressesShown = false;
    // What screen capture shares: the stored choice (settings key Share), or a window
    // picked for this run.
    QString m_share;
    uint32_t m_shareWindow = 0;
    QString m_shareWindowTitle;
    std::unique_ptr<IShareChoices> m_shareChoices;
    // Live capture: turns the screen's reports of change into captures at LiveRate.
    ChangePacer *m_pacer = nullptr;
    // What capture had to tell the presenter during the step running now.
    QStringList m_notices;
    // The local addresses viewers could use, as last looked at.
    QList<OfferedAddress> m_offered;
    JoinWindow *m_join = nullptr;
    // Looks at who is watching while the join window is open.
    QTimer *m_watchTimer = nullptr;
    bool m_shownBefore = false;
};

} // namespace vantelo
