#pragma once

// Bringing a window to the front for another start of the program, and ending the launch
// feedback (the busy cursor, the spinning entry) that the desktop shows for that start.
// The desktop decides whether a window may take the focus: it lets one through for the
// launcher's own proof of a user's action, which the other start hands over.

#include <QByteArray>

class QWidget;

namespace vantelo {

struct LaunchTokens {
    QByteArray startupId;        // X11: DESKTOP_STARTUP_ID, freedesktop startup notification
    QByteArray activationToken;  // Wayland: XDG_ACTIVATION_TOKEN, xdg-activation
};

// The tokens the desktop gave this process.
LaunchTokens launchTokensOfThisProcess();

// Whether a token is one to pass on: printable ASCII without spaces, and not too long.
bool isAcceptableLaunchToken(const QByteArray &token);

// Ends the desktop's launch feedback for the start that tokens came with (X11; on Wayland
// using the token ends it).
void endLaunchFeedback(const LaunchTokens &tokens);

// Restores window from the task bar, raises it and asks for the focus with the tokens of the
// start that asked.
void bringToFront(QWidget *window, const LaunchTokens &tokens);

} // namespace vantelo
