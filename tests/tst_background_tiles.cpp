/*
 * Checks what TdxfBackGround tiles over its form, with image list frames going before a picture
 * and a picture before the gradient, and when it repaints. Scene supplies the form and component;
 * the tests set a list or picture, step the animation by calling AnimateTimer() directly, and
 * render. Tiles have a white top-left pixel, so markers() finds where they were drawn and single
 * samples are taken off that corner. Each list is declared after its Scene and is thus destroyed
 * while the component still exists.
 */
#include "toolkit/form.h"
#include "toolkit/image_list.h"
#include "support/widget_support.h"
#include "widgets/dxf_background.h"

#include <QtTest>

#include <memory>

using namespace vantelo;

namespace {

using Points = QList<QPoint>;

// Opaque white stays the same when converted to grey, and no tile colour here equals it.
constexpr QRgb MARKER = 0xFFFFFFFF;
const QRgb FRAME_COLOURS[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};
// The gradient these tests use is flat, so that any pixel tells it apart.
constexpr TColor GRADIENT = 0x405060;
// A TColor has red in its low byte, so 0x405060 becomes red 0x60, green 0x50 and blue 0x40.
constexpr QRgb GRADIENT_RGB = 0xFF605040;

// A tile of one colour with a marker in its top-left pixel, so that each drawn tile can be
// found in the result.
QImage markedTile(QSize size, QRgb colour, QImage::Format format = QImage::Format_RGB32)
{
    // Given a number, fill() writes it as the raw pixel value, which is a colour only in a 32-bit
    // format. The tile is therefore painted in RGB32 and converted last.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.setPixel(0, 0, MARKER);
    return image.convertToFormat(format);
}

// Frame i has the colour FRAME_COLOURS[i]. A list with a parent has two owners, so the unique_ptr
// must delete it before the parent goes; that also takes it off the parent's children.
std::unique_ptr<TImageList> threeFrames(QObject *parent = nullptr)
{
    auto list = std::make_unique<TImageList>(32, 32, parent);
    for (QRgb colour : FRAME_COLOURS)
        list->add(markedTile(QSize(32, 32), colour));
    return list;
}

Points markers(const QImage &image)
{
    Points found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == MARKER)
                found << QPoint(x, y);
    return found;
}

// Everything but the markers has this colour.
bool filledWith(const QImage &image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != colour && image.pixel(x, y) != MARKER)
                return false;
    return true;
}

// Tiles of 32 start at 0, 32, 64 and 96 across and at 0, 32 and 64 down, so the last column shows
// 4 pixels of its tiles and the last row 6. The order is that of the scan in markers().
const Points FRAME_TILES_100X70{{0, 0}, {32, 0}, {64, 0}, {96, 0}, {0, 32}, {32, 32},
                                {64, 32}, {96, 32}, {0, 64}, {32, 64}, {64, 64}, {96, 64}};

// A 100 x 70 client area painted by a component with a flat gradient. `paints` counts the
// form's own paints, which come after the background's.
struct Scene {
    TForm form;
    int paints = 0;
    TdxfBackGround *bg = nullptr;

    Scene()
    {
        form.setClientSize(100, 70);
        // This goes in before the component, which takes the handler over and calls it on.
        // Assigned afterwards, it would take the component's place and no background would be
        // painted.
        form.OnPaint = [this](QObject *) { ++paints; };
        bg = new TdxfBackGround(&form);
        bg->BkColor()->setBeginColor(GRADIENT);
        bg->BkColor()->setEndColor(GRADIENT);
    }
    QImage render() { return test::renderClientArea(form); }
};

} // namespace

class TestBackgroundTiles final : public QObject {
    Q_OBJECT
private slots:
    void init() { m_errors.texts.clear(); }
    void cleanup() { QVERIFY2(m_errors.texts.isEmpty(), qPrintable(m_errors.texts.join('\n'))); }

