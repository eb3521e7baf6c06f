#include "os/read_file.h"

#include "os/errors.h"
#include "os/file_handle.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantelo {

namespace {

[[noreturn]] void cannotOpen(const QString &fileName, int error)
{
    const QFileInfo info(fileName);
    throw FileOpenError(info.isAbsolute() ? fileName : info.absoluteFilePath(), error);
}

} // namespace

QByteArray readWholeFile(const QString &fileName)
{
    // Opened without blocking, so that a pipe given as a picture cannot stall the program
    // waiting for a writer; only plain files are read.
    const FileHandle file(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.fd() < 0)
        cannotOpen(fileName, errno);
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0)
        cannotOpen(fileName, errno);
    if (S_ISDIR(st.st_mode))
        cannotOpen(fileName, EISDIR);
    if (!S_ISREG(st.st_mode))
        cannotOpen(fileName, EINVAL);
    if (st.st_size > MAX_FILE_SIZE)
        cannotOpen(fileName, EFBIG);

    // The size is a hint only: the file may change while it is read, and special files
    // report none. Reading goes on until the system says the end is reached.
    QByteArray bytes(S_ISREG(st.st_mode) && st.st_size > 0 ? qsizetype(st.st_size) : 0, Qt::Uninitialized);
    qsizetype filled = 0;
    char chunk[65536];
    for (;;) {
        const bool direct = filled < bytes.size();
        char *into = direct ? bytes.data() + filled : chunk;
        const size_t want = direct ? size_t(bytes.size() - filled) : sizeof chunk;
        const ssize_t n = ::read(file.fd(), into, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            cannotOpen(fileName, errno);
        }
        if (n == 0)
            break;
        if (filled + n > MAX_FILE_SIZE)
            cannotOpen(fileName, EFBIG);
        if (direct) {
            filled += n;
        } else {
            bytes.truncate(filled);
            bytes.append(chunk, n);
            filled = bytes.size();
        }
    }
    bytes.truncate(filled);
    return bytes;
}

} // namespace vantelo
