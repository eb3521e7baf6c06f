#pragma once

// How viewers join: the address they open, large and as a QR code a phone's camera reads,
// the local addresses to choose from, and a help line for when nobody arrives. The main
// window fills it with a value and hears the presenter's pick; the window itself knows
// nothing of networks.

#include <QDialog>
#include <QList>
#include <QString>
#include <QtGlobal>

class QLabel;
class QListWidget;
class QPushButton;

namespace vantelo {

class QrCodeView;

struct JoinChoice {
    QString address;
    QString label;  // where the address belongs: "wlan0", "tun0 (VPN)"

    friend bool operator==(const JoinChoice &, const JoinChoice &) = default;
};

// One viewer (one address) as the presenter sees it.
struct Watcher {
    QString address;
    QString page;              // the page last asked for; empty: none yet
    bool admitted = true;      // false: stopped at the viewer code's form
    bool hasPicture = false;
    bool current = false;      // holds the picture published last
    qint64 pictureAgeSec = 0;  // how old the picture it holds is

    friend bool operator==(const Watcher &, const Watcher &) = default;
};

struct JoinView {
    QString url;                // what viewers open and the QR code carries
    QList<JoinChoice> choices;  // the likely one first
    QString chosen;             // the address in use, one of the choices when there are any
    QString helpLine;
};

class JoinWindow final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JoinWindow)
public:
    explicit JoinWindow(QWidget *parent = nullptr);

    void showView(const JoinView &view);
    const JoinView &view() const { return m_view; }

    // Who is watching now: the admitted viewers first, then those stopped at the form.
    void showWatching(const QList<Watcher> &watchers);
    const QList<Watcher> &watching() const { return m_watchers; }
    // The area below the addresses that shows them.
    QWidget *watchingArea() const { return m_watching; }

    QLabel *UrlLabel = nullptr;
    QrCodeView *QrCode = nullptr;
    QPushButton *CopyBtn = nullptr;
    QListWidget *AddressList = nullptr;
    QLabel *NoAddressLabel = nullptr;
    QLabel *HelpLabel = nullptr;
    QLabel *WatchingLabel = nullptr;     // "12 viewers, 11 have the current picture"
    QLabel *AtFormLabel = nullptr;       // "2 viewers stopped at the code form"
    QListWidget *WatchingList = nullptr;

signals:
    // The presenter chose the address the QR code and the caption use.
    void addressPicked(const QString &address);

private:
    void copyUrl();
    void fillAddresses();
    void fillWatching();

    JoinView m_view;
    QList<Watcher> m_watchers;
    QWidget *m_watching = nullptr;
};

} // namespace vantelo
