#pragma once

#include "ui/options_values.h"

#include <QString>

namespace vantelo {

class IShareChoices;

// What the options dialog may do to the main window when it closes. The main window
// implements it and hands itself to the dialog, so the dialog needs nothing of the window's
// own code.
class IOptionsHost {
public:
    virtual ~IOptionsHost() = default;

    // Closes the listener and drops every viewer connection. May throw.
    virtual void StopServing() = 0;
    // Starts serving the program folder on the current port. May throw (port taken, a port
    // text that names no port).
    virtual void StartServing() = 0;
    // Full path of the settings file.
    virtual QString SettingsFile() const = 0;
    // Takes the values of a close, once they are stored and before the mode and the port
    // are applied, for the settings the steps below do not cover.
    virtual void ApplyOptions(const OptionsValues &) {}
    // Switches the window's controls between slide mode and screen capture mode.
    virtual void ApplyScreenMode(bool on) = 0;
    // The port text the server uses the next time it starts.
    virtual void SetServerPort(const QString &port) = 0;
    // Hides the buttons that step through a slide series.
    virtual void HideStepButtons() = 0;
    // What screen capture could share, for the dialog's capture page; none: no such page.
    virtual IShareChoices *shareChoices() { return nullptr; }
};

} // namespace vantelo
