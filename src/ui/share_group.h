#pragma once

#include "ui/options_group.h"
#include "ui/share_choices.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;
class QListWidget;
class QSpinBox;
class QWidget;

namespace vantelo {

class TForm2;

// What screen capture shares, on a page of its own ("Capture"): the primary screen, the whole
// desktop, one monitor, each with its size and a small picture of what it shows, kept live
// while the page is in view, or one window for this run. Where the desktop asks by itself,
// the page says so instead. The stored choice goes to the settings only where it differs
// from the primary screen or is stored already. Below the list, how live the capture is.
class ShareGroup final : public QObject, public OptionsGroup {
    Q_OBJECT
public:
    ShareGroup(TForm2 &dialog, IShareChoices &choices);
    ~ShareGroup() override;
    Q_DISABLE_COPY_MOVE(ShareGroup)

    void show(const OptionsValues &values) override;
    void take(OptionsValues &values) const override;
    void store(TIniFile &ini, const OptionsValues &values) const override;

    QWidget *Page = nullptr;
    QListWidget *List = nullptr;
    QLabel *Note = nullptr;
    // Pictures a second as the screen changes; 0: every refresh only.
    QSpinBox *LiveRateBox = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lists the choices for the setting in force and picks the row of setting or window.
    void fill(const QString &setting, uint32_t window);
    void refresh();
    void showPictures();

    IShareChoices &m_choices;
    QList<ShareChoice> m_shown;
    QString m_setting;
    QTimer m_live;
};

} // namespace vantelo
