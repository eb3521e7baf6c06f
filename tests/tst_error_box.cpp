#include "toolkit/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace vantelo;

namespace {

QList<QMessageBox *> visibleBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

QStringList visibleTexts()
{
    QStringList texts;
    for (const QMessageBox *box : visibleBoxes())
        texts << box->text();
    texts.sort();
    return texts;
}

using Steps = QList<std::function<void()>>;

void runNext(const std::shared_ptr<Steps> &left)
{
    if (left->isEmpty())
        return;
    const std::function<void()> step = left->takeFirst();
    QTimer::singleShot(0, [left] { runNext(left); });
    step();
}

// Runs the steps one after another from the event loop, each once the one before has
// shown its box (showing one waits until it is closed), then closes every box left open.
void runSteps(Steps steps)
{
    steps << [] {
        while (closeLatestErrorBox()) {
        }
    };
    const auto left = std::make_shared<Steps>(std::move(steps));
    // Steps the test did not get to must not run in the next one, whose locals they lack.
    const auto dropLeft = qScopeGuard([left] { left->clear(); });
    runNext(left);
    QTRY_VERIFY_WITH_TIMEOUT(left->isEmpty(), 5000);
}

} // namespace

class TestErrorBox final : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QTRY_VERIFY(visibleBoxes().isEmpty()); }

    // Failures arrive one after another while the first box is still open (as the ticks
    // of a refresh timer run inside it); "|" closes the box opened last before the next.
    void boxesOpenAtOnce_data()
    {
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<QStringList>("openAtTheEnd");
        QTest::addColumn<int>("mostAtOnce");

        const QString a = QStringLiteral("Cannot open file \"/talk/Slide2.jpg\". Is a directory");
        const QString b = QStringLiteral("JPEG error #53");
        QTest::newRow("one failure") << QStringList{a} << QStringList{a} << 1;
        QTest::newRow("the same failure every tick: one box") << QStringList{a, a, a, a, a} << QStringList{a} << 1;
        QTest::newRow("another failure shows its own") << QStringList{a, b} << QStringList{a, b} << 2;
        QTest::newRow("two failures by turns: one box each") << QStringList{a, b, a, b, a} << QStringList{a, b} << 2;
        QTest::newRow("texts that differ only in case are two failures")
            << QStringList{b, b.toLower()} << QStringList{b, b.toLower()} << 2;
        QTest::newRow("the same failure after its box was closed shows again")
            << QStringList{a, "|", a} << QStringList{a} << 1;
    }

    void boxesOpenAtOnce()
    {
        QFETCH(QStringList, failures);
        QFETCH(QStringList, openAtTheEnd);
        QFETCH(int, mostAtOnce);

        int most = 0;
        QStringList atTheEnd;
        Steps steps;
        for (const QString &failure : failures) {
            if (failure == QLatin1String("|"))
                steps << [] { closeLatestErrorBox(); };
            else
                steps << [failure, &most] {
                    most = std::max(most, int(visibleBoxes().size()));
                    showErrorBox(failure);
                };
        }
        steps << [&] {
            most = std::max(most, int(visibleBoxes().size()));
            atTheEnd = visibleTexts();
        };
        runSteps(steps);
        openAtTheEnd.sort();
        QCOMPARE(atTheEnd, openAtTheEnd);
        QCOMPARE(most, mostAtOnce);
    }

    // The box holds up the handler that failed, but none of the windows: the presenter can
    // still reach the options button behind it.
    void windowsStayUsable()
    {
        QPushButton options(QStringLiteral("Options"));
        options.show();
        QVERIFY(QTest::qWaitForWindowExposed(&options));
        int clicks = 0;
        connect(&options, &QPushButton::clicked, [&] { ++clicks; });
        bool returned = false;
        bool returnedBeforeTheClose = false;
        runSteps({[&] {
                      showErrorBox(QStringLiteral("JPEG error #53"));
                      returned = true;
                  },
                  [&] {
                      returnedBeforeTheClose = returned;
                      QTest::mouseClick(&options, Qt::LeftButton);
                  }});
        QVERIFY(returned);
        QVERIFY(!returnedBeforeTheClose);
        QCOMPARE(clicks, 1);
    }

    // The presenter may close an earlier box first; a later one stays open.
    void earlierBoxClosedFirst()
    {
        const QString a = QStringLiteral("first");
        const QString b = QStringLiteral("second");
        QStringList left;
        runSteps({[&] { showErrorBox(a); }, [&] { showErrorBox(b); },
                  [&] {
                      for (QMessageBox *box : visibleBoxes()) {
                          if (box->text() == a)
                              box->close();
                      }
                  },
                  [&] { left = visibleTexts(); }});
        QCOMPARE(left, QStringList{b});
    }

    // A box belongs to the window that was active; that window may go while the box is open
    // (a dialog closed by a signal) and takes the box with it, which ends the wait.
    void ownerWindowGoes()
    {
        auto owner = std::make_unique<QWidget>();
        owner->show();
        QApplication::setActiveWindow(owner.get());
        QVERIFY(QTest::qWaitForWindowActive(owner.get()));
        bool stillOpen = false;
        runSteps({[&] { showErrorBox(QStringLiteral("JPEG error #53")); },
                  [&] { owner.reset(); },
                  [&] { stillOpen = closeLatestErrorBox(); }});
        QVERIFY(!stillOpen);
    }

    void nothingToClose() { QVERIFY(!closeLatestErrorBox()); }
};

QTEST_MAIN(TestErrorBox)
#include "tst_error_box.moc"
