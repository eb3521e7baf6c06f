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

bool showsWholeText(QLabel &label, int decoration)
{
    const qreal ratio = label.devicePixelRatioF();
    QImage image((QSizeF(label.size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF)
                ink |= QRect(x, y, 1, 1);
        }
    }
    // Antialiased edges may fade into white by a pixel on each side.
    const QSizeF text = QSizeF(label.fontMetrics().tightBoundingRect(label.text()).size() + QSize(decoration, decoration)) * ratio;
    return ink.width() >= text.width() - 2 && ink.height() >= text.height() - 2;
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
