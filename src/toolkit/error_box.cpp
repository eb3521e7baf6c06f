#include "toolkit/error_box.h"

#include <QApplication>
#include <QMessageBox>

namespace vantelo {

void showErrorBox(const QString &text)
{
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text);
}

} // namespace vantelo
