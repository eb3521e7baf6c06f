#include "app/slide.h"

#include "app/change_pacer.h"
#include "app/glyphs.h"
#include "app/share_catalog_choices.h"
#include "net/address/http_client.h"
#include "net/server/http_server.h"
#include "publish/published_files.h"
#include "publish/publisher.h"
#include "publish/slide_name.h"
#include "toolkit/design_font.h"
#include "toolkit/image_view.h"
#include "toolkit/label.h"
#include "toolkit/speed_button.h"
#include "toolkit/timer.h"
#include "widgets/dxf_background.h"

#include <QFileInfo>
#include <QFont>

namespace vantelo {

namespace {

TSpeedButton *makeSpeedButton(QWidget *parent, QRect place, const QIcon &glyph)
{
    auto *button = new TSpeedButton(parent);
    button->setGeometry(place);
    button->setGlyph(glyph, QSize(GLYPH_SIZE, GLYPH_SIZE));
    return button;
}

TLabel *makeLabel(QWidget *parent, const QString &caption, QRect place, const QFont &font)
{
    auto *label = new TLabel(caption, parent);
    label->setFont(font);
    label->setDesignGeometry(place);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

} // namespace

TForm1::TForm1(TForm1Environment environment) : Files(environment.fileChooser), m_env(std::move(environment))
{
    if (m_env.errorSink)
        setErrorSink(m_env.errorSink);
    if (m_env.shareCatalog)
        m_shareChoices = std::make_unique<ShareCatalogChoices>(*m_env.shareCatalog);
    buildDesign();
    guarded([this] { FormCreate(this); });
}

TForm1::~TForm1()
{
    guarded([this] { FormDestroy(this); });
    // A screen shared for capture is given back with the window, whatever its destruction
    // step managed.
    if (m_env.screenGrabber)
        m_env.screenGrabber->endCapture();
    // Whatever the server still reports while it goes must not reach a half-destroyed window.
    HttpServer1->OnClientConnect = nullptr;
    HttpServer1->OnClientDisconnect = nullptr;
    // The background gives the window its handlers back before the window goes.
    delete dxfBackGround1;
    dxfBackGround1 = nullptr;
}

void TForm1::buildDesign()
{
    setWindowTitle(QStringLiteral("Vantelo"));
    setWindowIcon(projectorIcon());
    setFont(designFont(DIALOG_FAMILIES, 11));
    setPalette(QPalette(palette().color(QPalette::Button)));
    setClientSize(510, 325);

    Files.Filter = QStringLiteral("Graphics (jpg)|*.jpg|All Files|*.*");
    Files.DefaultExt = QStringLiteral("*.jpg");

    Usrcnt = makeLabel(this, QStringLiteral("00"), QRect(492, 8, 15, 13), designFont(DIALOG_FAMILIES, 11, true));
    Label1 = makeLabel(this, QStringLiteral("Viewers:"), QRect(445, 8, 40, 13), designFont(DIALOG_FAMILIES, 11));

    NextBtn = makeSpeedButton(this, QRect(128, 7, 30, 25), arrowGlyph(true));
    NextBtn->hide();
    PriorBtn = makeSpeedButton(this, QRect(90, 7, 30, 25), arrowGlyph(false));
    PriorBtn->hide();
    Showbtn = makeSpeedButton(this, QRect(8, 7, 25, 25), selectSlidesGlyph());
    Showbtn->setHint(QStringLiteral("Select Slides"));
    Showbtn->setFont(designFont(DIALOG_FAMILIES, 11, true));

    Image1 = new TImage(this);
    Image1->setGeometry(0, 36, 510, 289);
    m_image1Height = 289;

    Options = makeSpeedButton(this, QRect(44, 7, 25, 25), projectorGlyph());
    Options->setHint(QStringLiteral("Set Options and About"));

    Screenlbl = makeLabel(this, QStringLiteral("Screen Mode"), QRect(167, 72, 177, 33), designFont(ARIAL_FAMILIES, 27, true));
    Screenlbl->setAlignment(Qt::AlignCenter);
    Screenlbl->hide();

    Timer1 = new TTimer(this);
    Timer1->setEnabled(false);
    Timer1->setInterval(1000);

    HttpCli1 = new THttpCli(this);
    m_publisher = new Publisher(this);
    HttpServer1 = new THttpServer(this);
    keepPrivateFilesPrivate();
    setUpLiveViewing();
    HttpServer1->OnClientConnect = [this](QObject *s, THttpConnection *c, int e) { HttpServer1ClientConnect(s, c, e); };
    HttpServer1->OnClientDisconnect = [this](QObject *s, THttpConnection *c, int e) {
        HttpServer1ClientDisconnect(s, c, e);
    };
    // Last of the server's handlers, so that it stands in front of all the others.
    guardViewers();

    NextBtn->OnClick = [this] { NextBtnClick(NextBtn); };
    PriorBtn->OnClick = [this] { PriorBtnClick(PriorBtn); };
    Showbtn->OnClick = [this] { ShowBtnClick(Showbtn); };
    Options->OnClick = [this] { OptionsClick(Options); };
    Image1->OnMouseUp = [this](Qt::MouseButton button) { Image1MouseUp(Image1, button); };
    Timer1->setOnTimer([this](QObject *sender) { Timer1Timer(sender); });
    m_pacer = new ChangePacer([this] { captureChange(); }, this);
    makeJoinControls();

    // The window's own resize handler is in place before the background takes the event
    // over and chains to it; its stored colours then resize the window twice while
    // ProgramDir is still empty, which writes no page.
    OnResize = [this](QObject *sender) { FormResize(sender); };
    dxfBackGround1 = new TdxfBackGround(this);
    dxfBackGround1->BkAnimate()->setSpeed(700);
    dxfBackGround1->BkColor()->setBeginColor(clSilver);
    dxfBackGround1->BkColor()->setEndColor(clNavy);
    dxfBackGround1->BkColor()->setFillStyle(fsVert);
}

void TForm1::alignControls()
{
    // Label1 and Usrcnt keep their distance to the right edge, so a wider count grows to the
    // left, and Label1 keeps clear of it; Image1 is docked to the bottom over the full width.
    const int w = ClientWidth();
    Usrcnt->move(w - 3 - Usrcnt->width(), Usrcnt->y());
    Label1->move(std::min(w - 25, Usrcnt->x() - 7) - Label1->width(), Label1->y());
    const int h = std::max(0, m_image1Height);
    Image1->setGeometry(0, ClientHeight() - h, w, h);
}

QString TForm1::withSeparator(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString TForm1::SettingsFile() const { return settingsFileOf(m_env.programFile); }

QString TForm1::settingsFileOf(const QString &programFile)
{
    // A name without an extension gets ".ini" appended.
    const qsizetype slash = programFile.lastIndexOf(u'/');
    const qsizetype dot = programFile.lastIndexOf(u'.');
    return (dot > slash ? programFile.left(dot) : programFile) + QStringLiteral(".ini");
}

QStringList TForm1::writtenFileNames(const QString &programFile)
{
    QStringList names{QFileInfo(settingsFileOf(programFile)).fileName(), VIEWER_PAGE, SLIDE_PICTURE};
    for (int number = 1; number <= 2; ++number)
        names << slideFileName(CAPTURE_STEM, number, CAPTURE_EXTENSION);
    return names;
}

} // namespace vantelo
