#pragma once

#include "ui/options_values.h"

namespace vantelo {

class TIniFile;

// One group of settings in the options dialog: it makes its own controls on the dialog, shows
// the values it owns, takes them back from its controls and stores them when the dialog
// closes. The dialog only puts the groups together.
class OptionsGroup {
public:
    virtual ~OptionsGroup() = default;

    virtual void show(const OptionsValues &values) = 0;
    virtual void take(OptionsValues &values) const = 0;
    virtual void store(TIniFile &ini, const OptionsValues &values) const = 0;
};

} // namespace vantelo
