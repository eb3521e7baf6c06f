// Without libFuzzer (a compiler other than clang) the harness runs as a plain program over
// a seed corpus: every file as it is, then cut at a few lengths and with a few bytes
// changed by a fixed pseudo-random sequence, so each run is brief and the same.

#include <QByteArray>
#include <QDirIterator>
#include <QFile>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

constexpr int CUTS = 12;
constexpr int FLIPS = 24;

void feed(const QByteArray &bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

void feedVariants(const QByteArray &seed, uint32_t &state)
{
    feed(seed);
    if (seed.isEmpty())
        return;
    for (int i = 1; i <= CUTS; ++i)
        feed(seed.left(seed.size() * i / (CUTS + 1)));
    for (int i = 0; i < FLIPS; ++i) {
        QByteArray changed = seed;
        state = state * 1664525u + 1013904223u;
        const qsizetype at = qsizetype((state >> 8) % uint32_t(changed.size()));
        changed[at] = char(changed[at] ^ char(1u << ((state >> 4) & 7u)));
        feed(changed);
    }
}

} // namespace

int main(int argc, char **argv)
{
    int files = 0;
    uint32_t state = 12345;
    for (int a = 1; a < argc; ++a) {
        QStringList paths;
        QDirIterator it(QFile::decodeName(argv[a]), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        if (paths.isEmpty())
            paths << QFile::decodeName(argv[a]);
        paths.sort();
        for (const QString &path : paths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 2;
            }
            feedVariants(file.readAll(), state);
            ++files;
        }
    }
    std::printf("%d seed files fed with their variants\n", files);
    return files > 0 ? 0 : 2;
}
