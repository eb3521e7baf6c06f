#pragma once

#include "ui/options_group.h"

class QCheckBox;
class QWidget;

namespace vantelo {

// Screen capture: whether the program captures the screen instead of showing slides.
class CaptureGroup final : public OptionsGroup {
public:
    explicit CaptureGroup(QWidget *dialog);

    void show(const OptionsValues &values) override;
    void take(OptionsValues &values) const override;
    void store(TIniFile &ini, const OptionsValues &values) const override;

    QCheckBox *CheckBox1 = nullptr;
};

} // namespace vantelo
