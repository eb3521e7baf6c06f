#include "os/atomic_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantelo {

namespace {

mode_t processUmask()
{
    // Read once; the program has a single thread that touches files.
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

// Follows a chain of symbolic links to the file they finally name, which may not exist yet.
QByteArray resolveLinks(const QByteArray &path)
{
    QByteArray current = path;
    for (int hops = 0; hops < 40; ++hops) {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.constData(), buffer, sizeof buffer - 1);
        if (n < 0)
            return current;
        QByteArray target(buffer, n);
        if (!target.startsWith('/')) {
            const qsizetype slash = current.lastIndexOf('/');
            target.prepend(slash >= 0 ? current.left(slash + 1) : QByteArray());
        }
        current = target;
    }
    return current;
}

// A write of NAME goes to ".NAME.XXXXXX" beside it, the six characters chosen by mkostemp()
// from letters and digits; the leading dot keeps it from being served meanwhile.
constexpr char TEMP_PREFIX = '.';
constexpr char TEMP_SUFFIX[] = ".XXXXXX";

bool isTempNameOf(const QString &candidate, const QString &fileName)
{
    const QString stem = QLatin1Char(TEMP_PREFIX) + fileName + u'.';
    const qsizetype randomLength = sizeof TEMP_SUFFIX - 2; // neither the dot nor the end
    if (candidate.size() != stem.size() + randomLength || !candidate.startsWith(stem))
        return false;
    for (const QChar c : QStringView(candidate).sliced(stem.size())) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

} // namespace

bool writeAll(int fd, QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing would never end the loop.
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

int writeFileAtomically(const QString &path, QByteArrayView bytes, AtomicWriteOptions options)
{
    const QByteArray target = resolveLinks(QFile::encodeName(path));

    mode_t mode = 0666 & ~processUmask();
    struct stat st {};
    if (::stat(target.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (::access(target.constData(), W_OK) != 0)
            return errno;
        // A file marked read-only stays as it is also for the superuser, whom access()
        // lets through: the mark is what the user set to protect it.
        if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
            return EACCES;
        mode = st.st_mode & 07777;
    }

    const qsizetype slash = target.lastIndexOf('/');
    QByteArray temp = (slash >= 0 ? target.left(slash + 1) : QByteArray()) + TEMP_PREFIX
                      + (slash >= 0 ? target.mid(slash + 1) : target) + TEMP_SUFFIX;
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;

    int error = 0;
    if (!writeAll(fd, bytes) || ::fchmod(fd, mode) != 0 || (options.durable && ::fsync(fd) != 0))
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temp.constData());
    return error;
}

void removeInterruptedWrites(const QString &folder, const QStringList &fileNames)
{
    const QDir dir(folder);
    // A link of that name is no file of ours, whatever it points to.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &entry : entries) {
        if (!entry.startsWith(QLatin1Char(TEMP_PREFIX)))
            continue;
        for (const QString &fileName : fileNames) {
            if (isTempNameOf(entry, fileName)) {
                // One that cannot be removed is left: it is hidden and harms nothing.
                ::unlink(QFile::encodeName(dir.filePath(entry)).constData());
                break;
            }
        }
    }
}

} // namespace vantelo
