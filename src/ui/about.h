#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;

namespace vantelo {

class IOptionsHost;
class TLabel;
class ShadowLabel;

// The options and about dialog. It has no buttons: every close (close box, system menu, the
// window-close key, Escape) applies what the controls hold and stores it in the settings
// file. A close whose steps fail shows the error and leaves the dialog open. The dialog is
// made once, hidden, and only hidden again by a close, so it keeps the check box's state
// from one showing to the next.
class TForm2 final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm2)
public:
    TForm2(IOptionsHost &host, bool screenMode, QWidget *parent = nullptr);

    // Shows the dialog modally, centred on its parent window, until it is closed. True when
    // a close applied the options; false when the showing ended otherwise (the program is
    // ending).
    bool ShowModal();

    ShadowLabel *RxLabel1 = nullptr;
    TLabel *Label4 = nullptr;
    TLabel *Label3 = nullptr;
    TLabel *Label1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    TLabel *Label2 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QCheckBox *CheckBox1 = nullptr;

public slots:
    // Escape and the close event both end here; the close goes ahead only when FormClose
    // succeeded.
    void reject() override;

private:
    void createControls();
    void FormCreate(bool screenMode);
    void FormClose();
    void centreOnParent();

    IOptionsHost &m_host;
    bool m_closing = false;
    bool m_applied = false;
};

} // namespace vantelo
