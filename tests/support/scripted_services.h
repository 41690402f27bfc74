#pragma once

#include "levels/rights.h"
#include "settings/settings.h"
#include "ui/platform.h"

#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

namespace gb::test {

// One message box that a window showed.
struct ShownMessage
{
    QString text;
    QString title;
    MessageIcon icon;
    MessageButtons buttons;
};

// Answers message boxes from a queue (Yes/No boxes need a queued answer; OK boxes take OK) and records them.
class ScriptedMessageBoxes : public MessageBoxes
{
public:
    MessageAnswer Show(QWidget* parent, const QString& text, const QString& title, MessageIcon icon,
                       MessageButtons buttons) override;
    void Answer(MessageAnswer answer) { answers.push_back(answer); }

    std::deque<MessageAnswer> answers;
    std::vector<ShownMessage> shown;
};

class ScriptedFolderPicker : public FolderPicker
{
public:
    std::optional<QString> Pick(QWidget* parent, const QString& startFolder, const QString& instruction) override;

    std::optional<QString> answer;
    QStringList startFolders;
    QStringList instructions;
};

class RecordingProgramEnder : public ProgramEnder
{
public:
    void EndProgram() override { ++ended; }
    int ended = 0;
};

class FixedPrinterCheck : public PrinterCheck
{
public:
    bool PrinterInstalled() override { return installed; }
    bool installed = true;
};

class ScriptedFileOpener : public FileOpener
{
public:
    std::optional<QString> Open(QWidget* parent, const QString& startFolder, const QString& title,
                                const QString& filter) override;

    std::optional<QString> answer;
    QStringList startFolders;
    QStringList titles;
};

// Answers previews from a queue (a preview without a queued answer is a test error) and records their texts.
class ScriptedPreviewDialog : public PreviewDialog
{
public:
    bool Confirm(QWidget* parent, const QString& title, const QString& text, const QString& confirmCaption) override;
    void Answer(bool confirm) { answers.push_back(confirm); }

    std::deque<bool> answers;
    QStringList titles;
    QStringList texts;
    QStringList confirmCaptions;
};

// All of them, with an application state whose program folder is `programFolder`.
struct ScriptedServices
{
    explicit ScriptedServices(const std::string& programFolder);

    ScriptedMessageBoxes messages;
    ScriptedFolderPicker folders;
    RecordingProgramEnder ender;
    FixedPrinterCheck printers;
    ScriptedFileOpener files;
    ScriptedPreviewDialog previews;
    Services services {messages, folders, ender, printers, files, previews, ReadLevelsWithRights};
    AppState state;
};

} // namespace gb::test
