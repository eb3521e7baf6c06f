/*
 * Builds the dialog once and then refreshes it from two values its owner passes in: showView() for
 * the address, the QR code and the choices, showWatching() for the viewers. Both keep a copy and
 * compare the next value with it, so a list is rebuilt only when its content changed. A pick in
 * the address list goes out as addressPicked, and the owner answers through showView(). Code that
 * fills the address list or selects in it blocks the list's signals, so that only the presenter's
 * picks go out.
 */
#include "ui/join_window.h"

#include "ui/qr_code.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vantelo {

namespace {

constexpr int COPIED_SHOWN_MS = 2000;
// The address is read aloud and typed off a projector: twice the desktop's size.
constexpr qreal URL_SCALE = 2.0;
// Rows shown without scrolling; a machine with many container bridges scrolls.
constexpr int ADDRESS_ROWS = 5;
// Rows of viewers shown without scrolling; a full room scrolls.
constexpr int WATCHER_ROWS = 6;

// Shared by the constructor and copyUrl(), so the button returns to the caption it began with.
const QString COPY_TEXT = QStringLiteral("Copy address");

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Only a count of exactly 1 takes the first form: "1 viewer", but "0 viewers" and "2 viewers".
QString plural(qsizetype count, const char *one, const char *many)
{
    return QString::number(count) + u' ' + QLatin1String(count == 1 ? one : many);
}

// "12 viewers, 11 have the current picture"
QString watchingText(qsizetype admitted, qsizetype current)
{
    // Viewers at the code form do not count here: with two of them and nobody admitted, the text
    // still says that nobody is watching.
    if (admitted == 0)
        return QStringLiteral("Nobody is watching yet.");
    return plural(admitted, "viewer", "viewers") + QStringLiteral(", ") + plural(current, "has", "have")
        + QStringLiteral(" the current picture");
}

// Builds the row from left to right and stops at the first thing the viewer lacks: one at the code
// form gets no page or picture, one without a picture gets no age.
QString watcherRow(const Watcher &watcher)
{
    QString row = watcher.address + QStringLiteral("   ");
    if (!watcher.admitted)
        return row + QStringLiteral("at the code form");
    row += watcher.page.isEmpty() ? QStringLiteral("no page yet") : watcher.page;
    row += QStringLiteral("   ");
    if (!watcher.hasPicture)
        return row + QStringLiteral("no picture yet");
    return row + (watcher.current ? QStringLiteral("current picture, ") : QStringLiteral("older picture, "))
        + QString::number(watcher.pictureAgeSec) + QStringLiteral(" s old");
}

// Fixes the height to the rows there are, up to most, plus the frame above and below: 8 rows of 18
// pixels with a limit of 5 and a frame of 1 give 5 * 18 + 2 = 92. The list must be filled first,
// as the row height is read from its first item. With no rows the height stays as it was.
void fitRows(QListWidget *list, int rows, int most)
{
    if (rows > 0)
        list->setFixedHeight(std::min(rows, most) * list->sizeHintForRow(0) + 2 * list->frameWidth());
}

} // namespace

JoinWindow::JoinWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("How viewers join"));
    setModal(false);
    auto *layout = new QVBoxLayout(this);

    layout->addWidget(wrappedLabel(QStringLiteral("Viewers open this address, or scan the code with a phone's "
                                                  "camera:"),
                                   this));
    UrlLabel = new QLabel(this);
    QFont large = UrlLabel->font();
    large.setBold(true);
    // A font set in pixels reports a point size of -1, so its pixel size is scaled instead.
    if (large.pointSizeF() > 0)
        large.setPointSizeF(large.pointSizeF() * URL_SCALE);
    else
        large.setPixelSize(int(large.pixelSize() * URL_SCALE));
    UrlLabel->setFont(large);
    UrlLabel->setAlignment(Qt::AlignCenter);
    UrlLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(UrlLabel);

    QrCode = new QrCodeView(this);
    layout->addWidget(QrCode, 1, Qt::AlignHCenter);

    CopyBtn = new QPushButton(COPY_TEXT, this);
    // Buttons in a dialog are auto-default, so Enter could otherwise press this one.
    CopyBtn->setAutoDefault(false);
    connect(CopyBtn, &QPushButton::clicked, this, &JoinWindow::copyUrl);
    layout->addWidget(CopyBtn, 0, Qt::AlignHCenter);

    layout->addWidget(new QLabel(QStringLiteral("This computer's addresses (the code and the caption use the one "
                                                "chosen):"),
                                 this));
    AddressList = new QListWidget(this);
    AddressList->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(AddressList, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means that no row is current; the upper bound keeps the index inside the choices.
        if (row < 0 || row >= m_view.choices.size())
            return;
        // A copy: the owner answers with a new view, which replaces the one it came from.
        const QString address = m_view.choices[row].address;
        emit addressPicked(address);
    });
    layout->addWidget(AddressList);
    NoAddressLabel = wrappedLabel(QStringLiteral("This computer has no network address viewers could use: connect "
                                                 "it to the room's network."),
                                  this);
    layout->addWidget(NoAddressLabel);

    // Out of sight until the owner first says who is watching.
    m_watching = new QWidget(this);
    auto *watching = new QVBoxLayout(m_watching);
    watching->setContentsMargins(0, 0, 0, 0);
    WatchingLabel = new QLabel(m_watching);
    watching->addWidget(WatchingLabel);
    AtFormLabel = new QLabel(m_watching);
    watching->addWidget(AtFormLabel);
    WatchingList = new QListWidget(m_watching);
    WatchingList->setSelectionMode(QAbstractItemView::NoSelection);
    WatchingList->setFocusPolicy(Qt::NoFocus);
    watching->addWidget(WatchingList);
    m_watching->hide();
    layout->addWidget(m_watching);
    // Gives the labels their text for an empty room. A first showWatching() with an empty list
    // equals m_watchers and returns before it would fill them.
    fillWatching();

    HelpLabel = wrappedLabel(QString(), this);
    HelpLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(HelpLabel);
    fillAddresses();
}

