/*
 * Builds two editable lists with their labels at fixed places on the dialog and moves their text,
 * unparsed, between the controls, an OptionsValues and the settings file. Storing reads the values
 * it is handed, not the controls, so take() has to fill them first.
 */
#include "ui/timing_port_group.h"

#include "toolkit/ini_file.h"
#include "toolkit/label.h"
#include "ui/settings_keys.h"

#include <QComboBox>

namespace vantelo {

namespace {

QComboBox *makeComboBox(const QStringList &items, const QRect &place, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    // Has to come before setCompleter: the completer belongs to the line edit made here, and
    // without one that call does nothing.
    box->setEditable(true);
    box->addItems(items);
    // The text is stored exactly as typed: no inline completion that would turn "1" into
    // "10", and Enter does not grow the list.
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setGeometry(place);
    return box;
}

TLabel *makeLabel(const QString &text, const QRect &place, QWidget *parent)
{
    auto *label = new TLabel(text, parent);
    label->setDesignGeometry(place);
    return label;
}

} // namespace

TimingPortGroup::TimingPortGroup(QWidget *dialog)
{
    Label1 = makeLabel(QStringLiteral("Refresh Delay:"), {8, 124, 70, 13}, dialog);
    ComboBox1 = makeComboBox({QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("10"),
                              QStringLiteral("15")},
                             {88, 120, 41, 21}, dialog);
    Label2 = makeLabel(QStringLiteral("IP Port:"), {144, 124, 35, 13}, dialog);
    ComboBox2 = makeComboBox({QStringLiteral("80"), QStringLiteral("8080"), QStringLiteral("5734"),
                              QStringLiteral("7721"), QStringLiteral("32400")},
                             {185, 120, 60, 21}, dialog);
}

void TimingPortGroup::show(const OptionsValues &values)
{
    ComboBox1->setEditText(values.refresh);
    ComboBox2->setEditText(values.port);
}

void TimingPortGroup::take(OptionsValues &values) const
{
    // In an editable box currentText is the text in the edit field, so a typed "7" comes back
    // although the list has no such item.
    values.refresh = ComboBox1->currentText();
    values.port = ComboBox2->currentText();
}

void TimingPortGroup::store(TIniFile &ini, const OptionsValues &values) const
{
    // Both keys are written at each store, even when the text is empty.
    ini.WriteString(settings::SECTION, settings::REFRESH, values.refresh);
    ini.WriteString(settings::SECTION, settings::PORT, values.port);
}

} // namespace vantelo
