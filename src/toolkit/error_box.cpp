#include "toolkit/error_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace vantelo {

namespace {

struct OpenBox {
    QString text;
    QPointer<QMessageBox> box;
    quint64 serial;
};

// Boxes in the order they opened; each is waited for by its own loop, inside the loops of
// those before it.
std::vector<OpenBox> &openBoxes()
{
    static std::vector<OpenBox> boxes;
    return boxes;
}

// The window a new box belongs to: the active one, unless that is another error box, which
// the presenter may close first and would take the new box with it.
QWidget *ownerWindow()
{
    QWidget *active = QApplication::activeWindow();
    for (const OpenBox &open : openBoxes()) {
        if (active && open.box == active)
            return active->parentWidget();
    }
    return active;
}

} // namespace

void showErrorBox(const QString &text)
{
    std::vector<OpenBox> &boxes = openBoxes();
    if (std::any_of(boxes.begin(), boxes.end(), [&](const OpenBox &open) { return open.text == text; }))
        return;

    // A box that blocked the windows would leave the presenter nothing to do but close it,
    // only for the next tick to open it again; so it blocks nothing, and the failing handler
    // waits for it instead. The window it belongs to may go while it is open (a dialog that
    // closes), and takes the box with it.
    static quint64 opened = 0;
    const quint64 serial = ++opened;
    auto *box = new QMessageBox(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                                ownerWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    const QPointer<QMessageBox> guard(box);
    boxes.push_back({text, guard, serial});

    QEventLoop loop;
    QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    box->raise();
    box->activateWindow();
    // A request to end the program ends this loop too, with the box still there.
    loop.exec(QEventLoop::DialogExec);

    boxes.erase(std::find_if(boxes.begin(), boxes.end(), [&](const OpenBox &open) { return open.serial == serial; }));
    delete guard.data();
}

bool closeLatestErrorBox()
{
    std::vector<OpenBox> &boxes = openBoxes();
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        // A closed box stays listed until its wait has returned.
        if (it->box && it->box->isVisible()) {
            it->box->close();
            return true;
        }
    }
    return false;
}

} // namespace vantelo
