/*
 * Ties one check box to the screenMode field of OptionsValues, which the caller passes in to be
 * shown, filled in or stored.
 */
#include "ui/capture_group.h"

#include "toolkit/ini_file.h"
#include "ui/settings_keys.h"

#include <QCheckBox>

namespace vantelo {

CaptureGroup::CaptureGroup(QWidget *dialog)
{
    CheckBox1 = new QCheckBox(QStringLiteral("Screen Capture Mode"), dialog);
    // Right-to-left puts the caption on the left of the box.
    CheckBox1->setLayoutDirection(Qt::RightToLeft);
    CheckBox1->setGeometry(8, 144, 129, 17);
}

void CaptureGroup::show(const OptionsValues &values)
{
    CheckBox1->setChecked(values.screenMode);
}

void CaptureGroup::take(OptionsValues &values) const
{
    values.screenMode = CheckBox1->isChecked();
}

// Writes the value passed in, not the box's state, so the file matches what the caller took.
void CaptureGroup::store(TIniFile &ini, const OptionsValues &values) const
{
    ini.WriteBool(settings::SECTION, settings::SEND_SCREEN, values.screenMode);
}

} // namespace vantelo
