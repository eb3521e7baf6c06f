#include "support/widget_support.h"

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
    const qreal ratio = widget.devicePixelRatioF();
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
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

} // namespace

bool showsWholeText(QLabel &label)
{
    const QSize own = label.size();
    const QSize shown = inkSize(label);
    label.resize(own + QSize(200, 200));
    const QSize whole = inkSize(label);
    label.resize(own);
    return !whole.isEmpty() && shown == whole;
}

ErrorRecorder::ErrorRecorder()
{
    m_previous = setErrorSink([this](const QString &text) { texts << text; });
}

ErrorRecorder::~ErrorRecorder()
{
    setErrorSink(std::move(m_previous));
}

} // namespace vantelo::test
