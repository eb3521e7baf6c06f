#pragma once

// Live capture's pace: the screen reports each change as it comes, which on a busy screen
// (a video, a scrolling page) is many times a second; viewers get at most a set number of
// pictures a second, and the last change always reaches them. On a machine too slow for the
// rate, a capture is never followed by the next sooner than it took itself, so that live
// capture takes at most about half of a core, and the window stays responsive.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace vantelo {

class ChangePacer final : public QObject {
    Q_OBJECT
public:
    // capture is called to take and publish a picture; every capture, whoever starts it, is
    // framed by capturing() and captured().
    explicit ChangePacer(std::function<void()> capture, QObject *parent = nullptr);

    // Pictures a second at most; 0 stops pacing, and changes then capture nothing.
    void setRate(int perSecond);
    int rate() const { return m_rate; }

    // The screen changed: a capture at once when the last one is a gap ago, else one when
    // the gap is up, for however many changes come meanwhile.
    void changed();
    // A picture is being taken, for whatever reason (a refresh tick too): the next gap starts
    // now. Publishing lets events run, so changes may be reported before captured(): they
    // may have come after the grab, and give one more capture a gap later.
    void capturing();
    void captured();
    // Forgets a capture that is waiting (the mode ends, the dialog opens).
    void cancel();
    bool isWaiting() const { return m_due.isActive(); }

private:
    int gapMs() const;

    std::function<void()> m_capture;
    int m_rate = 0;
    int m_capturing = 0;     // captures running, one inside another's events included
    qint64 m_lastTookMs = 0; // how long the last capture took
    bool m_missed = false;   // a change was reported while a capture ran
    QElapsedTimer m_since;
    QTimer m_due;
};

} // namespace vantelo
