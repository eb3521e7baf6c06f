/*
 * Checks TdxfBackGround on a TForm: the gradient pixels it paints, how it takes over and hands
 * back OnPaint and OnResize, and how its setters and constructor treat odd input. Painting tests
 * put the component on a form, render the client area and read pixels back. Handlers plays the
 * part of the form's earlier handlers and has to be installed before the component, which then
 * calls them on. Around each data row init() empties the shared error recorder and cleanup() fails
 * the row if it holds any text.
 */
#include "os/errors.h"
#include "toolkit/form.h"
#include "toolkit/image_list.h"
#include "support/widget_support.h"
#include "widgets/dxf_background.h"

#include <QtTest>

#include <memory>

using namespace vantelo;

namespace {

// The index is a row for a vertical fill and a column for a horizontal one, counted from 0.
struct Stripe {
    int index;
    QRgb colour;
};
using Stripes = QList<Stripe>;
// How many bands are how many stripes wide.
using BandWidths = QMap<int, int>;

// Records what the handlers a form had before the component were asked to do.
struct Handlers {
    int paints = 0;
    int resizes = 0;
    QObject *paintSender = nullptr;
    QObject *resizeSender = nullptr;

    // The lambdas keep the addresses of this object and of the form, so both must stay in place
    // for as long as the handlers may be called.
    void install(TForm &form)
    {
        form.OnPaint = [this, &form](QObject *sender) {
            ++paints;
            paintSender = sender;
            // The form's own drawing, which must land on top of the background.
            if (QPainter *canvas = form.Canvas())
                canvas->fillRect(QRect(0, 0, 1, 1), Qt::magenta);
        };
        form.OnResize = [this](QObject *sender) {
            ++resizes;
            resizeSender = sender;
        };
    }
};

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, outside the anonymous
// namespace. It lets a test column carry Stripes.
Q_DECLARE_METATYPE(Stripes)

class TestBackground final : public QObject {
    Q_OBJECT
private slots:
    void init() { m_errors.texts.clear(); }
    void cleanup() { QVERIFY2(m_errors.texts.isEmpty(), qPrintable(m_errors.texts.join('\n'))); }

    // The expected values fit 256 bands, where band b starts at b * size / 256, rounded, and its
    // colour lies b / 255 of the way from begin to end. Over 325 rows band 64 starts at 81.25, so
    // row 81, and band 65 at 82.5, so row 83. Rows 81 and 82 therefore share red and green 192 -
    // 192 * 64 / 255, about 144.
    void gradient_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<TColor>("begin");
        QTest::addColumn<TColor>("end");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<Stripes>("stripes");
        // Only for gradients whose bands all differ in colour.
        QTest::addColumn<BandWidths>("bandWidths");
        // A value of -1 leaves the number of colours unchecked, as an empty bandWidths does for
        // the run lengths.
        QTest::addColumn<int>("distinctColours");

