/*
 * Qt implementations of the platform interfaces, plus the builders they use. Each Show, Pick, Open
 * or Confirm builds a modal dialog on the stack, runs exec and maps the result to the interface's
 * answer. The Compose functions do all the setup apart from exec, and ShowError reports through
 * whichever MessageBoxes it is handed.
 */
#include "platform.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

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
        // Enter answers Yes and Escape answers No.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else if (buttons == MessageButtons::YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // The title bar holds the title (in a font that may be wider), an icon and the close button.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    // Estimates the width the title bar needs: the bold title plus a fifth, plus 120 pixels for
    // the icon and close button. A title 200 pixels wide gives 200 * 6 / 5 + 120 = 360.
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title) * 6 / 5 + 120;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // A zero-height spacer in a new row across every column forces at least that width without
        // adding height; if the layout is not a grid, nothing is added.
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
        // Any result other than Yes counts as No.
        return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    if (buttons == MessageButtons::YesNoCancel) {
        if (answer == QMessageBox::Yes) {
            return MessageAnswer::Yes;
        }
        // Cancel, Escape and any other result become Cancel.
        return answer == QMessageBox::No ? MessageAnswer::No : MessageAnswer::Cancel;
    }
    // An Ok box always answers Ok, however it was closed.
    return MessageAnswer::Ok;
}

std::optional<QString> QtFolderPicker::Pick(QWidget* parent, const QString& startFolder, const QString& instruction)
{
    // Qt's own dialog (not the desktop's): the same on every desktop, with a button to make a new folder.
    QFileDialog dialog(parent, instruction, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    // setOptions replaces every option, so only these two are in force.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, instruction);
    dialog.setLabelText(QFileDialog::Reject, "&Afbreken");
    // Looks up Qt's own button by its object name; when it is not found, the tooltip stays as it
    // was.
    if (auto* newFolder = dialog.findChild<QToolButton*>("newFolderButton")) {
        newFolder->setToolTip("&Nieuw");
    }
    // A cancelled dialog or an empty selection gives nothing; otherwise the first selected path is
    // returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

void UseDutchFileDialog(QFileDialog& dialog, const QString& accept, const QString& reject)
{
    // Label texts apply only to Qt's own dialog, not a native one, so that must be forced first.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, "Zoeken in:");
    dialog.setLabelText(QFileDialog::FileName, "Bestandsnaam:");
    dialog.setLabelText(QFileDialog::FileType, "Bestandstype:");
    dialog.setLabelText(QFileDialog::Accept, accept);
    dialog.setLabelText(QFileDialog::Reject, reject);
}

std::optional<QString> QtFileOpener::Open(QWidget* parent, const QString& startFolder, const QString& title,
                                          const QString& filter)
{
    QFileDialog dialog(parent, title, startFolder, filter);
    // Only one existing file can be chosen.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    UseDutchFileDialog(dialog, "&Openen", "&Afbreken");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

void ComposePreviewDialog(QDialog& dialog, const QString& title, const QString& text, const QString& confirmCaption)
{
    dialog.setWindowTitle(title);
    auto* view = new QPlainTextEdit(text, &dialog);
    view->setObjectName("preview");
    view->setReadOnly(true);
    // Lines are kept whole and scroll sideways instead of wrapping.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(confirmCaption, QDialogButtonBox::AcceptRole)->setObjectName("confirm");
    QPushButton* cancel = buttons->addButton("Annuleren", QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancel");
    // Making Cancel the default means Enter cancels.
    cancel->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    // Stretch 1 gives the text all the extra height when the dialog grows.
    layout->addWidget(view, 1);
    layout->addWidget(buttons);
    dialog.resize(640, 480);
}

bool QtPreviewDialog::Confirm(QWidget* parent, const QString& title, const QString& text, const QString& confirmCaption)
{
    QDialog dialog(parent);
    ComposePreviewDialog(dialog, title, text, confirmCaption);
    return dialog.exec() == QDialog::Accepted;
}

void QtProgramEnder::EndProgram()
{
    // Asks the event loop to return with code 0; no close events are sent to the windows.
    QCoreApplication::exit(0);
}

bool QtPrinterCheck::PrinterInstalled()
{
    // A printer counts as installed when at least one printer name is known.
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

void ShowError(MessageBoxes& messages, QWidget* parent, const std::exception& error, const QString& title)
{
    // The exception's text is converted from UTF-8 and always shown with a single OK button.
    messages.Show(parent, QString::fromStdString(error.what()), title, MessageIcon::Critical, MessageButtons::Ok);
}

} // namespace gb
