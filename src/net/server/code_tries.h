#pragma once

// How often an address may guess the viewer code. A code of six digits falls to a patient
// guesser only if guessing is cheap: each wrong code is answered late, and an address that
// has given a few wrong ones in the last minute is refused without its code being looked at
// until the oldest of them is a minute old.

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QtGlobal>

namespace vantelo {

struct TryRule {
    int delayMs = 1000;             // a wrong code is answered this late
    int triesPerWindow = 10;        // wrong codes an address may give within the window
    qint64 windowMs = 60 * 1000;
    // Addresses remembered at most; when that many have tries within the window, a new one
    // gets none until some of theirs have aged out (a machine has at most a few hundred
    // neighbours in a room).
    int addresses = 4096;
};

class CodeTries final {
public:
    explicit CodeTries(TryRule rule = {}) : m_rule(rule) {}

    const TryRule &rule() const { return m_rule; }
    // Whether a code peer gives now may be looked at.
    bool mayTry(const QHostAddress &peer, qint64 nowMs);
    void noteWrong(const QHostAddress &peer, qint64 nowMs);
    // How long until peer may try again: 0 when it may now.
    qint64 waitMs(const QHostAddress &peer, qint64 nowMs);
    // A new code: what was guessed against the old one no longer counts.
    void forget() { m_wrong.clear(); }

private:
    // peer's wrong tries still within the window, oldest first; the rest are dropped.
    QList<qint64> *recent(const QHostAddress &peer, qint64 nowMs);
    void dropExpired(qint64 nowMs);

    TryRule m_rule;
    QHash<QHostAddress, QList<qint64>> m_wrong;   // monotonic ms of each wrong try
};

} // namespace vantelo
