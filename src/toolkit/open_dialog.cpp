/*
 * Asks for an existing file through a replaceable chooser. Execute hands its properties over as
 * one request, which the Qt chooser translates into QFileDialog settings before running the dialog
 * modally. A cancel comes back as an empty optional, and FileName then keeps its earlier value.
 */
#include "toolkit/open_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

namespace vantelo {

namespace {

// "Graphics (jpg)|*.jpg|All Files|*.*" -> "Graphics (jpg) (*.jpg)", "All Files (*)".
QStringList qtNameFilters(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList result;
    // Parts are taken in pairs, so a last name without a pattern is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        // Qt separates patterns with spaces, so "*.jpg;*.bmp" becomes "*.jpg *.bmp"; "*" also
        // matches names without a dot.
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*")).replace(u';', u' ');
        result << QStringLiteral("%1 (%2)").arg(parts[i], pattern);
    }
    return result;
}

class QtFileChooser final : public IFileChooser {
public:
    std::optional<QString> choose(const OpenDialogRequest &request) override
    {
        QFileDialog dialog(QApplication::activeWindow(), request.title, request.initialDir);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Qt's own dialog behaves the same everywhere and can be driven by keyboard.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setNameFilters(qtNameFilters(request.filter));
        QString ext = request.defaultExt;
        // Qt takes the bare suffix: "*.jpg" and ".jpg" both become "jpg".
        ext.remove(QStringLiteral("*.")).remove(u'.');
        dialog.setDefaultSuffix(ext);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }
};

} // namespace

std::unique_ptr<IFileChooser> makeQtFileChooser() { return std::make_unique<QtFileChooser>(); }

bool TOpenDialog::Execute()
{
    // Without a chooser the call answers as if the user had cancelled.
    if (!m_chooser)
        return false;
    const auto chosen = m_chooser->choose({Title, InitialDir, Filter, DefaultExt});
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

} // namespace vantelo
