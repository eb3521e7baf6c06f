#pragma once

// Who is watching, as the join window shows it: the server's record of each connection,
// gathered by address (a browser holds several connections), told against the picture
// published last.

#include "net/server/viewer_record.h"
#include "ui/join_window.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <vector>

namespace vantelo {

// The picture published last; generation 0: none yet in this run.
struct PublishedPicture {
    qint64 generation = 0;
    qint64 modifiedMs = 0;    // of the file as it lies in the folder, ms since 1970
    QByteArray path;          // the path viewers fetch it by ("/slide.jpg")
};

// The admitted viewers, then those stopped at the code form, each group in the order of
// their addresses. A connection that has asked nothing yet tells nothing of its viewer.
QList<Watcher> watchersOf(const std::vector<ViewerRecord> &records, const PublishedPicture &published, qint64 nowMs);

} // namespace vantelo
