/*
 * Builds the page with the viewer code and the join check box, and carries both between the
 * controls, an OptionsValues and the settings file. New codes come from a generator that fills the
 * edit field only; a code reaches the file once take() has read the field and store() is given the
 * result.
 */
#include "ui/viewers_group.h"

#include "toolkit/ini_file.h"
#include "ui/options_dialog.h"
#include "ui/settings_keys.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpressionValidator>

namespace vantelo {

namespace {

// Ten to the power of CODE_DIGITS: change both together, or codes come out with uneven lengths or
// needless leading zeros.
constexpr quint32 CODE_RANGE = 1'000'000;
constexpr int CODE_DIGITS = 6;

} // namespace

// Draws a number from 0 to 999999 and pads it with zeros on the left, so 42 becomes "000042" and
// the length stays six.
QString newViewerCode()
{
    // system() draws from the operating system's cryptographic source, never a seeded
    // generator whose next values a watcher could work out.
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(CODE_RANGE), CODE_DIGITS, 10, QLatin1Char('0'));
}

ViewersGroup::ViewersGroup(TForm2 &dialog)
{
    auto *page = new QWidget;
    auto *layout = new QGridLayout(page);

    layout->addWidget(new QLabel(QStringLiteral("Viewer code:"), page), 0, 0);
    ViewerCodeEdit = new QLineEdit(page);
    // The code travels in a link, a cookie and the settings file: letters and digits keep
    // it the same in all of them.
    ViewerCodeEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,32}")), ViewerCodeEdit));
    ViewerCodeEdit->setPlaceholderText(QStringLiteral("none"));
    ViewerCodeEdit->setClearButtonEnabled(true);
    layout->addWidget(ViewerCodeEdit, 0, 1);
    NewCodeBtn = new QPushButton(QStringLiteral("New code"), page);
    // In a dialog a push button is an auto-default one unless told otherwise, and Enter in the
    // code field could then press it and replace the code just typed.
    NewCodeBtn->setAutoDefault(false);
    // The edit is also the connection's context, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(NewCodeBtn, &QPushButton::clicked, ViewerCodeEdit, [edit = ViewerCodeEdit] {
        edit->setText(newViewerCode());
    });
    layout->addWidget(NewCodeBtn, 0, 2);

    auto *note = new QLabel(QStringLiteral("With a code, only viewers who have it see the presentation; the join "
                                           "window's QR code carries it. Without one, anyone who reaches the port "
                                           "does."),
                            page);
    note->setWordWrap(true);
    layout->addWidget(note, 1, 0, 1, 3);

    ShowJoinBox = new QCheckBox(QStringLiteral("Show how viewers join at start"), page);
    layout->addWidget(ShowJoinBox, 2, 0, 1, 3);

    dialog.addPage(page, QStringLiteral("&Viewers"));
}

void ViewersGroup::show(const OptionsValues &values)
{
    ViewerCodeEdit->setText(values.viewerCode);
    ShowJoinBox->setChecked(values.showJoin);
}

void ViewersGroup::take(OptionsValues &values) const
{
    values.viewerCode = ViewerCodeEdit->text();
    values.showJoin = ShowJoinBox->isChecked();
}

void ViewersGroup::store(TIniFile &ini, const OptionsValues &values) const
{
    // An empty code is written only over an existing key: clearing "000042" replaces it, while a
    // file that never had a code gains no key.
    if (!values.viewerCode.isEmpty() || ini.ValueExists(settings::SECTION, settings::VIEWER_CODE))
        ini.WriteString(settings::SECTION, settings::VIEWER_CODE, values.viewerCode);
    // Likewise, false is stored only to overwrite an earlier entry.
    if (values.showJoin || ini.ValueExists(settings::SECTION, settings::SHOW_JOIN))
        ini.WriteBool(settings::SECTION, settings::SHOW_JOIN, values.showJoin);
}

} // namespace vantelo
