/*
 * Condenses per-connection records into one row per peer address for display. A first pass merges
 * the records, keeping pointers to those that supply the page and the picture; a sort then fixes
 * the row order, and a last pass builds the rows. The pointers lead into the caller's vector, so
 * it must stay unchanged until the rows are built.
 */
#include "app/who_is_watching.h"

#include <QMap>

#include <algorithm>

namespace vantelo {

namespace {

// What one address's connections tell together.
struct Gathered {
    QHostAddress address;
    bool admitted = false;
    const ViewerRecord *page = nullptr;      // the one that asked for a page last
    const ViewerRecord *picture = nullptr;   // the one holding the newest picture
};

// The generation decides before the file time: generation 3 beats a negative one even when the
// latter's file is younger.
bool newerPicture(const ViewerRecord &a, const ViewerRecord &b)
{
    if (a.pictureGeneration != b.pictureGeneration)
        return a.pictureGeneration > b.pictureGeneration;
    return a.pictureModifiedMs > b.pictureModifiedMs;
}

bool holdsCurrent(const ViewerRecord &record, const PublishedPicture &published)
{
    if (published.generation == 0)
        return false;
    // A picture answered from what was published carries its number; one from the folder
    // is told by its file's time.
    if (record.pictureGeneration >= 0)
        return record.pictureGeneration == published.generation;
    // A file written after the publication still counts as current, as long as the path matches.
    return record.picture == published.path && record.pictureModifiedMs >= published.modifiedMs;
}

// IPv4 addresses by their number, so that 192.168.1.9 comes before 192.168.1.10.
bool addressBefore(const QHostAddress &a, const QHostAddress &b)
{
    bool aV4 = false;
    bool bV4 = false;
    const quint32 aNumber = a.toIPv4Address(&aV4);
    const quint32 bNumber = b.toIPv4Address(&bV4);
    if (aV4 && bV4)
        return aNumber < bNumber;
    // With just one IPv4 address, that one goes first; two others compare as text.
    if (aV4 != bV4)
        return aV4;
    return a.toString() < b.toString();
}

} // namespace

QList<Watcher> watchersOf(const std::vector<ViewerRecord> &records, const PublishedPicture &published, qint64 nowMs)
{
    QList<Gathered> gathered;
    QMap<QString, qsizetype> byAddress;
    for (const ViewerRecord &record : records) {
        if (record.lastRequestMs == 0)
            continue;
        const QString key = record.peer.toString();
        auto found = byAddress.find(key);
        if (found == byAddress.end()) {
            // The size before the append is the new entry's index. An index stays valid when the
            // list grows and moves its elements, until the sort below.
            found = byAddress.insert(key, gathered.size());
            gathered.append({record.peer});
        }
        Gathered &viewer = gathered[*found];
        // One admitted connection admits the whole address.
        viewer.admitted = viewer.admitted || record.admitted;
        if (!record.page.isEmpty() && (!viewer.page || record.lastRequestMs > viewer.page->lastRequestMs))
            viewer.page = &record;
        if (!record.picture.isEmpty() && (!viewer.picture || newerPicture(record, *viewer.picture)))
            viewer.picture = &record;
    }
    std::stable_sort(gathered.begin(), gathered.end(), [](const Gathered &a, const Gathered &b) {
        if (a.admitted != b.admitted)
            return a.admitted;
        return addressBefore(a.address, b.address);
    });

    QList<Watcher> watchers;
    watchers.reserve(gathered.size());
    for (const Gathered &viewer : gathered) {
        Watcher watcher;
        watcher.address = viewer.address.toString();
        watcher.admitted = viewer.admitted;
        if (viewer.admitted && viewer.page)
            watcher.page = QString::fromUtf8(viewer.page->page);
        if (viewer.admitted && viewer.picture) {
            watcher.hasPicture = true;
            watcher.current = holdsCurrent(*viewer.picture, published);
            // A file time ahead of the clock gives age 0; part seconds are dropped, so 2999 ms
            // shows as 2.
            watcher.pictureAgeSec = std::max<qint64>(0, nowMs - viewer.picture->pictureModifiedMs) / 1000;
        }
        watchers.append(watcher);
    }
    return watchers;
}

} // namespace vantelo
