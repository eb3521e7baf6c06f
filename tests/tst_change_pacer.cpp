#include "app/change_pacer.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <algorithm>

using namespace vantelo;

namespace {

// Captures as the window makes them: framed by capturing() and captured(), and while one
// runs the screen may report a change (publishing lets events run).
struct Capturer {
    ChangePacer pacer{[this] { capture(); }};
    int captures = 0;
    int depth = 0;
    int deepest = 0;
    bool changesWhileCapturing = false;
    int takesMs = 0;
    QList<qint64> startedMs;
    QElapsedTimer clock;

    Capturer() { clock.start(); }

    void capture()
    {
        pacer.capturing();
        startedMs << clock.elapsed();
        if (takesMs > 0)
            QThread::msleep(ulong(takesMs));
        ++captures;
        deepest = std::max(deepest, ++depth);
        if (changesWhileCapturing)
            pacer.changed();
        --depth;
        pacer.captured();
    }
};

} // namespace

class TestChangePacer final : public QObject {
    Q_OBJECT
private slots:
    void offCapturesNothing()
    {
        Capturer screen;
        for (int i = 0; i < 10; ++i)
            screen.pacer.changed();
        QTest::qWait(50);
        QCOMPARE(screen.captures, 0);
        QVERIFY(!screen.pacer.isWaiting());
    }

    // A burst: the first change is shown at once, the rest together once the gap is up, and
    // nothing after that.
    void burstGivesOneNowAndTheLastChangeLater()
    {
        Capturer screen;
        screen.pacer.setRate(10);
        for (int i = 0; i < 50; ++i)
            screen.pacer.changed();
        QCOMPARE(screen.captures, 1);
        QVERIFY(screen.pacer.isWaiting());
        QTRY_COMPARE_WITH_TIMEOUT(screen.captures, 2, 5000);
        QTest::qWait(250);
        QCOMPARE(screen.captures, 2);
    }

    // A refresh tick is a capture too: a change right after it waits for the gap.
    void captureOfAnyKindStartsTheGap()
    {
        Capturer screen;
        screen.pacer.setRate(1);
        screen.capture();
        screen.pacer.changed();
        QCOMPARE(screen.captures, 1);
        QVERIFY(screen.pacer.isWaiting());
        // Turned off meanwhile: the waiting capture is dropped.
        screen.pacer.setRate(0);
        QVERIFY(!screen.pacer.isWaiting());
        QTest::qWait(50);
        QCOMPARE(screen.captures, 1);
    }

    // A screen that changes during every capture is captured again a gap later each time,
    // never from inside the capture before.
    void changeDuringACaptureIsNeverNested()
    {
        Capturer screen;
        screen.changesWhileCapturing = true;
        screen.pacer.setRate(20);
        screen.pacer.changed();
        QTRY_VERIFY_WITH_TIMEOUT(screen.captures >= 4, 5000);
        QCOMPARE(screen.deepest, 1);
        screen.pacer.cancel();
        const int captures = screen.captures;
        QTest::qWait(150);
        QCOMPARE(screen.captures, captures);
    }

    // Captures slower than the rate allows: each is followed by a pause at least as long as
    // it took, never by the next one at once.
    void slowCapturesLeaveAsMuchTimeFree()
    {
        Capturer screen;
        screen.changesWhileCapturing = true;
        screen.takesMs = 120;
        screen.pacer.setRate(30);
        screen.pacer.changed();
        QTRY_VERIFY_WITH_TIMEOUT(screen.captures >= 4, 10000);
        screen.pacer.cancel();
        for (qsizetype i = 1; i < screen.startedMs.size(); ++i)
            QVERIFY2(screen.startedMs[i] - screen.startedMs[i - 1] >= 2 * 120 - 2,
                     qPrintable(QString::number(screen.startedMs[i] - screen.startedMs[i - 1])));
    }
};

QTEST_GUILESS_MAIN(TestChangePacer)
#include "tst_change_pacer.moc"