        const QSize main(510, 325);
        const Stripes silverToNavy{{0, qRgb(192, 192, 192)},  {81, qRgb(144, 144, 176)}, {82, qRgb(144, 144, 176)},
                                   {163, qRgb(96, 96, 160)},  {242, qRgb(48, 48, 144)},  {243, qRgb(48, 48, 144)},
                                   {324, qRgb(0, 0, 128)}};
        QTest::newRow("silver to navy, vertical, 510x325")
            << main << clSilver << clNavy << true << silverToNavy << BandWidths{} << -1;
        QTest::newRow("band rows, vertical, 510x325")
            << main << clBlack << clWhite << true << Stripes{{0, qRgb(0, 0, 0)}, {324, qRgb(255, 255, 255)}}
            << BandWidths{{1, 187}, {2, 69}} << 256;
        QTest::newRow("silver to navy, horizontal, 510x325")
            << main << clSilver << clNavy << false
            << Stripes{{0, qRgb(192, 192, 192)}, {1, qRgb(192, 192, 192)}, {128, qRgb(144, 144, 176)},
                       {508, qRgb(0, 0, 128)}, {509, qRgb(0, 0, 128)}}
            << BandWidths{} << -1;
        // A band is 510 / 256, about 1.99, columns wide, so rounding leaves two bands with a
        // single column: 2 * 1 + 254 * 2 = 510.
        QTest::newRow("band columns, horizontal, 510x325")
            << main << clBlack << clWhite << false << Stripes{{0, qRgb(0, 0, 0)}, {509, qRgb(255, 255, 255)}}
            << BandWidths{{1, 2}, {2, 254}} << 256;
        // Band 1 starts at 0.39, rounded to 0, and band 2 at 0.78, rounded to 1, so row 0 belongs
        // to band 1. Band 255 starts at 99.6, rounded to 100, which is past the last row.
        QTest::newRow("height 100: bands 0 and 255 empty, first row is band 1")
            << QSize(510, 100) << clBlack << clWhite << true
            << Stripes{{0, qRgb(1, 1, 1)}, {99, qRgb(254, 254, 254)}} << BandWidths{{1, 100}} << 100;
        QTest::newRow("height 100 silver to navy starts with band 1")
            << QSize(510, 100) << clSilver << clNavy << true << Stripes{{0, qRgb(191, 191, 192)}}
            << BandWidths{} << -1;
        // Band 127 starts at 0.496, rounded to 0, and band 128 at exactly 0.5, rounded to 1, so
        // the only row falls to band 127.
        QTest::newRow("height 1: half a row rounds away from zero to band 127")
            << QSize(40, 1) << clBlack << clWhite << true << Stripes{{0, qRgb(127, 127, 127)}}
            << BandWidths{{1, 1}} << 1;
        // A TColor has red in its low byte, so 0x336699 is red 0x99, green 0x66 and blue 0x33.
        QTest::newRow("equal colours: one flat colour")
            << main << TColor(0x336699) << TColor(0x336699) << true
            << Stripes{{0, qRgb(0x99, 0x66, 0x33)}, {324, qRgb(0x99, 0x66, 0x33)}} << BandWidths{} << 1;
        QTest::newRow("top byte set: low bytes painted as they stand")
            << main << (clSilver | 0xFF000000) << (clNavy | 0x80000000) << true << silverToNavy
            << BandWidths{} << -1;
        QTest::newRow("system colour reference not resolved")
            << main << clBtnFace << clBtnFace << true << Stripes{{0, qRgb(15, 0, 0)}} << BandWidths{} << 1;
    }
    // Reduces the rendered image to one colour per stripe, then compares that list with the row's
    // samples, run lengths and number of colours.
    void gradient()
    {
        QFETCH(QSize, size);
        QFETCH(TColor, begin);
        QFETCH(TColor, end);
        QFETCH(bool, vertical);
        QFETCH(Stripes, stripes);
        QFETCH(BandWidths, bandWidths);
        QFETCH(int, distinctColours);

        TForm form;
        form.setClientSize(size.width(), size.height());
        auto *bg = new TdxfBackGround(&form);
        bg->BkColor()->setBeginColor(begin);
        bg->BkColor()->setEndColor(end);
        bg->BkColor()->setFillStyle(vertical ? fsVert : fsHorz);
        const QImage image = test::renderClientArea(form);
        QCOMPARE(image.size(), size);

        // Every band spans the whole client area across.
        const int count = vertical ? size.height() : size.width();
        const int across = vertical ? size.width() : size.height();
        QList<QRgb> colours;
        for (int s = 0; s < count; ++s) {
            const QRgb first = vertical ? image.pixel(0, s) : image.pixel(s, 0);
            for (int a = 1; a < across; ++a) {
                const QRgb here = vertical ? image.pixel(a, s) : image.pixel(s, a);
                if (here != first)
                    QFAIL(qPrintable(QStringLiteral("stripe %1 not uniform at %2").arg(s).arg(a)));
            }
            colours << first;
        }
        for (const Stripe &stripe : stripes)
            QCOMPARE(QColor(colours.at(stripe.index)), QColor(stripe.colour));
        if (!bandWidths.isEmpty()) {
            BandWidths widths;
            // Counts how often each run length of equal colours occurs. Neighbouring bands of one
            // colour would merge into a single run, which is why gradients with such bands leave
            // bandWidths empty.
            for (int s = 0; s < count;) {
                int run = 1;
                while (s + run < count && colours.at(s + run) == colours.at(s))
                    ++run;
                ++widths[run];
                s += run;
            }
            QCOMPARE(widths, bandWidths);
        }
        if (distinctColours >= 0)
            QCOMPARE(QSet<QRgb>(colours.cbegin(), colours.cend()).size(), distinctColours);
    }

