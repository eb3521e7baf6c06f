// Live viewing: the live page and its events are served in front of the folder's files, and
// each picture that lands is handed to them (and to a push server, when one is set).

#include "app/slide.h"

#include "net/server/http_server.h"
#include "net/server/live_handler.h"
#include "net/server/live_push.h"
#include "os/file_beneath.h"
#include "publish/published_files.h"
#include "publish/publisher.h"
#include "toolkit/timer.h"

#include <QDateTime>
#include <QFile>

namespace vantelo {

void TForm1::setUpLiveViewing()
{
    m_live = std::make_shared<LiveHandler>(HttpServer1->handler());
    HttpServer1->setHandler(m_live);
    m_livePush = new LivePush(this);
    connect(m_publisher, &Publisher::picturePublished, this,
            [this](qint64 generation) { guarded([&] { pictureLanded(generation); }); });
}

void TForm1::pictureLanded(qint64 generation)
{
    LivePicture picture;
    picture.generation = generation;
    picture.bytes = m_publisher->pictureBytes();
    picture.fullSource = QFile::encodeName(m_publisher->fullSource());
    // slide.jpg from memory carries the time the file has, so that a viewer's copy from
    // either is current for the other.
    const FileBeneath written = openFileForReading(QFile::encodeName(ProgramDir + SLIDE_PICTURE));
    if (written.status == FileBeneath::Status::Opened) {
        picture.modifiedSeconds = written.facts.modifiedSeconds;
        picture.modifiedNanoseconds = written.facts.modifiedNanoseconds;
    } else {
        picture.modifiedSeconds = QDateTime::currentSecsSinceEpoch();
    }
    m_live->publish(std::move(picture));
    m_livePush->publish(generation);
}

} // namespace vantelo
