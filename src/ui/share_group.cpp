#include "ui/share_group.h"

#include "toolkit/ini_file.h"
#include "ui/options_dialog.h"
#include "ui/settings_keys.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vantelo {

namespace {

constexpr QSize PICTURE_SIZE(96, 54);
// Often enough to recognise what a monitor or window shows, rarely enough to cost nothing
// worth noting while the dialog is open (no capture runs then).
constexpr int LIVE_INTERVAL_MS = 1000;

// The row of the list that stands for what is shared: the window when one is picked and
// still listed, else the stored setting.
int rowOf(const QList<ShareChoice> &choices, const QString &setting, uint32_t window)
{
    if (window != 0) {
        for (qsizetype i = 0; i < choices.size(); ++i) {
            if (choices[i].window == window)
                return int(i);
        }
    }
    for (qsizetype i = 0; i < choices.size(); ++i) {
        if (choices[i].window == 0 && choices[i].setting == setting)
            return int(i);
    }
    return -1;
}

} // namespace

ShareGroup::ShareGroup(TForm2 &dialog, IShareChoices &choices)
    : m_choices(choices)
{
    Page = new QWidget;
    auto *layout = new QVBoxLayout(Page);
    layout->addWidget(new QLabel(QStringLiteral("What your viewers see in screen capture mode:"), Page));
    List = new QListWidget(Page);
    List->setIconSize(PICTURE_SIZE);
    List->setMinimumSize(400, 5 * (PICTURE_SIZE.height() + 6));
    List->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    List->setTextElideMode(Qt::ElideMiddle);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->installEventFilter(this);
    layout->addWidget(List);
    Note = new QLabel(Page);
    Note->setWordWrap(true);
    Note->hide();
    layout->addWidget(Note);

    auto *live = new QHBoxLayout;
    auto *liveLabel = new QLabel(QStringLiteral("&Live: capture as the screen changes, up to"), Page);
    LiveRateBox = new QSpinBox(Page);
    LiveRateBox->setRange(0, MAX_LIVE_RATE);
    LiveRateBox->setSuffix(QStringLiteral(" a second"));
    LiveRateBox->setSpecialValueText(QStringLiteral("off"));
    LiveRateBox->setToolTip(QStringLiteral("Off: the screen is captured at each refresh only. On: whenever it "
                                           "changes, at most this often, and still at each refresh."));
    liveLabel->setBuddy(LiveRateBox);
    live->addWidget(liveLabel);
    live->addWidget(LiveRateBox);
    live->addStretch();
    layout->addLayout(live);

    m_live.setInterval(LIVE_INTERVAL_MS);
    connect(&m_live, &QTimer::timeout, this, &ShareGroup::refresh);
    dialog.addPage(Page, QStringLiteral("&Capture"));
}

ShareGroup::~ShareGroup() = default;

void ShareGroup::show(const OptionsValues &values)
{
    LiveRateBox->setValue(values.liveRate);
    m_setting = values.share;
    const QString asks = m_choices.desktopAsks();
    List->setHidden(!asks.isEmpty());
    Note->setText(asks);
    Note->setHidden(asks.isEmpty());
    if (asks.isEmpty())
        fill(values.share, values.shareWindow);
}

void ShareGroup::take(OptionsValues &values) const
{
    values.liveRate = LiveRateBox->value();
    values.share = m_setting;
    values.shareWindow = 0;
    values.shareWindowTitle.clear();
    const int row = List->isHidden() ? -1 : List->currentRow();
    if (row < 0 || row >= m_shown.size())
        return;
    const ShareChoice &choice = m_shown[row];
    if (choice.window != 0) {
        values.shareWindow = choice.window;
        values.shareWindowTitle = choice.windowTitle;
    } else {
        values.share = choice.setting;
    }
}

void ShareGroup::store(TIniFile &ini, const OptionsValues &values) const
{
    // A settings file that never named a share stays as it was.
    if (!values.share.isEmpty() || ini.ValueExists(settings::SECTION, settings::SHARE))
        ini.WriteString(settings::SECTION, settings::SHARE, values.share);
    if (values.liveRate != 0 || ini.ValueExists(settings::SECTION, settings::LIVE_RATE))
        ini.WriteInteger(settings::SECTION, settings::LIVE_RATE, values.liveRate);
}

bool ShareGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == List && event->type() == QEvent::Show) {
        // The page opens on the list, so that a choice can be typed.
        List->setFocus();
        showPictures();
        m_live.start();
    } else if (watched == List && event->type() == QEvent::Hide) {
        m_live.stop();
    }
    return false;
}

void ShareGroup::fill(const QString &setting, uint32_t window)
{
    m_shown = m_choices.choices(m_setting);
    List->clear();
    for (const ShareChoice &choice : m_shown) {
        auto *item = new QListWidgetItem(choice.label, List);
        if (!choice.available)
            item->setForeground(List->palette().brush(QPalette::Disabled, QPalette::Text));
    }
    List->setCurrentRow(rowOf(m_shown, setting, window));
    if (List->isVisible())
        showPictures();
}

void ShareGroup::refresh()
{
    // Windows open and close while the page is in view; the row picked stays picked.
    if (m_choices.choices(m_setting) != m_shown) {
        OptionsValues picked;
        take(picked);
        fill(picked.share, picked.shareWindow);
        return;
    }
    showPictures();
}

void ShareGroup::showPictures()
{
    for (int row = 0; row < List->count() && row < m_shown.size(); ++row) {
        // Every picture in a frame of the same size, so that the lines stay aligned whatever
        // the shape of a monitor or window.
        QPixmap framed(PICTURE_SIZE);
        framed.fill(Qt::transparent);
        const QImage picture = m_choices.thumbnail(m_shown[row], PICTURE_SIZE);
        if (!picture.isNull()) {
            QPainter painter(&framed);
            const QRect place(QPoint(), picture.size().scaled(PICTURE_SIZE, Qt::KeepAspectRatio));
            painter.drawImage(QRect(place.translated(framed.rect().center() - place.center())), picture);
        }
        List->item(row)->setIcon(QIcon(framed));
    }
}

} // namespace vantelo
