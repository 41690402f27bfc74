#pragma once

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>

class QDialog;
class QFileDialog;
class QMessageBox;
class QWidget;

namespace gb {

enum class MessageIcon
{
    Information,
    Exclamation,
    Question,
    Critical
};

enum class MessageButtons
{
    Ok,
    YesNo,
    YesNoCancel // Cancel is the default and the answer of Escape: the choice that changes nothing
};

enum class MessageAnswer
{
    Ok,
    Yes,
    No,
    Cancel
};

// Modal message boxes. Tests replace it with one that answers from a script and records what was asked.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    virtual MessageAnswer Show(QWidget* parent, const QString& text, const QString& title, MessageIcon icon,
                               MessageButtons buttons)
        = 0;
};

// The folder picker: returns the chosen folder, or nothing when the operator cancelled.
class FolderPicker
{
public:
    virtual ~FolderPicker() = default;
    virtual std::optional<QString> Pick(QWidget* parent, const QString& startFolder, const QString& instruction) = 0;
};

// The picker of a file to read: returns the chosen file, or nothing when the operator cancelled. `filter` is in
// QFileDialog's form ("Gebruikers (*.exp);;Alle bestanden (*)").
class FileOpener
{
public:
    virtual ~FileOpener() = default;
    virtual std::optional<QString> Open(QWidget* parent, const QString& startFolder, const QString& title,
                                        const QString& filter)
        = 0;
};

// Shows a text (what a command is about to do) and asks whether to go on: true when the operator confirms with
// the button `confirmCaption`, false when the operator cancels.
class PreviewDialog
{
public:
    virtual ~PreviewDialog() = default;
    virtual bool Confirm(QWidget* parent, const QString& title, const QString& text, const QString& confirmCaption) = 0;
};

// Ends the program at once, without any window's closing handler.
class ProgramEnder
{
public:
    virtual ~ProgramEnder() = default;
    virtual void EndProgram() = 0;
};

// Tells whether a printer is installed.
class PrinterCheck
{
public:
    virtual ~PrinterCheck() = default;
    virtual bool PrinterInstalled() = 0;
};

// The platform pieces a window may need, handed to every window.
struct Services
{
    MessageBoxes& messages;
    FolderPicker& folders;
    ProgramEnder& ender;
    PrinterCheck& printers;
    FileOpener& files;
    PreviewDialog& previews;
    // Which of the levels DJ-1, DJ-2, DJ-3 and BOSS give at least one right, read from the rights file of a database
    // folder (nothing when it cannot be read), for the list's warnings. The shell hands the levels' reader in, so
    // that the list needs nothing of the levels but this answer.
    std::function<std::optional<std::array<bool, 4>>(const std::string& databasePath)> levelsWithRights = {};
};

// The real ones.
class QtMessageBoxes : public MessageBoxes
{
public:
    MessageAnswer Show(QWidget* parent, const QString& text, const QString& title, MessageIcon icon,
                       MessageButtons buttons) override;
};

class QtFolderPicker : public FolderPicker
{
public:
    std::optional<QString> Pick(QWidget* parent, const QString& startFolder, const QString& instruction) override;
};

class QtFileOpener : public FileOpener
{
public:
    std::optional<QString> Open(QWidget* parent, const QString& startFolder, const QString& title,
                                const QString& filter) override;
};

class QtPreviewDialog : public PreviewDialog
{
public:
    bool Confirm(QWidget* parent, const QString& title, const QString& text, const QString& confirmCaption) override;
};

class QtProgramEnder : public ProgramEnder
{
public:
    void EndProgram() override;
};

class QtPrinterCheck : public PrinterCheck
{
public:
    bool PrinterInstalled() override;
};

// Sets up `box` with the text, title, icon and buttons, wide enough that a window manager shows the whole title.
void ComposeMessageBox(QMessageBox& box, const QString& text, const QString& title, MessageIcon icon,
                       MessageButtons buttons);

// Sets up `dialog` to show `text` read-only, with the buttons `confirmCaption` (accepts) and "Annuleren" (rejects,
// the default, so that Enter does not confirm by accident).
// Qt's own file dialog (the same on every desktop) in Dutch, with `accept` and `reject` as its buttons.
void UseDutchFileDialog(QFileDialog& dialog, const QString& accept, const QString& reject);

void ComposePreviewDialog(QDialog& dialog, const QString& title, const QString& text, const QString& confirmCaption);

// Shows a failure as a message box with the exception's Dutch text, for handlers that must not let one escape.
void ShowError(MessageBoxes& messages, QWidget* parent, const std::exception& error, const QString& title);

} // namespace gb
