#pragma once

// The folder the server serves, and the documents in it. A file is served only when its
// real place, after every symbolic link, lies inside the folder.

#include "os/file_beneath.h"
#include "os/file_handle.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace vantelo {

struct DocumentFolder {
    std::shared_ptr<const FolderHandle> folder;   // shared by the connections that serve it
    QByteArray defaultDoc;                        // the file answered for a folder
};

// The folder as it is now: a folder that does not exist keeps its plain absolute name,
// and every request below it finds nothing.
DocumentFolder openDocumentFolder(const QString &dir, const QString &defaultDoc);

struct Document {
    int status = 404;        // 200, or 403 / 404 with no file
    FileHandle file;
    FileFacts facts;
    QByteArray name;         // the path as asked (its extension gives the type)
};

// Opens relative ('/'-separated, no "." or ".." segments; empty for the folder itself); a
// folder gives its default document; anything but a regular file is not found.
Document openDocument(const DocumentFolder &folder, const QByteArray &relative);

} // namespace vantelo
