/*
 * Qt Test suite for the composed message boxes and the import preview dialog. ComposeMessageBox
 * and ComposePreviewDialog fill a plain QMessageBox or QDialog. The cases check the box width
 * against the title, the Dutch button texts, and which button Enter and Escape take. They also
 * check that the preview closes with the expected result. QTest::qExec runs each _data slot before
 * its case to supply the rows.
 */
#include "shell/startup.h"
#include "ui/platform.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace gb;

class MessageBoxTest : public QObject
{
    Q_OBJECT

private slots:
    // A window manager shows the title in the box's title bar, beside its buttons: a box narrower than its title
    // shows it cut.
    void theBoxIsWideEnoughForItsTitle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("short text") << "Kies een toegangsniveau"
                                    << "Ontbrekende gegevens";
        QTest::newRow("one word") << "OK"
                                  << "Gebruiker verwijderen";
    }

    void theBoxIsWideEnoughForItsTitle()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QMessageBox box;
        ComposeMessageBox(box, text, title, MessageIcon::Exclamation, MessageButtons::Ok);
        // Shown so that its layout gives the box its real width.
        box.show();
        QFont bold = box.font();
        bold.setBold(true);
        // The title is measured in bold, and 100 pixels are left for the title-bar buttons beside
        // it.
        QVERIFY2(box.width() >= QFontMetrics(bold).horizontalAdvance(title) + 100,
                 qPrintable(QString("%1 pixels for the title \"%2\"").arg(box.width()).arg(title)));
        QCOMPARE(box.text(), text);
        QCOMPARE(box.windowTitle(), title);
        box.close();
    }

    void yesNoBoxesAskWithJaAndNee()
    {
        QMessageBox box;
        ComposeMessageBox(box, "Wijziging bewaren ? ", "Instellingen", MessageIcon::Question, MessageButtons::YesNo);
        // remove('&') strips the mnemonic marker, so &Ja and Ja both compare as Ja.
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove('&'), QString("Ja"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove('&'), QString("Nee"));
        QCOMPARE(box.defaultButton(), box.button(QMessageBox::Yes));
        // escapeButton returns a QAbstractButton pointer while button returns a QPushButton one,
        // so the cast makes QCOMPARE's two types match.
        QCOMPARE(box.escapeButton(), static_cast<QAbstractButton*>(box.button(QMessageBox::No)));
        QCOMPARE(box.icon(), QMessageBox::Question);
    }

    // Three answers, of which Enter and Escape take the one that changes nothing.
    void yesNoCancelBoxesDefaultToCancel()
    {
        QMessageBox box;
        ComposeMessageBox(box, "Gebruiker intussen gewijzigd", "Gebruiker intussen gewijzigd", MessageIcon::Question,
                          MessageButtons::YesNoCancel);
        QCOMPARE(box.buttons().size(), 3);
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove('&'), QString("Ja"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove('&'), QString("Nee"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove('&'), QString("Annuleren"));
        QCOMPARE(box.defaultButton(), box.button(QMessageBox::Cancel));
        QCOMPARE(box.escapeButton(), static_cast<QAbstractButton*>(box.button(QMessageBox::Cancel)));
    }

    // The preview of an import: its text read-only; only its own button confirms, Enter and Escape cancel.
    void previewConfirmsOnlyByItsButton_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        // Only the confirm button is expected to accept; the other three rows expect Rejected.
        QTest::newRow("confirm button") << "confirm" << int(QDialog::Accepted);
        QTest::newRow("cancel button") << "cancel" << int(QDialog::Rejected);
        // Enter closes the dialog rejected, so pressing it cannot start the import.
        QTest::newRow("enter") << "enter" << int(QDialog::Rejected);
        QTest::newRow("escape") << "escape" << int(QDialog::Rejected);
    }

    void previewConfirmsOnlyByItsButton()
    {
        QFETCH(QString, action);
        QFETCH(int, result);
        QDialog dialog;
        ComposePreviewDialog(dialog, "Gebruikers importeren", "Nieuw: 1\n\nNieuwe gebruikers:\n  Aa (regel 1)\n",
                             "Importeren");
        dialog.show();
        // The lookups rely on the object names the composer gives: preview for the text view,
        // confirm and cancel for the buttons.
        auto* view = dialog.findChild<QPlainTextEdit*>("preview");
        QVERIFY(view);
        QVERIFY(view->isReadOnly());
        QCOMPARE(view->toPlainText(), QString("Nieuw: 1\n\nNieuwe gebruikers:\n  Aa (regel 1)\n"));
        QCOMPARE(dialog.windowTitle(), QString("Gebruikers importeren"));
        auto* confirm = dialog.findChild<QPushButton*>("confirm");
        auto* cancel = dialog.findChild<QPushButton*>("cancel");
        QCOMPARE(confirm->text(), QString("Importeren"));
        QCOMPARE(cancel->text(), QString("Annuleren"));
        // -1 is neither Accepted (1) nor Rejected (0), so the comparison below passes only when
        // the action itself set the result.
        dialog.setResult(-1);
        if (action == "confirm") {
            QTest::mouseClick(confirm, Qt::LeftButton);
        } else if (action == "cancel") {
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else {
            QTest::keyClick(&dialog, action == "enter" ? Qt::Key_Return : Qt::Key_Escape);
        }
        QCOMPARE(dialog.result(), result);
        // Each of the four actions must also close the dialog.
        QVERIFY(!dialog.isVisible());
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Set on the application before any box is composed.
    UseDutch(app);
    MessageBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "message_box_test.moc"
