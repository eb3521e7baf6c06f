#include "support/widget_support.h"

#include <QPixmap>
#include <QWidget>

#include <utility>

namespace vantelo::test {

QImage renderClientArea(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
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
