#include "platform.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QToolButton>

namespace gb {

void ComposeMessageBox(QMessageBox& box, const QString& text, const QString& title, MessageIcon icon,
                       MessageButtons buttons)
{
    box.setText(text);
    box.setWindowTitle(title);
    switch (icon) {
        case MessageIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MessageIcon::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MessageIcon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    if (buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // The title bar holds the title (in a font that may be wider), an icon and the close button.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title) * 6 / 5 + 120;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
}

MessageAnswer QtMessageBoxes::Show(QWidget* parent, const QString& text, const QString& title, MessageIcon icon,
                                   MessageButtons buttons)
{
    QMessageBox box(parent);
    ComposeMessageBox(box, text, title, icon, buttons);
    const int answer = box.exec();
    if (buttons == MessageButtons::YesNo) {
        return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    return MessageAnswer::Ok;
}

std::optional<QString> QtFolderPicker::Pick(QWidget* parent, const QString& startFolder, const QString& instruction)
{
    // Qt's own dialog (not the desktop's): the same on every desktop, with a button to make a new folder.
    QFileDialog dialog(parent, instruction, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, instruction);
    dialog.setLabelText(QFileDialog::Reject, "&Afbreken");
    if (auto* newFolder = dialog.findChild<QToolButton*>("newFolderButton")) {
        newFolder->setToolTip("&Nieuw");
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

void QtProgramEnder::EndProgram()
{
    QCoreApplication::exit(0);
}

bool QtPrinterCheck::PrinterInstalled()
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

void ShowError(MessageBoxes& messages, QWidget* parent, const std::exception& error, const QString& title)
{
    messages.Show(parent, QString::fromStdString(error.what()), title, MessageIcon::Critical, MessageButtons::Ok);
}

} // namespace gb
