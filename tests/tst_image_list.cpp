/*
 * Checks how an image list takes frames and hands them back. Qt Test runs each test once per row
 * of its matching _data method, on a new list each time, so rows share no frames. Rejected sizes
 * are expected to raise an Error, while bad indexes are expected to give a false return.
 */
#include "os/errors.h"
#include "toolkit/image_list.h"

#include <QtTest>

using namespace vantelo;

class TestImageList final : public QObject {
    Q_OBJECT
private slots:
    void add_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("list size") << QSize(32, 24) << true;
        QTest::newRow("too wide") << QSize(64, 24) << false;
        QTest::newRow("too low") << QSize(32, 23) << false;
        QTest::newRow("null image") << QSize(0, 0) << false;
    }
    void add()
    {
        QFETCH(QSize, size);
        QFETCH(bool, accepted);
        TImageList list(32, 24);
        // This frame takes index 0, so an accepted second add returns 1 and makes the count 2; a
        // rejected one must leave it at 1.
        list.add(QImage(32, 24, QImage::Format_RGB32));
        QString raised;
        try {
            QCOMPARE(list.add(QImage(size, QImage::Format_RGB32)), 1);
        } catch (const Error &e) {
            raised = e.text();
        }
        QCOMPARE(raised, accepted ? QString() : QStringLiteral("Invalid image size"));
        QCOMPARE(list.Count(), accepted ? 2 : 1);
    }

    void getBitmap_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<TColor>("bkColor");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QColor>("clearPixel");
        QTest::newRow("no background colour keeps transparency") << 1 << clNone << true << QColor(Qt::transparent);
        // The lowest byte is red: 0x0A, 0x14 and 0x1E give red 10, green 20 and blue 30.
        QTest::newRow("background colour under transparency") << 1 << TColor(0x1E140A) << true << QColor(10, 20, 30);
        QTest::newRow("index past the end") << 2 << clNone << false << QColor(1, 2, 3);
        QTest::newRow("negative index") << -1 << clNone << false << QColor(1, 2, 3);
    }
    void getBitmap()
    {
        QFETCH(int, index);
        QFETCH(TColor, bkColor);
        QFETCH(bool, copied);
        QFETCH(QColor, clearPixel);
        TImageList list(4, 2);
        list.setBkColor(bkColor);
        QImage frame(4, 2, QImage::Format_ARGB32);
        frame.fill(Qt::transparent);
        list.add(frame);
        // The frames differ in this one pixel, so returning index 0 for index 1 would show.
        frame.setPixelColor(0, 0, QColor(200, 100, 50));
        list.add(frame);

        // An odd size and colour reveal any change to the target when the call returns false.
        QImage into(7, 7, QImage::Format_RGB32);
        into.fill(QColor(1, 2, 3));
        QCOMPARE(list.getBitmap(index, into), copied);
        QCOMPARE(into.size(), copied ? QSize(4, 2) : QSize(7, 7));
        QCOMPARE(into.pixelColor(1, 1), clearPixel);
        if (copied)
            QCOMPARE(into.pixelColor(0, 0), QColor(200, 100, 50));
    }
};

QTEST_MAIN(TestImageList)
#include "tst_image_list.moc"
