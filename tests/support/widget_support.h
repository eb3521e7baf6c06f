#pragma once

#include "os/guard.h"

#include <QImage>
#include <QStringList>

class QLabel;
class QWidget;

namespace vantelo {
class QrModules;
}

namespace vantelo::test {

// Paints a widget offscreen through its own paint event and returns its client area as
// 32-bit RGB. A widget that was never shown also receives a resize event of its current
// size first (Qt does that before rendering it).
QImage renderClientArea(QWidget &widget);

// Whether a label that paints no background of its own shows its whole text: drawn alone at
// its screen's device pixel ratio, it leaves as much ink as when it is given ample room. A
// label too small for a stand-in font cuts its text and leaves less.
bool showsWholeText(QLabel &label);

// Reads a QR code of the given modules back from a picture: the pixels per module when every
// module is a block of whole pixels in pure black or white and the quiet zone around it is
// white; otherwise 0, with what was wrong in failure.
int readQrCode(const QImage &picture, const QrModules &modules, QString *failure);

// Collects, for its lifetime, the texts that the error box would show, so that a test can
// see failures that handlers swallowed; the previous sink comes back afterwards.
class ErrorRecorder final {
public:
    ErrorRecorder();
    ~ErrorRecorder();
    ErrorRecorder(const ErrorRecorder &) = delete;
    ErrorRecorder &operator=(const ErrorRecorder &) = delete;

    QStringList texts;

private:
    ErrorSink m_previous;
};

} // namespace vantelo::test
