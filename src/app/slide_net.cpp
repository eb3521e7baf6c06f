// Serving the program folder, counting viewers, asking for the public address.

#include "app/slide.h"

#include "net/address/http_client.h"
#include "net/address/viewer_address.h"
#include "net/server/http_server.h"
#include "net/server/viewer_gate.h"
#include "publish/published_files.h"
#include "publish/publisher.h"
#include "toolkit/label.h"
#include "toolkit/strconv.h"

#include <QFile>
#include <QFileInfo>

namespace vantelo {

void TForm1::StartServing()
{
    HttpServer1->DocDir = ProgramDir;
    HttpServer1->DefaultDoc = VIEWER_PAGE;
    HttpServer1->setClientClass<TMyHttpConnection>();
    HttpServer1->Start();
}

void TForm1::StopServing() { HttpServer1->Stop(); }

void TForm1::keepPrivateFilesPrivate()
{
    // The settings file tells the presenter's folders, and the program is nobody's business;
    // both lie in the served folder, beside each other. Pictures an earlier run left there
    // are not this audience's to see.
    const QByteArray settings = QFile::encodeName(QFileInfo(SettingsFile()).fileName());
    const QByteArray program = QFile::encodeName(QFileInfo(m_env.programFile).fileName());
    HttpServer1->fileHandler().setPrivateRule([this, settings, program](const QByteArray &relative) {
        return relative == settings || relative == program || m_publisher->isStalePicture(relative);
    });
}

void TForm1::guardViewers()
{
    m_gate = std::make_shared<ViewerGate>(HttpServer1->handler());
    HttpServer1->setHandler(m_gate);
}

void TForm1::applyViewerCode()
{
    m_gate->setCode(ViewerCode);
    // A viewer let in by the old code has no cookie for the new one, but an open stream
    // never asks again: its connection ends, and the browser's next request meets the form.
    HttpServer1->closeIf([](const ViewerRecord &viewer) { return viewer.admitted; });
}

void TForm1::HttpServer1ClientConnect(QObject *, THttpConnection *, int)
{
    ++ViewerCount;
    showViewerCount();
}

void TForm1::HttpServer1ClientDisconnect(QObject *, THttpConnection *, int)
{
    --ViewerCount;
    showViewerCount();
}

void TForm1::showViewerCount()
{
    Usrcnt->setCaption(IntToStr(ViewerCount));
    alignControls();
}

void TForm1::showAddresses()
{
    m_addressesShown = true;
    setWindowTitle(captionText({captionAddress(), HttpServer1->Port, ViewerCode}, PublicAddress));
}

void TForm1::GetAddr()
{
    QByteArray body;
    HttpCli1->URL = QStringLiteral("http://") + AddressHost;
    HttpCli1->RcvdStream = &body;
    // The buffer lives only for this request, whatever way it ends.
    struct Detach {
        THttpCli *client;
        ~Detach() { client->RcvdStream = nullptr; }
    } detach{HttpCli1};
    HttpCli1->Get();
    PublicAddress = QString::fromLatin1(body);
}

} // namespace vantelo
