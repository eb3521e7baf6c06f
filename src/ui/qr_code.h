#pragma once

// A QR code of a text, and the widget that shows it crisp at any scale.

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <vector>

namespace vantelo {

// The modules of a QR code, without its quiet zone.
class QrModules final {
public:
    // Encodes text as bytes, with the error correction that survives a phone held at an
    // angle to a glossy screen. Empty when the text does not fit any QR code.
    static QrModules encode(const QByteArray &text);

    bool isEmpty() const { return m_side == 0; }
    int side() const { return m_side; }
    bool dark(int x, int y) const { return m_dark[std::size_t(y) * std::size_t(m_side) + std::size_t(x)]; }

private:
    int m_side = 0;
    std::vector<bool> m_dark;
};

// Scanners need four light modules around the code.
inline constexpr int QR_QUIET_MODULES = 4;

// The code with its quiet zone at the largest whole number of pixels per module that fits
// in a square of side pixels (at least one per module): every module is a block of equal
// whole pixels, so no edge is smeared. A null image for no modules.
QImage renderQrCode(const QrModules &modules, int side);

// Shows a QR code as large as it fits, drawn in the screen's own pixels.
class QrCodeView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QrCodeView)
public:
    explicit QrCodeView(QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // The screen's pixels per module at this size and a device pixel ratio.
    int modulePixels(qreal ratio) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int deviceSide(qreal ratio) const;

    QString m_text;
    QrModules m_modules;
};

} // namespace vantelo
