#include "net/server/document_folder.h"

#include <QFile>

namespace vantelo {

namespace {

int statusOf(FileBeneath::Status status)
{
    switch (status) {
    case FileBeneath::Status::Opened: return 200;
    case FileBeneath::Status::Denied:
    case FileBeneath::Status::Outside: return 403;
    case FileBeneath::Status::NotFound: break;
    }
    return 404;
}

void openOne(const DocumentFolder &folder, const QByteArray &relative, Document &doc)
{
    doc = Document {};
    doc.name = relative;
    if (!folder.folder)
        return;
    FileBeneath opened = openFileBeneath(*folder.folder, relative);
    doc.status = statusOf(opened.status);
    doc.file = std::move(opened.file);
    doc.facts = opened.facts;
}

} // namespace

DocumentFolder openDocumentFolder(const QString &dir, const QString &defaultDoc)
{
    return {std::make_shared<const FolderHandle>(dir), QFile::encodeName(defaultDoc)};
}

Document openDocument(const DocumentFolder &folder, const QByteArray &relative)
{
    Document doc;
    // The folder itself is asked for on every reload of the viewer page: its default
    // document is opened at once, without first opening the folder to look at it.
    if (relative.isEmpty()) {
        openOne(folder, folder.defaultDoc, doc);
    } else {
        openOne(folder, relative, doc);
        if (doc.status == 200 && doc.facts.folder)
            openOne(folder, relative + '/' + folder.defaultDoc, doc);
    }
    if (doc.status == 200 && !doc.facts.regular) {
        doc.status = 404;
        doc.file.reset();
    }
    return doc;
}

} // namespace vantelo
