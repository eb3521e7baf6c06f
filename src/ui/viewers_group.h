#pragma once

#include "ui/options_group.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vantelo {

class TForm2;

// What viewers need to join: the viewer code (none unless the presenter sets one) and
// whether the join window opens at start. Neither is written to the settings file while it
// holds its default and was never stored, so a run that leaves them alone keeps the file as
// it was.
class ViewersGroup final : public OptionsGroup {
public:
    // Adds a page of its own to the dialog.
    explicit ViewersGroup(TForm2 &dialog);

    void show(const OptionsValues &values) override;
    void take(OptionsValues &values) const override;
    void store(TIniFile &ini, const OptionsValues &values) const override;

    QLineEdit *ViewerCodeEdit = nullptr;
    QPushButton *NewCodeBtn = nullptr;
    QCheckBox *ShowJoinBox = nullptr;
};

// A fresh code of six decimal digits from the system's cryptographic random source: guessing
// it is the only way past it.
QString newViewerCode();

} // namespace vantelo