void JoinWindow::showView(const JoinView &view)
{
    // Compared before m_view is replaced, since fillAddresses() reads the new choices from m_view.
    const bool sameChoices = view.choices == m_view.choices && AddressList->count() == view.choices.size();
    m_view = view;
    UrlLabel->setText(view.url);
    QrCode->setText(view.url);
    HelpLabel->setText(view.helpLine);
    // A pick arrives from inside the list's own signal: the list is rebuilt only when the
    // addresses changed, never under the presenter's click.
    if (!sameChoices)
        fillAddresses();
    // Without this, selecting the owner's choice would be emitted as another pick and go back to
    // the owner.
    const QSignalBlocker quiet(AddressList);
    const auto chosen = std::find_if(view.choices.begin(), view.choices.end(),
                                     [&view](const JoinChoice &choice) { return choice.address == view.chosen; });
    // A chosen address that is not among the choices leaves no row selected.
    AddressList->setCurrentRow(chosen == view.choices.end() ? -1 : int(chosen - view.choices.begin()));
}

void JoinWindow::fillAddresses()
{
    // Filling the list is no pick of the presenter's.
    const QSignalBlocker quiet(AddressList);
    AddressList->clear();
    for (const JoinChoice &choice : m_view.choices)
        AddressList->addItem(choice.address + QStringLiteral("   ") + choice.label);
    const bool any = !m_view.choices.isEmpty();
    // Either the list or the label that explains its absence is visible, not both.
    AddressList->setVisible(any);
    NoAddressLabel->setVisible(!any);
    fitRows(AddressList, int(m_view.choices.size()), ADDRESS_ROWS);
}

void JoinWindow::showWatching(const QList<Watcher> &watchers)
{
    // Comes before the comparison, so that the first call reveals the area even when nobody is
    // there.
    m_watching->show();
    // The comparison includes pictureAgeSec, so a changed age alone is enough to rebuild the rows.
    if (watchers == m_watchers)
        return;
    m_watchers = watchers;
    fillWatching();
}

void JoinWindow::fillWatching()
{
    // Of five watchers, four admitted and three of those current, the labels say "4 viewers, 3
    // have the current picture" and "1 viewer stopped at the code form".
    const auto admitted = std::count_if(m_watchers.begin(), m_watchers.end(), [](const Watcher &w) { return w.admitted; });
    const auto current = std::count_if(m_watchers.begin(), m_watchers.end(),
                                       [](const Watcher &w) { return w.admitted && w.current; });
    const qsizetype atForm = m_watchers.size() - admitted;
    WatchingLabel->setText(watchingText(admitted, current));
    AtFormLabel->setText(plural(atForm, "viewer", "viewers") + QStringLiteral(" stopped at the code form"));
    AtFormLabel->setVisible(atForm > 0);
    // Rebuilt whole: a second's refresh of a room's worth of rows is nothing, and the list
    // takes no clicks that a rebuild could disturb.
    WatchingList->clear();
    for (const Watcher &watcher : std::as_const(m_watchers))
        WatchingList->addItem(watcherRow(watcher));
    WatchingList->setVisible(!m_watchers.isEmpty());
    fitRows(WatchingList, int(m_watchers.size()), WATCHER_ROWS);
}

void JoinWindow::copyUrl()
{
    QApplication::clipboard()->setText(m_view.url);
    CopyBtn->setText(QStringLiteral("Copied"));
    // With the window as its context, the timer's call is dropped if the window is destroyed
    // first.
    QTimer::singleShot(COPIED_SHOWN_MS, this, [this] { CopyBtn->setText(COPY_TEXT); });
}

} // namespace vantelo
