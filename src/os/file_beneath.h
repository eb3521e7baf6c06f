#pragma once

// Opening files beneath a folder, for reading, so that nothing outside the folder can be
// reached: every symbolic link on the way is followed, and a file is opened only when its
// real place lies inside the folder.

#include "os/file_handle.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace vantelo {

// A folder by its real path, with every symbolic link resolved, and open while it exists.
class FolderHandle final {
public:
    // The folder at dir as it is now: one that does not exist keeps its plain absolute name,
    // and nothing can be opened beneath it.
    explicit FolderHandle(const QString &dir);

    const QByteArray &path() const { return m_path; }   // no trailing '/' (but "/")
    bool exists() const { return m_handle.isOpen(); }
    int fd() const { return m_handle.fd(); }

private:
    QByteArray m_path;
    FileHandle m_handle;
};

// What the system says of an open file.
struct FileFacts {
    qint64 size = 0;
    qint64 modifiedSeconds = 0;       // since 1970-01-01 00:00 UTC
    long modifiedNanoseconds = 0;
    bool regular = false;             // a plain file
    bool folder = false;
};

struct FileBeneath {
    enum class Status {
        Opened,
        NotFound,   // nothing there, or a path through something that is not a folder
        Denied,     // the system refuses to open it
        Outside,    // its real place lies outside the folder
    };
    Status status = Status::NotFound;
    FileHandle file;                  // open for reading when Opened
    FileFacts facts;                  // when Opened
};

// Opens relative ('/'-separated, no "." or ".." segments; empty for the folder itself)
// beneath folder. A pipe left in the folder is opened without waiting for a writer.
FileBeneath openFileBeneath(const FolderHandle &folder, const QByteArray &relative);

// A file that lives in memory only and holds bytes, open for reading: the system can send it
// to a socket without the bytes passing through the program again. Not open when the system
// refuses.
FileHandle fileHoldingBytes(QByteArrayView bytes);

// Opens a file by its own path, which the program chose itself (no folder to keep it in),
// for reading, in the same way.
FileBeneath openFileForReading(const QByteArray &path);

} // namespace vantelo
