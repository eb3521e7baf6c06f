/*
 * Limits the wrong codes per address within a sliding window, and the number of addresses
 * remembered. The times of an address are kept oldest first, and waitMs() and noteWrong() both
 * reach them through recent(), which drops the aged ones. The caller supplies the time, which must
 * not run backwards, or the lists lose their order.
 */
#include "net/server/code_tries.h"

#include <algorithm>

namespace vantelo {

QList<qint64> *CodeTries::recent(const QHostAddress &peer, qint64 nowMs)
{
    const auto found = m_wrong.find(peer);
    if (found == m_wrong.end())
        return nullptr;
    QList<qint64> &times = *found;
    const auto stale = std::find_if(times.begin(), times.end(), [&](qint64 at) { return nowMs - at < m_rule.windowMs; });
    times.erase(times.begin(), stale);
    if (times.isEmpty()) {
        // An emptied list is removed at once, since constFirst() and constLast() elsewhere need at
        // least one time.
        m_wrong.erase(found);
        return nullptr;
    }
    return &times;
}

void CodeTries::dropExpired(qint64 nowMs)
{
    for (auto it = m_wrong.begin(); it != m_wrong.end();) {
        if (nowMs - it->constLast() >= m_rule.windowMs)
            it = m_wrong.erase(it);
        else
            ++it;
    }
}

bool CodeTries::mayTry(const QHostAddress &peer, qint64 nowMs)
{
    return waitMs(peer, nowMs) == 0;
}

qint64 CodeTries::waitMs(const QHostAddress &peer, qint64 nowMs)
{
    if (const QList<qint64> *times = recent(peer, nowMs)) {
        if (times->size() < m_rule.triesPerWindow)
            return 0;
        // With a window of 60000, a first try at 1000 and the time now 21000, the wait is 40000.
        // It is at least 1, because mayTry() takes 0 as permission.
        return std::max<qint64>(1, times->constFirst() + m_rule.windowMs - nowMs);
    }
    // A new address must wait while the table is full, as noteWrong() would have no room to record
    // it.
    if (m_wrong.size() < m_rule.addresses)
        return 0;
    dropExpired(nowMs);
    if (m_wrong.size() < m_rule.addresses)
        return 0;
    // Until the first of the addresses remembered ages out.
    qint64 soonest = m_rule.windowMs;
    for (const QList<qint64> &times : std::as_const(m_wrong))
        soonest = std::min(soonest, times.constLast() + m_rule.windowMs - nowMs);
    return std::max<qint64>(1, soonest);
}

void CodeTries::noteWrong(const QHostAddress &peer, qint64 nowMs)
{
    if (QList<qint64> *times = recent(peer, nowMs)) {
        // Only tries that were allowed are noted, so a list never grows past the rule.
        if (times->size() < m_rule.triesPerWindow)
            times->append(nowMs);
        return;
    }
    if (m_wrong.size() >= m_rule.addresses)
        dropExpired(nowMs);
    if (m_wrong.size() < m_rule.addresses)
        m_wrong.insert(peer, {nowMs});
}

} // namespace vantelo
