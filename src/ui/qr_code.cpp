#include "ui/qr_code.h"

#include <QPainter>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace vantelo {

namespace {

// A light module too narrow to see is no quiet zone: a code is never drawn below this many
// of the layout's pixels per module.
constexpr int SMALLEST_MODULE = 2;
// The code a phone reads from across a room: about this many lines of text high.
constexpr int LINES_HIGH = 22;

// Whole pixels per module, for the code and its quiet zone drawn within side pixels.
int modulePixelsWithin(const QrModules &modules, int side)
{
    return std::max(1, side / (modules.side() + 2 * QR_QUIET_MODULES));
}

} // namespace

QrModules QrModules::encode(const QByteArray &text)
{
    QrModules modules;
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code || code->width <= 0)
        return modules;
    modules.m_side = code->width;
    modules.m_dark.resize(std::size_t(code->width) * std::size_t(code->width));
    for (std::size_t i = 0; i < modules.m_dark.size(); ++i)
        modules.m_dark[i] = (code->data[i] & 1) != 0;
    return modules;
}

QImage renderQrCode(const QrModules &modules, int side)
{
    if (modules.isEmpty())
        return {};
    const int count = modules.side() + 2 * QR_QUIET_MODULES;
    const int module = modulePixelsWithin(modules, side);
    QImage image(count * module, count * module, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < modules.side(); ++y)
        for (int x = 0; x < modules.side(); ++x)
            if (modules.dark(x, y))
                painter.fillRect((x + QR_QUIET_MODULES) * module, (y + QR_QUIET_MODULES) * module, module, module,
                                 Qt::black);
    return image;
}

QrCodeView::QrCodeView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void QrCodeView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_modules = QrModules::encode(text.toUtf8());
    updateGeometry();
    update();
}

int QrCodeView::deviceSide(qreal ratio) const
{
    return int(std::floor(std::min(width(), height()) * ratio));
}

int QrCodeView::modulePixels(qreal ratio) const
{
    return m_modules.isEmpty() ? 0 : modulePixelsWithin(m_modules, deviceSide(ratio));
}

QSize QrCodeView::minimumSizeHint() const
{
    const int count = (m_modules.isEmpty() ? 21 : m_modules.side()) + 2 * QR_QUIET_MODULES;
    return {count * SMALLEST_MODULE, count * SMALLEST_MODULE};
}

QSize QrCodeView::sizeHint() const
{
    const int side = std::max(minimumSizeHint().width(), LINES_HIGH * fontMetrics().height());
    return {side, side};
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The scale to the device painted on, which is the screen's, or that of a picture the
    // window is rendered into: the widget's own ratio knows only the screen.
    const qreal ratio = painter.deviceTransform().m11() > 0 ? painter.deviceTransform().m11() : 1.0;
    QImage image = renderQrCode(m_modules, deviceSide(ratio));
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    // The widget itself may begin between two of the screen's pixels at a fractional scale:
    // the code goes to the nearest whole one, so that the picture lands pixel on pixel.
    const QPointF origin = painter.deviceTransform().map(QPointF(0, 0));
    const auto whole = [ratio](qreal originAt, int room, int extent) {
        const qreal wanted = originAt + (room * ratio - extent) / 2;
        return (std::round(wanted) - originAt) / ratio;
    };
    painter.drawImage(QPointF(whole(origin.x(), width(), image.width()), whole(origin.y(), height(), image.height())),
                      image);
}

} // namespace vantelo
