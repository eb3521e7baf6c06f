#pragma once

// From a request target to a path below the document folder: the query is dropped, the
// path URL-decoded, its "/" taken as folder separators and its "." and ".." segments
// resolved by name. Symbolic links are the business of the caller, who looks at the disk.

#include <QByteArray>
#include <QByteArrayView>

namespace vantelo {

struct RequestPath {
    enum class Status {
        Ok,
        BadRequest,   // a malformed target, a broken %-escape or a NUL byte
        Outside,      // ".." climbs above the document folder
    };
    Status status = Status::BadRequest;
    QByteArray relative;   // segments joined by '/', no leading or trailing '/'; empty = the folder
    QByteArray decoded;    // the path as the client meant it, for messages
};

RequestPath decodeRequestPath(QByteArrayView target);

} // namespace vantelo
