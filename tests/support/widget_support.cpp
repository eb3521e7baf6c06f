/*
 * Lets tests judge widgets by their pixels and collect reported errors. The pixel checks share one
 * idea: find the smallest rectangle around everything drawn, the ink, and reason from its size.
 * They compare colours with the top byte masked off, because a 32-bit RGB pixel carries no meaning
 * there.
 */
#include "support/widget_support.h"

#include "ui/qr_code.h"

#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <utility>

namespace vantelo::test {

QImage renderClientArea(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

namespace {

QSize inkSize(QWidget &widget)
{
    // The image is sized in device pixels: a 100 by 20 widget at ratio 1.5 needs 150 by 30.
    // Setting the ratio on the image keeps the painting in the widget's own units.
    const qreal ratio = widget.devicePixelRatioF();
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    // Leaving out DrawWindowBackground keeps the window's background from counting as ink.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink.size();
}

bool isDark(QRgb pixel)
{
    return qGray(pixel) < 128;
}

} // namespace

bool showsWholeText(QLabel &label)
{
    const QSize own = label.size();
    const QSize shown = inkSize(label);
    // Only the sizes of the ink are compared, since alignment may move the text in the larger
    // label. The old size is put back before returning, and a label that draws nothing fails.
    label.resize(own + QSize(200, 200));
    const QSize whole = inkSize(label);
    label.resize(own);
    return !whole.isEmpty() && shown == whole;
}

int readQrCode(const QImage &picture, const QrModules &modules, QString *failure)
{
    QRect ink;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (isDark(picture.pixel(x, y)))
                ink |= QRect(x, y, 1, 1);
    // The finder patterns put dark modules in three corners: the ink is the code's square.
    if (ink.width() != ink.height() || ink.width() % modules.side() != 0) {
        *failure = QStringLiteral("ink %1x%2 is no whole number of modules").arg(ink.width()).arg(ink.height());
        return 0;
    }
    // For example, 84 pixels of ink over 21 modules make 4 pixels per module.
    const int module = ink.width() / modules.side();
    for (int my = 0; my < modules.side(); ++my)
        for (int mx = 0; mx < modules.side(); ++mx)
            for (int y = 0; y < module; ++y)
                for (int x = 0; x < module; ++x) {
                    // The ink's corner is the origin, so module 2 at 4 pixels each starts 8 pixels
                    // in.
                    const QRgb pixel = picture.pixel(ink.x() + mx * module + x, ink.y() + my * module + y);
                    // Only pure black and white: a smeared edge is grey.
                    if ((pixel & 0xFFFFFF) != (modules.dark(mx, my) ? 0x000000u : 0xFFFFFFu)) {
                        *failure = QStringLiteral("module %1,%2 pixel %3,%4 is %5")
                                       .arg(mx).arg(my).arg(x).arg(y).arg(pixel & 0xFFFFFF, 6, 16, QLatin1Char('0'));
                        return 0;
                    }
                }
    const QRect quiet = ink.adjusted(-QR_QUIET_MODULES * module, -QR_QUIET_MODULES * module,
                                     QR_QUIET_MODULES * module, QR_QUIET_MODULES * module);
    // This comes before the loop below, which would otherwise read pixels beyond the picture. An
    // all-white picture also ends here, as its empty ink passes the checks above.
    if (!picture.rect().contains(quiet)) {
        *failure = QStringLiteral("the quiet zone is cut off");
        return 0;
    }
    for (int y = quiet.top(); y <= quiet.bottom(); ++y)
        for (int x = quiet.left(); x <= quiet.right(); ++x)
            if (!ink.contains(x, y) && (picture.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                *failure = QStringLiteral("quiet zone pixel %1,%2 is not white").arg(x).arg(y);
                return 0;
            }
    return module;
}

ErrorRecorder::ErrorRecorder()
{
    // The sink holds this object's address, so the recorder must stay in place while installed.
    // Nested recorders have to end in reverse order, or an older sink comes back too early.
    m_previous = setErrorSink([this](const QString &text) { texts << text; });
}

ErrorRecorder::~ErrorRecorder()
{
    setErrorSink(std::move(m_previous));
}

} // namespace vantelo::test
