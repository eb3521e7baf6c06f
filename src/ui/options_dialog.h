#pragma once

#include "ui/options_values.h"

#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace vantelo {

class CaptureGroup;
class IOptionsHost;
class OptionsGroup;
class ShadowLabel;
class TLabel;
class TimingPortGroup;
class ViewersGroup;

// The options and about dialog. It has no buttons: every close (close box, system menu, the
// window-close key, Escape) applies what the controls hold and stores it in the settings
// file. A close whose steps fail shows the error and leaves the dialog open. The dialog is
// made once, hidden, and only hidden again by a close, so it keeps the check box's state
// from one showing to the next. Each group of settings is a class of its own; the dialog
// puts them together and hands their values on as one value.
class TForm2 final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm2)
public:
    TForm2(IOptionsHost &host, bool screenMode, QWidget *parent = nullptr);
    ~TForm2() override;

    // What the controls hold now.
    OptionsValues values() const;
    // Puts values into the controls.
    void showValues(const OptionsValues &values);

    // Settings beyond the designed ones are on pages below the designed area, which a small
    // button shows and hides, so that the dialog looks as designed until the presenter asks
    // for more. A group adds its page here; the button appears with the first page.
    void addPage(QWidget *page, const QString &title);
    bool morePagesShown() const;
    void showMorePages(bool shown);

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
    QToolButton *MoreBtn = nullptr;
    QLineEdit *ViewerCodeEdit = nullptr;
    QPushButton *NewCodeBtn = nullptr;
    QCheckBox *ShowJoinBox = nullptr;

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
    std::unique_ptr<TimingPortGroup> m_timingPort;
    std::unique_ptr<CaptureGroup> m_capture;
    std::unique_ptr<ViewersGroup> m_viewers;
    std::vector<OptionsGroup *> m_groups;
    QTabWidget *m_pages = nullptr;
    bool m_closing = false;
    bool m_applied = false;
};

} // namespace vantelo