    void chaining_data()
    {
        QTest::addColumn<bool>("hadHandlers");
        QTest::addColumn<bool>("replacedMeanwhile");
        QTest::newRow("form without handlers") << false << false;
        QTest::newRow("form with handlers") << true << false;
        QTest::newRow("form without handlers, replaced meanwhile") << false << true;
        QTest::newRow("form with handlers, replaced meanwhile") << true << true;
    }
    // Follows the form's handlers through the component's life: called on while it exists, and put
    // back when it is deleted, even if others were assigned in between.
    void chaining()
    {
        QFETCH(bool, hadHandlers);
        QFETCH(bool, replacedMeanwhile);
        TForm form;
        form.setClientSize(300, 200);
        Handlers old;
        if (hadHandlers)
            old.install(form);
        auto *bg = new TdxfBackGround(&form);

        const QImage image = test::renderClientArea(form);
        // Column 1 is read because the old handler paints column 0 of this row magenta. Blue is
        // the default begin colour, and at 200 rows band 0 still has row 0 to itself.
        QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 255));
        if (hadHandlers) {
            QCOMPARE(old.paints, 1);
            QCOMPARE(old.paintSender, &form);
            QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 255));
            old.resizes = 0;
            form.setClientSize(320, 200);
            QCOMPARE(old.resizes, 1);
            QCOMPARE(old.resizeSender, &form);
        }

        int others = 0;
        if (replacedMeanwhile) {
            form.OnPaint = [&others](QObject *) { ++others; };
            form.OnResize = [&others](QObject *) { ++others; };
        }
        // Deletion puts back what the form had before construction, be it a handler or none,
        // whatever is assigned now. The later handlers are dropped, so others stays 0 through the
        // direct calls below.
        delete bg;
        QCOMPARE(bool(form.OnPaint), hadHandlers);
        QCOMPARE(bool(form.OnResize), hadHandlers);
        if (hadHandlers) {
            form.OnPaint(&form);
            form.OnResize(&form);
            QCOMPARE(old.paints, 2);
            QCOMPARE(old.resizes, 2);
        }
        QCOMPARE(others, 0);
    }

    void colourSetters_data()
    {
        QTest::addColumn<int>("property");
        QTest::addColumn<bool>("sameValue");
        QTest::newRow("BeginColor to its value") << 0 << true;
        QTest::newRow("BeginColor to a new value") << 0 << false;
        QTest::newRow("EndColor to its value") << 1 << true;
        QTest::newRow("EndColor to a new value") << 1 << false;
        QTest::newRow("FillStyle to its value") << 2 << true;
        QTest::newRow("FillStyle to a new value") << 2 << false;
    }
    // A new value reaches the old OnResize handler once, with the form as sender; setting the
    // current value does not reach it. The rows for the same value rely on the defaults clBlue,
    // clBlack and fsVert.
    void colourSetters()
    {
        QFETCH(int, property);
        QFETCH(bool, sameValue);
        TForm form;
        Handlers old;
        old.install(form);
        // A component on the stack must be declared after its form. It is then destroyed first and
        // leaves the form, which would otherwise delete it as a child.
        TdxfBackGround bg(&form);
        TdxfBkColor *colours = bg.BkColor();
        switch (property) {
        case 0:
            colours->setBeginColor(sameValue ? clBlue : clSilver);
            QCOMPARE(colours->BeginColor(), sameValue ? clBlue : clSilver);
            break;
        case 1:
            colours->setEndColor(sameValue ? clBlack : clNavy);
            QCOMPARE(colours->EndColor(), sameValue ? clBlack : clNavy);
            break;
        default:
            colours->setFillStyle(sameValue ? fsVert : fsHorz);
            QCOMPARE(colours->FillStyle(), sameValue ? fsVert : fsHorz);
        }
        QCOMPARE(old.resizes, sameValue ? 0 : 1);
        QCOMPARE(old.resizeSender, sameValue ? nullptr : &form);
    }

    // The speed is held to the range 1 to 1000 and the interval is 1001 minus the stored speed:
    // 700 gives 301, 0 is stored as 1 and gives 1000, and 5000 is stored as 1000 and gives 1.
    void speed_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("stored");
        QTest::addColumn<uint>("interval");
        QTest::newRow("default") << false << 0 << 700 << 301u;
        QTest::newRow("700") << true << 700 << 700 << 301u;
        QTest::newRow("1") << true << 1 << 1 << 1000u;
        QTest::newRow("1000") << true << 1000 << 1000 << 1u;
        QTest::newRow("0 stored as 1") << true << 0 << 1 << 1000u;
        QTest::newRow("negative stored as 1") << true << -50 << 1 << 1000u;
        QTest::newRow("5000 stored as 1000") << true << 5000 << 1000 << 1u;
    }
    void speed()
    {
        QFETCH(bool, set);
        QFETCH(int, speed);
        QFETCH(int, stored);
        QFETCH(uint, interval);
        TForm form;
        TdxfBackGround bg(&form);
        if (set)
            bg.BkAnimate()->setSpeed(speed);
        QCOMPARE(bg.BkAnimate()->Speed(), stored);
        QCOMPARE(bg.BkAnimate()->Timer().Interval(), interval);
        // It runs even with nothing to animate.
        QVERIFY(bg.BkAnimate()->Timer().isRunning());
    }

    void constructionErrors_data()
    {
        QTest::addColumn<int>("owner");
        QTest::addColumn<QString>("message");
        const QString notForm = QStringLiteral("TdxfBackGround can be placed only on a TForm descendant");
        QTest::newRow("no owner") << 0 << notForm;
        QTest::newRow("plain object") << 1 << notForm;
        QTest::newRow("widget that is not a form") << 2 << notForm;
        QTest::newRow("second one on a form")
            << 3 << QStringLiteral("Form should have only a single TdxfBackGround");
        QTest::newRow("derived form accepted") << 4 << QString();
    }
    // A refused construction must add no child to the owner and leave the form's handlers working.
    // The owner column indexes the owners array; 3 and 4 are the same form, but only 3 gets a
    // first component beforehand.
    void constructionErrors()
    {
        QFETCH(int, owner);
        QFETCH(QString, message);
        class DerivedForm final : public TForm {};
        QObject object;
        QWidget widget;
        DerivedForm form;
        form.setClientSize(300, 200);
        Handlers old;
        old.install(form);
        if (owner == 3)
            new TdxfBackGround(&form);
        const QObjectList childrenBefore = form.children();
        QObject *const owners[] = {nullptr, &object, &widget, &form, &form};

        QString raised;
        try {
            new TdxfBackGround(owners[owner]);
        } catch (const Error &e) {
            raised = e.text();
        }
        QCOMPARE(raised, message);
        if (message.isEmpty())
            return;
        QCOMPARE(form.children(), childrenBefore);
        QVERIFY(object.children().isEmpty());
        QVERIFY(widget.children().isEmpty());

        // Whatever the form had goes on as before: its handlers, or the first component.
        const QImage image = test::renderClientArea(form);
        // Exactly 1 shows that the old handler was neither lost nor hooked up twice by the refused
        // component.
        QCOMPARE(old.paints, 1);
        if (owner == 3)
            QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 255));
        old.resizes = 0;
        form.setClientSize(320, 200);
        QCOMPARE(old.resizes, 1);
    }

    // The form deletes its children after its own slots are gone; a component must not
    // write into them then.
    void destroyedWithItsForm()
    {
        auto form = std::make_unique<TForm>();
        Handlers old;
        old.install(*form);
        auto *bg = new TdxfBackGround(form.get());
        auto *list = new TImageList(8, 8, form.get());
        list->add(QImage(8, 8, QImage::Format_RGB32));
        bg->BkAnimate()->setImageList(list);
        // The QPointer turns null when the component is destroyed, so it can still be asked after
        // the reset, when bg itself dangles.
        QPointer<TdxfBackGround> watch(bg);
        form.reset();
        QVERIFY(watch.isNull());
    }

private:
    test::ErrorRecorder m_errors;
};

QTEST_MAIN(TestBackground)
#include "tst_background.moc"
