#pragma once

#include <QString>
#include <optional>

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
    YesNo
};

enum class MessageAnswer
{
    Ok,
    Yes,
    No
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

// Shows a failure as a message box with the exception's Dutch text, for handlers that must not let one escape.
void ShowError(MessageBoxes& messages, QWidget* parent, const std::exception& error, const QString& title);

} // namespace gb
