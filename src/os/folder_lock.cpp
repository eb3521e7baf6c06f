#include "os/folder_lock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace vantelo {

FolderLock FolderLock::take(const QString &folder)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(FOLDER_LOCK_NAME)));
    // The descriptor stays with this process alone: a program it started must not keep the
    // folder taken after it ends.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A folder the user may read but not write (or a lock file of another user's) still
    // shows a lock that is held: flock() needs no write access.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return FolderLock(State::Unavailable, FileHandle());
    FileHandle handle(fd);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return FolderLock(errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable, FileHandle());
    }
    return FolderLock(State::Held, std::move(handle));
}

} // namespace vantelo