    void frameTiling_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("frame");
        QTest::newRow("before the first tick") << 0 << 0;
        QTest::newRow("after one tick") << 1 << 1;
        QTest::newRow("after two ticks") << 2 << 2;
        QTest::newRow("third tick wraps") << 3 << 0;
        QTest::newRow("fourth tick") << 4 << 1;
    }
    // Staff() gives the index of the current frame. With three frames, successive ticks move it to
    // 1, 2, 0 and 1.
    void frameTiling()
    {
        QFETCH(int, ticks);
        QFETCH(int, frame);
        Scene scene;
        const auto list = threeFrames();
        scene.bg->BkAnimate()->setImageList(list.get());
        for (int i = 0; i < ticks; ++i)
            scene.bg->AnimateTimer(nullptr);
        QCOMPARE(scene.bg->BkAnimate()->Staff(), frame);
        const QImage image = scene.render();
        QCOMPARE(markers(image), FRAME_TILES_100X70);
        QVERIFY(filledWith(image, FRAME_COLOURS[frame]));
    }

    void pictureTiling_data()
    {
        QTest::addColumn<TGraphic>("picture");
        const QSize size(40, 30);
        QTest::newRow("image") << TGraphic(markedTile(size, qRgb(0, 120, 0)));
        QTest::newRow("grey image in its own format")
            << TGraphic(markedTile(size, qRgb(0, 120, 0), QImage::Format_Grayscale8));
        QTest::newRow("pixmap") << TGraphic(QPixmap::fromImage(markedTile(size, qRgb(0, 120, 0))));
    }
    void pictureTiling()
    {
        QFETCH(TGraphic, picture);
        Scene scene;
        scene.bg->setBkPicture(picture);
        const QImage image = scene.render();
        QCOMPARE(markers(image), (Points{{0, 0}, {40, 0}, {80, 0}, {0, 30}, {40, 30}, {80, 30}, {0, 60}, {40, 60}, {80, 60}}));
        // The colour is read from the result because the grey format turns the green into a shade
        // of grey. It only has to differ from the gradient and be the same in every tile.
        const QRgb fill = image.pixel(1, 1);
        QVERIFY(fill != GRADIENT_RGB);
        QVERIFY(filledWith(image, fill));
        // Drawn as it is: the component's picture is neither converted nor copied.
        if (const auto *given = std::get_if<QImage>(&picture)) {
            const auto *held = std::get_if<QImage>(&scene.bg->BkPicture());
            QVERIFY(held);
            QCOMPARE(held->format(), given->format());
            // Copies of a QImage that share their pixels have the same cacheKey, while a converted
            // or detached one gets a new key.
            QCOMPARE(held->cacheKey(), given->cacheKey());
        }
    }

    void precedence_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QRgb>("shown");
        QTest::newRow("frames over a picture") << 3 << true << FRAME_COLOURS[0];
        QTest::newRow("empty list: the picture") << 0 << true << qRgb(0, 0, 90);
        QTest::newRow("empty list, no picture: the gradient") << 0 << false << GRADIENT_RGB;
    }
    // An empty list counts as no list: painting falls through to the picture and, without one, to
    // the gradient.
    void precedence()
    {
        QFETCH(int, frames);
        QFETCH(bool, picture);
        QFETCH(QRgb, shown);
        Scene scene;
        const auto list = threeFrames();
        if (frames == 0)
            list->clear();
        scene.bg->BkAnimate()->setImageList(list.get());
        if (picture)
            scene.bg->setBkPicture(markedTile(QSize(40, 30), qRgb(0, 0, 90)));
        QCOMPARE(scene.render().pixel(1, 1), shown);
    }

    void outOfRangeFrame_data()
    {
        QTest::addColumn<bool>("paintedBefore");
        QTest::newRow("keeps the frame copied last") << true;
        QTest::newRow("nothing copied yet: draws nothing") << false;
    }
    // The frame index outlives a change of list: two ticks bring it to 2, and it is still 2 with
    // the list of one frame. Painting then reuses the frame copied last, here one from the old
    // list, until the next tick wraps the index to 0.
    void outOfRangeFrame()
    {
        QFETCH(bool, paintedBefore);
        Scene scene;
        const auto three = threeFrames();
        scene.bg->BkAnimate()->setImageList(three.get());
        scene.bg->AnimateTimer(nullptr);
        scene.bg->AnimateTimer(nullptr);
        if (paintedBefore)
            QCOMPARE(scene.render().pixel(1, 1), FRAME_COLOURS[2]);

        // Index 2 does not exist in a list of one frame.
        TImageList one(32, 32);
        one.add(markedTile(QSize(32, 32), qRgb(200, 200, 0)));
        scene.bg->BkAnimate()->setImageList(&one);
        const int paintsBefore = scene.paints;
        const QImage image = scene.render();
        QCOMPARE(scene.paints, paintsBefore + 1);
        if (paintedBefore)
            QCOMPARE(image.pixel(1, 1), FRAME_COLOURS[2]);

        scene.bg->AnimateTimer(nullptr);
        QCOMPARE(scene.bg->BkAnimate()->Staff(), 0);
        QCOMPARE(scene.render().pixel(1, 1), qRgb(200, 200, 0));
    }

    void imageListRemoval_data()
    {
        QTest::addColumn<bool>("onForm");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QRgb>("shown");
        QTest::newRow("deleted on the form: gradient") << true << true << false << GRADIENT_RGB;
        QTest::newRow("taken off the form: gradient") << true << false << false << GRADIENT_RGB;
        QTest::newRow("deleted elsewhere: gradient") << false << true << false << GRADIENT_RGB;
        QTest::newRow("deleted on the form: picture") << true << true << true << qRgb(0, 0, 90);
    }
    // The component must let go of the list when it is deleted, with or without the form as
    // parent, and also when it only leaves the form and lives on.
    void imageListRemoval()
    {
        QFETCH(bool, onForm);
        QFETCH(bool, deleted);
        QFETCH(bool, picture);
        QFETCH(QRgb, shown);
        Scene scene;
        auto list = threeFrames(onForm ? &scene.form : nullptr);
        scene.bg->BkAnimate()->setImageList(list.get());
        if (picture)
            scene.bg->setBkPicture(markedTile(QSize(40, 30), qRgb(0, 0, 90)));
        QCOMPARE(scene.render().pixel(1, 1), FRAME_COLOURS[0]);

        if (deleted)
            list.reset();
        else
            list->setParent(nullptr);
        QCOMPARE(scene.bg->BkAnimate()->ImageList(), nullptr);
        QCOMPARE(scene.render().pixel(1, 1), shown);
        // A tick without a list must neither reach for the old one nor move the index.
        scene.bg->AnimateTimer(nullptr);
        QCOMPARE(scene.bg->BkAnimate()->Staff(), 0);
    }

    // Choosing a list gives it the form's window colour, so transparent parts of a frame show that
    // colour and not the gradient. QColor(10, 20, 30) is 0x0A, 0x14, 0x1E in hex, which with red
    // in the low byte makes 0x1E140A.
    void imageListTakesFormColour()
    {
        Scene scene;
        QPalette palette = scene.form.palette();
        palette.setColor(QPalette::Window, QColor(10, 20, 30));
        scene.form.setPalette(palette);
        TImageList list(32, 32);
        QImage clear(32, 32, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        list.add(clear);

        scene.bg->BkAnimate()->setImageList(&list);
        QCOMPARE(list.BkColor(), TColor(0x1E140A));
        QCOMPARE(list.BlendColor(), TColor(0x1E140A));
        QCOMPARE(scene.render().pixel(40, 10), qRgb(10, 20, 30));

        // Choosing the list already in use changes nothing.
        list.setBkColor(clNone);
        list.setBlendColor(clNone);
        // The colours now differ from what a fresh choice would set, so they show whether this
        // call does anything.
        scene.bg->BkAnimate()->setImageList(&list);
        QCOMPARE(list.BkColor(), clNone);
        QCOMPARE(list.BlendColor(), clNone);
    }

    void repaints_data()
    {
        // Here -1 means that no list is set, 0 an emptied list and 3 a list with frames.
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("repainted");
        QTest::newRow("colour change over the gradient") << -1 << false << false << true;
        QTest::newRow("colour change under a picture") << -1 << true << false << false;
        QTest::newRow("colour change under frames") << 3 << false << false << false;
        QTest::newRow("colour change, empty list") << 0 << false << false << true;
        QTest::newRow("tick with frames") << 3 << false << true << true;
        QTest::newRow("tick with an empty list") << 0 << false << true << false;
        QTest::newRow("tick without a list") << -1 << false << true << false;
    }
    // A repaint is due only where the change can be seen: a new colour while the gradient shows,
    // or a tick while there are frames.
    void repaints()
    {
        QFETCH(int, frames);
        QFETCH(bool, picture);
        QFETCH(bool, tick);
        QFETCH(bool, repainted);
        Scene scene;
        const auto list = threeFrames();
        if (frames == 0)
            list->clear();
        if (frames >= 0)
            scene.bg->BkAnimate()->setImageList(list.get());
        if (picture)
            scene.bg->setBkPicture(markedTile(QSize(40, 30), qRgb(0, 0, 90)));
        scene.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.form));
        QTRY_VERIFY(scene.paints > 0);
        // The slowest speed keeps the component's own ticks out of the next second.
        scene.bg->BkAnimate()->setSpeed(1);
        // Paints still under way must land before the count is reset, or they would pass for an
        // effect of the change.
        QTest::qWait(50);
        scene.paints = 0;

        if (tick)
            scene.bg->AnimateTimer(nullptr);
        else
            scene.bg->BkColor()->setEndColor(clNavy);
        // Speed 1 means an interval of 1000 ms, of which about 50 have gone by. The limit of 800
        // ms ends before the component's own tick, which could otherwise be taken for the expected
        // repaint.
        if (repainted)
            QTRY_VERIFY_WITH_TIMEOUT(scene.paints > 0, 800);
        else {
            QTest::qWait(200);
            QCOMPARE(scene.paints, 0);
        }
    }

private:
    test::ErrorRecorder m_errors;
};

QTEST_MAIN(TestBackgroundTiles)
#include "tst_background_tiles.moc"
