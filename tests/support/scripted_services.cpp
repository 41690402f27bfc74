#include "scripted_services.h"

#include <stdexcept>

namespace gb::test {

MessageAnswer ScriptedMessageBoxes::Show(QWidget*, const QString& text, const QString& title, MessageIcon icon,
                                         MessageButtons buttons)
{
    shown.push_back({text, title, icon, buttons});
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

ScriptedServices::ScriptedServices(const std::string& programFolder)
{
    PlaceFilesBesideProgram(state, programFolder);
}

} // namespace gb::test
