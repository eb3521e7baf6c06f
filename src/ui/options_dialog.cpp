/*
 * Runs the options dialog, whose settings are split among groups that show, take and store parts
 * of one OptionsValues. Closing is what applies them: ShowModal() runs the dialog, a close reaches
 * reject(), and FormClose() stops serving, collects the values, stores them and hands them to the
 * host. ShowModal() returns true only when those steps succeeded. Further pages sit below the
 * designed area and enlarge the window while they are open.
 */
#include "ui/options_dialog.h"

#include "os/guard.h"
#include "toolkit/design_font.h"
#include "toolkit/ini_file.h"
#include "toolkit/label.h"
#include "ui/capture_group.h"
#include "ui/options_host.h"
#include "ui/program_version.h"
#include "ui/shadow_label.h"
#include "ui/timing_port_group.h"
#include "ui/viewers_group.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace vantelo {

namespace {

// The designed size of the dialog; the pages of further settings go below it.
constexpr QSize DESIGNED_SIZE(255, 164);
constexpr int PAGES_MARGIN = 8;

TLabel *makeLabel(const QString &text, const QRect &place, QWidget *parent)
{
    auto *label = new TLabel(text, parent);
    label->setDesignGeometry(place);
    return label;
}

} // namespace

TForm2::TForm2(IOptionsHost &host, bool screenMode, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , m_host(host)
{
    setWindowTitle(QStringLiteral("About Vantelo"));
    setFixedSize(DESIGNED_SIZE);
    setBackgroundRole(QPalette::Button);
    setFont(designFont(DIALOG_FAMILIES, 11));
    createControls();
    FormCreate(screenMode);
}

// Defined here because deleting the groups needs their complete types.
TForm2::~TForm2() = default;

// The groups fill in one value in turn; a field that none of them takes keeps what default
// construction gave it.
OptionsValues TForm2::values() const
{
    OptionsValues values;
    for (const OptionsGroup *group : m_groups)
        group->take(values);
    return values;
}

void TForm2::showValues(const OptionsValues &values)
{
    for (OptionsGroup *group : m_groups)
        group->show(values);
}

void TForm2::createControls()
{
    RxLabel1 = new ShadowLabel(QStringLiteral("Vantelo"), this);
    RxLabel1->setFont(designFont(ARIAL_FAMILIES, 43, true));
    // 43-pixel letters need more than the designed 41 rows with their descent and shadow:
    // the label grows downwards, over the empty top of the version line.
    RxLabel1->setDesignGeometry({8, 8, 241, 41});

    Label4 = makeLabel(QStringLiteral("Version ") + programVersion(), {16, 56, 66, 16}, this);
    Label4->setFont(designFont(DIALOG_FAMILIES, 13));
    Label3 = makeLabel(QStringLiteral("\u00A9 2026 the Vantelo developers"), {16, 80, 171, 13}, this);

    m_timingPort = std::make_unique<TimingPortGroup>(this);
    // These pointers are aliases of widgets the groups made, so they can be set only after the
    // group exists.
    Label1 = m_timingPort->Label1;
    ComboBox1 = m_timingPort->ComboBox1;
    Label2 = m_timingPort->Label2;
    ComboBox2 = m_timingPort->ComboBox2;
    m_capture = std::make_unique<CaptureGroup>(this);
    CheckBox1 = m_capture->CheckBox1;

    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, CheckBox1);

    MoreBtn = new QToolButton(this);
    MoreBtn->setText(QStringLiteral("More \u25BE"));
    MoreBtn->setToolTip(QStringLiteral("More settings"));
    MoreBtn->setGeometry(185, 143, 60, 19);
    // Stays hidden until addPage() brings a page to show.
    MoreBtn->hide();
    connect(MoreBtn, &QToolButton::clicked, this, [this] { showMorePages(!morePagesShown()); });
    m_pages = new QTabWidget(this);
    m_pages->hide();

    // addPage() uses MoreBtn and m_pages, so a group that adds a page has to be made after both.
    m_viewers = std::make_unique<ViewersGroup>(*this);
    ViewerCodeEdit = m_viewers->ViewerCodeEdit;
    NewCodeBtn = m_viewers->NewCodeBtn;
    ShowJoinBox = m_viewers->ShowJoinBox;
    // Borrowed pointers; the order here is the order in which groups are shown, read and stored.
    m_groups = {m_timingPort.get(), m_capture.get(), m_viewers.get()};
}

void TForm2::addPage(QWidget *page, const QString &title)
{
    m_pages->addTab(page, title);
    MoreBtn->show();
    // Pages already open are laid out again, so that the window fits the new one.
    if (morePagesShown())
        showMorePages(true);
}

bool TForm2::morePagesShown() const
{
    // isVisible() would be false for opened pages whenever the dialog itself is not on the screen.
    return !m_pages->isHidden();
}

void TForm2::showMorePages(bool shown)
{
    MoreBtn->setText(shown ? QStringLiteral("Less \u25B4") : QStringLiteral("More \u25BE"));
    if (!shown) {
        m_pages->hide();
        setFixedSize(DESIGNED_SIZE);
        return;
    }
    const QSize pages = m_pages->sizeHint();
    // Pages that ask for 300 x 200 give a window of 316 x 372; pages that ask for a width of 200
    // keep the window at 255 and are stretched to 239.
    const int width = std::max(DESIGNED_SIZE.width(), pages.width() + 2 * PAGES_MARGIN);
    m_pages->setGeometry(PAGES_MARGIN, DESIGNED_SIZE.height(), width - 2 * PAGES_MARGIN, pages.height());
    m_pages->show();
    setFixedSize(width, DESIGNED_SIZE.height() + pages.height() + PAGES_MARGIN);
}

void TForm2::FormCreate(bool screenMode)
{
    // False leaves the box as it was created.
    if (screenMode)
        CheckBox1->setChecked(true);
}

bool TForm2::ShowModal()
{
    centreOnParent();
    // Cleared for each showing; only a successful reject() sets it again.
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
        // On a screen spanning 0 to 1919, a frame 255 wide at 1800 moves back to 1920 - 255 =
        // 1665. The outer qMax lets the left edge win when the frame is wider than the screen.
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
    // Reset after a failure too, so that the user can try to close again.
    m_closing = false;
    if (closed) {
        m_applied = true;
        QDialog::reject();
    }
}

void TForm2::FormClose()
{
    // Serving stops before the port changes and starts again as the last step, except in screen
    // capture mode.
    m_host.StopServing();
    // Read once, so that the file and the host get the same values.
    const OptionsValues chosen = values();
    {
        TIniFile ini(m_host.SettingsFile());
        for (const OptionsGroup *group : m_groups)
            group->store(ini, chosen);
    }
    m_host.ApplyOptions(chosen);
    m_host.ApplyScreenMode(chosen.screenMode);
    m_host.SetServerPort(chosen.port);
    if (chosen.screenMode)
        m_host.HideStepButtons();
    else
        m_host.StartServing();
}

} // namespace vantelo
