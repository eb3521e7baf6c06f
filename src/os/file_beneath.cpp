#include "os/file_beneath.h"

#include "os/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantelo {

namespace {

// O_NONBLOCK: opening a FIFO that someone left in the folder must not stall the program.
constexpr int OPEN_FLAGS = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

FileBeneath::Status statusOfOpenError(int error)
{
    return error == EACCES || error == EPERM ? FileBeneath::Status::Denied : FileBeneath::Status::NotFound;
}

bool isInside(QByteArrayView resolved, const QByteArray &root)
{
    if (root == "/")
        return true;
    return resolved.startsWith(root) && (resolved.size() == root.size() || resolved[root.size()] == '/');
}

void takeOpened(int fd, FileBeneath &result)
{
    result.file.reset(fd);
    struct stat info {};
    if (!result.file.isOpen() || ::fstat(result.file.fd(), &info) != 0) {
        result.status = statusOfOpenError(errno);
        result.file.reset();
        return;
    }
    result.status = FileBeneath::Status::Opened;
    result.facts.size = info.st_size;
    result.facts.modifiedSeconds = info.st_mtim.tv_sec;
    result.facts.modifiedNanoseconds = info.st_mtim.tv_nsec;
    result.facts.regular = S_ISREG(info.st_mode);
    result.facts.folder = S_ISDIR(info.st_mode);
}

// The kernel walks the path and refuses any step that leaves the folder: one call, and no
// window for a link to be swapped between a check and the open. False when it cannot tell:
// the kernel lacks the call, or a link leaves the folder on its way (an absolute link, or
// one through ".."), which may still end inside.
bool openByKernel(const FolderHandle &folder, const QByteArray &relative, FileBeneath &result)
{
    static bool supported = true;
    if (!supported || !folder.exists())
        return false;
    open_how how {};
    how.flags = OPEN_FLAGS;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, folder.fd(), relative.isEmpty() ? "." : relative.constData(), &how,
                              sizeof how);
    if (fd < 0) {
        if (errno == ENOSYS || errno == EPERM) {
            supported = false;
            return false;
        }
        if (errno == EXDEV || errno == EAGAIN)
            return false;
        result.status = statusOfOpenError(errno);
        return true;
    }
    takeOpened(int(fd), result);
    return true;
}

// The slower way: resolve the whole path, compare it with the folder, open what it names.
void openResolved(const FolderHandle &folder, const QByteArray &relative, FileBeneath &result)
{
    QByteArray path = folder.path();
    if (!relative.isEmpty()) {
        if (!path.endsWith('/'))
            path.append('/');
        path.append(relative);
    }
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved)) {
        result.status = statusOfOpenError(errno);
        return;
    }
    if (!isInside(QByteArrayView(resolved), folder.path())) {
        result.status = FileBeneath::Status::Outside;
        return;
    }
    takeOpened(::open(resolved, OPEN_FLAGS), result);
}

} // namespace

FolderHandle::FolderHandle(const QString &dir)
{
    const QString absolute = QDir(dir).absolutePath();
    QString real = QFileInfo(absolute).canonicalFilePath();
    if (real.isEmpty())
        real = QDir::cleanPath(absolute);
    m_path = QFile::encodeName(real);
    m_handle.reset(::open(m_path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

FileBeneath openFileBeneath(const FolderHandle &folder, const QByteArray &relative)
{
    FileBeneath result;
    if (!openByKernel(folder, relative, result))
        openResolved(folder, relative, result);
    return result;
}

FileHandle fileHoldingBytes(QByteArrayView bytes)
{
    FileHandle file(::memfd_create("vantelo-held", MFD_CLOEXEC));
    if (file.isOpen() && !writeAll(file.fd(), bytes))
        file.reset();
    return file;
}

FileBeneath openFileForReading(const QByteArray &path)
{
    FileBeneath result;
    takeOpened(::open(path.constData(), OPEN_FLAGS), result);
    return result;
}

} // namespace vantelo
