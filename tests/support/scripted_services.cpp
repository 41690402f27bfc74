/*
 * Test doubles for the program's dialogs, each recording what it was asked. The message boxes and
 * previews answer from queues a test fills beforehand. The folder picker and file opener return
 * one fixed answer on every call. Running out of queued answers throws std::logic_error naming the
 * question.
 */
#include "scripted_services.h"

#include <stdexcept>

namespace gb::test {

MessageAnswer ScriptedMessageBoxes::Show(QWidget*, const QString& text, const QString& title, MessageIcon icon,
                                         MessageButtons buttons)
{
    // Recorded before answering, so an unexpected question still appears in shown.
    shown.push_back({text, title, icon, buttons});
    // Boxes with only OK need no script and leave the queue untouched; every other button set
    // takes the front answer.
    if (buttons == MessageButtons::Ok) {
        return MessageAnswer::Ok;
    }
    if (answers.empty()) {
        throw std::logic_error("unexpected question: " + text.toStdString());
    }
    const MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedFolderPicker::Pick(QWidget*, const QString& startFolder, const QString& instruction)
{
    startFolders << startFolder;
    instructions << instruction;
    return answer;
}

std::optional<QString> ScriptedFileOpener::Open(QWidget*, const QString& startFolder, const QString& title,
                                                const QString&)
{
    startFolders << startFolder;
    titles << title;
    return answer;
}

bool ScriptedPreviewDialog::Confirm(QWidget*, const QString& title, const QString& text, const QString& confirmCaption)
{
    titles << title;
    texts << text;
    confirmCaptions << confirmCaption;
    if (answers.empty()) {
        throw std::logic_error("unexpected preview: " + title.toStdString());
    }
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

ScriptedServices::ScriptedServices(const std::string& programFolder)
{
    PlaceFilesBesideProgram(state, programFolder);
}

} // namespace gb::test
