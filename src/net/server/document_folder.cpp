#include "net/server/document_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantelo {

namespace {

// O_NONBLOCK: opening a FIFO that someone left in the folder must not stall the server.
constexpr int OPEN_FLAGS = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int statusOfOpenError(int error)
{
    return error == EACCES || error == EPERM ? 403 : 404;
}

bool isInside(QByteArrayView resolved, const QByteArray &root)
{
    if (root == "/")
        return true;
    return resolved.startsWith(root) && (resolved.size() == root.size() || resolved[root.size()] == '/');
}

void openAndStat(int fd, Document &doc)
{
    doc.file.reset(fd);
    if (!doc.file.isOpen() || ::fstat(doc.file.fd(), &doc.info) != 0) {
        doc.status = statusOfOpenError(errno);
        doc.file.reset();
        return;
    }
    doc.status = 200;
}

// The kernel walks the path and refuses any step that leaves the folder: one call, and no
// window for a link to be swapped between a check and the open. False when it cannot tell:
// the kernel lacks the call, or a link leaves the folder on its way (an absolute link, or
// one through ".."), which may still end inside.
bool openBeneath(const DocumentFolder &folder, const QByteArray &relative, Document &doc)
{
    static bool supported = true;
    if (!supported || !folder.rootDir || !folder.rootDir->isOpen())
        return false;
    open_how how {};
    how.flags = OPEN_FLAGS;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, folder.rootDir->fd(), relative.isEmpty() ? "." : relative.constData(),
                              &how, sizeof how);
    if (fd < 0) {
        if (errno == ENOSYS || errno == EPERM) {
            supported = false;
            return false;
        }
        if (errno == EXDEV || errno == EAGAIN)
            return false;
        doc.status = statusOfOpenError(errno);
        return true;
    }
    openAndStat(int(fd), doc);
    return true;
}

// The slower way: resolve the whole path, compare it with the folder, open what it names.
void openResolved(const DocumentFolder &folder, const QByteArray &relative, Document &doc)
{
    QByteArray path = folder.root;
    if (!relative.isEmpty()) {
        if (!path.endsWith('/'))
            path.append('/');
        path.append(relative);
    }
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved)) {
        doc.status = statusOfOpenError(errno);
        return;
    }
    if (!isInside(QByteArrayView(resolved), folder.root)) {
        doc.status = 403;
        return;
    }
    openAndStat(::open(resolved, OPEN_FLAGS), doc);
}

void openOne(const DocumentFolder &folder, const QByteArray &relative, Document &doc)
{
    doc = Document {};
    doc.name = relative;
    if (!openBeneath(folder, relative, doc))
        openResolved(folder, relative, doc);
}

} // namespace

DocumentFolder openDocumentFolder(const QString &dir, const QString &defaultDoc)
{
    const QString absolute = QDir(dir).absolutePath();
    QString real = QFileInfo(absolute).canonicalFilePath();
    if (real.isEmpty())
        real = QDir::cleanPath(absolute);
    DocumentFolder folder {QFile::encodeName(real), QFile::encodeName(defaultDoc), nullptr};
    const int fd = ::open(folder.root.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        folder.rootDir = std::make_shared<const FileHandle>(fd);
    return folder;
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
        if (doc.status == 200 && S_ISDIR(doc.info.st_mode))
            openOne(folder, relative + '/' + folder.defaultDoc, doc);
    }
    if (doc.status == 200 && !S_ISREG(doc.info.st_mode)) {
        doc.status = 404;
        doc.file.reset();
    }
    return doc;
}

} // namespace vantelo
