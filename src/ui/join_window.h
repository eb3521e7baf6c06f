#pragma once

// How viewers join: the address they open, large and as a QR code a phone's camera reads,
// the local addresses to choose from, and a help line for when nobody arrives. The main
// window fills it with a value and hears the presenter's pick; the window itself knows
// nothing of networks.

#include <QDialog>
#include <QList>
#include <QString>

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

    // An empty area below the addresses, kept for the list of who is watching.
    QWidget *watchingArea() const { return m_watching; }

    QLabel *UrlLabel = nullptr;
    QrCodeView *QrCode = nullptr;
    QPushButton *CopyBtn = nullptr;
    QListWidget *AddressList = nullptr;
    QLabel *NoAddressLabel = nullptr;
    QLabel *HelpLabel = nullptr;

signals:
    // The presenter chose the address the QR code and the caption use.
    void addressPicked(const QString &address);

private:
    void copyUrl();
    void fillAddresses();

    JoinView m_view;
    QWidget *m_watching = nullptr;
};

} // namespace vantelo
