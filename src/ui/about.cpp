#include "ui/about.h"

#include "platform/design_font.h"
#include "platform/guard.h"
#include "platform/ini_file.h"
#include "platform/label.h"
#include "ui/options_host.h"
#include "ui/settings_keys.h"
#include "ui/shadow_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QScreen>

namespace vantelo {

namespace {

TLabel *makeLabel(const QString &text, const QRect &place, QWidget *parent)
{
    auto *label = new TLabel(text, parent);
    label->setDesignGeometry(place);
    return label;
}

QComboBox *makeComboBox(const QStringList &items, const QRect &place, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setEditable(true);
    box->addItems(items);
    // The text is stored exactly as typed: no inline completion that would turn "1" into
    // "10", and Enter does not grow the list.
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setGeometry(place);
    return box;
}

} // namespace

TForm2::TForm2(IOptionsHost &host, bool screenMode, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , m_host(host)
{
    setWindowTitle(QStringLiteral("About Vantelo"));
    setFixedSize(255, 164);
    setBackgroundRole(QPalette::Button);
    setFont(designFont(DIALOG_FAMILIES, 11));
    createControls();
    FormCreate(screenMode);
}

void TForm2::createControls()
{
    RxLabel1 = new ShadowLabel(QStringLiteral("Vantelo"), this);
    RxLabel1->setFont(designFont(ARIAL_FAMILIES, 43, true));
    // 43-pixel letters need more than the designed 41 rows with their descent and shadow:
    // the label grows downwards, over the empty top of the version line.
    RxLabel1->setDesignGeometry({8, 8, 241, 41});

    Label4 = makeLabel(QStringLiteral("Version " VANTELO_VERSION), {16, 56, 66, 16}, this);
    Label4->setFont(designFont(DIALOG_FAMILIES, 13));
    Label3 = makeLabel(QStringLiteral("\u00A9 2026 the Vantelo developers"), {16, 80, 171, 13}, this);

    Label1 = makeLabel(QStringLiteral("Refresh Delay:"), {8, 124, 70, 13}, this);
    ComboBox1 = makeComboBox({QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("10"),
                              QStringLiteral("15")},
                             {88, 120, 41, 21}, this);
    Label2 = makeLabel(QStringLiteral("IP Port:"), {144, 124, 35, 13}, this);
    ComboBox2 = makeComboBox({QStringLiteral("80"), QStringLiteral("8080"), QStringLiteral("5734"),
                              QStringLiteral("7721"), QStringLiteral("32400")},
                             {185, 120, 60, 21}, this);

    CheckBox1 = new QCheckBox(QStringLiteral("Screen Capture Mode"), this);
    // Right-to-left puts the caption on the left of the box.
    CheckBox1->setLayoutDirection(Qt::RightToLeft);
    CheckBox1->setGeometry(8, 144, 129, 17);

    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, CheckBox1);
}

void TForm2::FormCreate(bool screenMode)
{
    if (screenMode)
        CheckBox1->setChecked(true);
}

bool TForm2::ShowModal()
{
    centreOnParent();
    m_applied = false;
    exec();
    return m_applied;
}

void TForm2::centreOnParent()
{
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen *screen = owner ? owner->screen() : this->screen();
    if (!owner && !screen)
        return;
    const QRect area = owner ? owner->frameGeometry() : screen->availableGeometry();
    QRect frame = frameGeometry();
    // Before the first showing the frame is not known yet; the main window's frame, drawn
    // by the same window manager, is the best guess.
    if (owner && frame.size() == size())
        frame.setSize(size() + owner->frameGeometry().size() - owner->geometry().size());
    frame.moveCenter(area.center());
    if (screen) {
        // Keep the title bar on the screen when the main window hangs over its edge.
        const QRect desk = screen->availableGeometry();
        frame.moveLeft(qMax(desk.left(), qMin(frame.left(), desk.right() + 1 - frame.width())));
        frame.moveTop(qMax(desk.top(), qMin(frame.top(), desk.bottom() + 1 - frame.height())));
    }
    move(frame.topLeft());
}

void TForm2::reject()
{
    // The error box of a failed close runs its own event loop; a second close arriving
    // there must not start the steps again halfway through the first.
    if (m_closing)
        return;
    m_closing = true;
    const bool closed = guarded([this] { FormClose(); });
    m_closing = false;
    if (closed) {
        m_applied = true;
        QDialog::reject();
    }
}

void TForm2::FormClose()
{
    m_host.StopServing();
    {
        TIniFile ini(m_host.SettingsFile());
        ini.WriteString(settings::SECTION, settings::REFRESH, ComboBox1->currentText());
        ini.WriteString(settings::SECTION, settings::PORT, ComboBox2->currentText());
        ini.WriteBool(settings::SECTION, settings::SEND_SCREEN, CheckBox1->isChecked());
    }
    const bool screenMode = CheckBox1->isChecked();
    m_host.ApplyScreenMode(screenMode);
    m_host.SetServerPort(ComboBox2->currentText());
    if (screenMode)
        m_host.HideStepButtons();
    else
        m_host.StartServing();
}

} // namespace vantelo
