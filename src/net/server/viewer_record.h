#pragma once

// What the server knows of the viewer behind one connection, kept up to date by the
// handlers that answer it, so that the presenter can see who is watching and whether they
// hold the current picture.

#include <QByteArray>
#include <QHostAddress>
#include <QtGlobal>

namespace vantelo {

struct ViewerRecord {
    QHostAddress peer;
    // The last page the viewer asked for (a document that is not a picture), as a path;
    // "/live" also for the live page's event stream.
    QByteArray page;
    // The last picture answered to the viewer (200, 206 or 304), as a path, and what it was.
    QByteArray picture;
    qint64 pictureModifiedMs = 0;     // the file's modification time, ms since 1970
    qint64 pictureGeneration = -1;    // the publisher's number for it, when it was answered from what
                                      // was published (the live handler); -1 from a file
    qint64 lastRequestMs = 0;         // wall clock, ms since 1970
    bool streaming = false;           // an event stream is open on the connection
    bool admitted = true;             // false while a viewer code holds the viewer at its form
};

} // namespace vantelo
