#pragma once

#include "ui/options_group.h"

class QComboBox;
class QWidget;

namespace vantelo {

class TLabel;

// The refresh delay and the port, each an editable list whose text is stored exactly as
// typed.
class TimingPortGroup final : public OptionsGroup {
public:
    explicit TimingPortGroup(QWidget *dialog);

    void show(const OptionsValues &values) override;
    void take(OptionsValues &values) const override;
    void store(TIniFile &ini, const OptionsValues &values) const override;

    TLabel *Label1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    TLabel *Label2 = nullptr;
    QComboBox *ComboBox2 = nullptr;
};

} // namespace vantelo
