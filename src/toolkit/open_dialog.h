#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace vantelo {

// What an open-file dialog is asked with.
struct OpenDialogRequest {
    QString title;
    QString initialDir;
    QString filter;     // "Name|pattern|Name|pattern"
    QString defaultExt; // "*.jpg" style, or "jpg"
};

// Asks the user for one existing file; nothing when the user cancels.
class IFileChooser {
public:
    virtual ~IFileChooser() = default;
    virtual std::optional<QString> choose(const OpenDialogRequest &request) = 0;
};

// The real chooser: a modal QFileDialog.
std::unique_ptr<IFileChooser> makeQtFileChooser();

// The open-file dialog component: keeps its properties between showings.
class TOpenDialog final {
public:
    explicit TOpenDialog(std::shared_ptr<IFileChooser> chooser) : m_chooser(std::move(chooser)) {}

    QString Title;
    QString InitialDir;
    QString Filter;
    QString DefaultExt;
    QString FileName;

    // Shows the dialog; true and FileName set when a file was chosen.
    bool Execute();

private:
    std::shared_ptr<IFileChooser> m_chooser;
};

} // namespace vantelo
