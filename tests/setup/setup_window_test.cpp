#include "components/encryptie.h"
#include "setup/frmSetup.h"
#include "setup/user_export.h"
#include "shell/frmMain.h"
#include "shell/startup.h"
#include "support/test_program.h"
#include "users/frmLijst.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

using namespace gb;

namespace {

std::string ThreeUsers()
{
    Encryptie scrambler;
    scrambler.ZetSleutel(SysteemSleutel);
    return "INSERT INTO Users (id, voornaam, achternaam, radionaam, paswoord, level) VALUES "
           "(3, 'Cc', 'Dd', 'Cc Dd', '"
        + scrambler.Versleutel("drie") + "', 'BOSS'), (1, 'Aa', 'Bb', 'Aa Bb', '" + scrambler.Versleutel("een")
        + "', 'DJ-1'), (2, 'Ee', 'Ff', 'Ee Ff', NULL, 'NONE')";
}

struct Program : test::TestProgram
{
    explicit Program(const std::string& users = ThreeUsers(), bool withSettings = true)
        : TestProgram(users, withSettings)
    { }

    frmSetup* Open()
    {
        main.tlbMainButtons[4]->trigger();
        return main.OpenChild<frmSetup>();
    }

    // Closes the window with the close box and waits until it is gone.
    void CloseBox(frmSetup* setup)
    {
        QPointer<frmSetup> closing = setup;
        setup->parentWidget()->close();
        QTRY_VERIFY(!closing);
    }

    std::string Settings() const { return test::ReadFile(installation.program.file("users.ini")); }
};

} // namespace

class SetupWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { test::CloseAllWindows(); }

    void opensOnTheDatabaseFolderWithExportWhenTheDatabaseIsThere()
    {
        Program program;
        frmSetup* setup = program.Open();
        QVERIFY(setup);
        QCOMPARE(setup->windowTitle(), QString("Programmainstellingen"));
        QCOMPARE(setup->SSTab1->tabText(0), QString("Bestanden"));
        QCOMPARE(setup->SSTab1->tabText(1), QString("Tools"));
        QCOMPARE(setup->txtPath->text(), QString::fromStdString(program.installation.data.path()));
        QVERIFY(setup->cmdExport->isEnabled());
        QCOMPARE(setup->datUsers.Statement(), std::string("SELECT * FROM Users ORDER BY [id]"));
        QCOMPARE(program.Open(), setup);
    }

    void theFolderBoxHasTheCursorWhenTheWindowOpens()
    {
        Program program;
        frmSetup* setup = program.Open();
        QCOMPARE(QApplication::focusWidget(), setup->txtPath);
        program.scripted.messages.Answer(MessageAnswer::No);
        program.CloseBox(setup);
    }

    void folderWithoutDatabaseOrNoFolderDisablesExport()
    {
        Program program;
        std::filesystem::remove(program.installation.DatabaseFile());
        frmSetup* setup = program.Open();
        QCOMPARE(setup->txtPath->text(), QString::fromStdString(program.installation.data.path()));
        QVERIFY(!setup->cmdExport->isEnabled());
        QVERIFY(!std::filesystem::exists(program.installation.DatabaseFile()));

        Program unset(ThreeUsers(), false);
        setup = unset.Open();
        QCOMPARE(setup->txtPath->text(), QString());
        QVERIFY(!setup->cmdExport->isEnabled());
    }

    void exportWritesTheUsersAndSaysSo()
    {
        Program program;
        frmSetup* setup = program.Open();
        QTest::mouseClick(setup->cmdExport, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QCOMPARE(program.scripted.messages.shown[0].text, QString("Klaar met export"));
        QCOMPARE(program.scripted.messages.shown[0].title, QString("Mededeling"));
        QCOMPARE(program.scripted.messages.shown[0].icon, MessageIcon::Information);
        const std::string content = test::ReadFile(ExportFile(program.installation.program.path()));
        QVERIFY(content.starts_with("Aa;Bb;Aa Bb; ; ; ; ; ; ; ; ;een;DJ-1;"));
        QVERIFY(content.find("\r\nEe;Ff;Ee Ff; ; ; ; ; ; ; ; ; ;NONE;") != std::string::npos);
        QCOMPARE(std::count(content.begin(), content.end(), '\n'), 3);
    }

    void exportOfAnEmptyTableSaysNothing()
    {
        Program program("");
        frmSetup* setup = program.Open();
        QTest::mouseClick(setup->cmdExport, Qt::LeftButton);
        QVERIFY(program.scripted.messages.shown.empty());
        QVERIFY(!std::filesystem::exists(ExportFile(program.installation.program.path())));
    }

    void exportFailureIsReportedByUser()
    {
        Program program;
        program.installation.Exec("UPDATE Users SET paswoord = 'v1:kapot' WHERE id = 2");
        frmSetup* setup = program.Open();
        QTest::mouseClick(setup->cmdExport, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QVERIFY(program.scripted.messages.shown[0].text.contains("\"Ee Ff\" (id 2)"));
        QCOMPARE(program.scripted.messages.shown[0].icon, MessageIcon::Critical);
    }

    void pickerStartsInAnExistingFolderAndCancelKeepsThePath()
    {
        Program program;
        frmSetup* setup = program.Open();
        setup->txtPath->setText("/bestaat/niet");
        QTest::mouseClick(setup->cmdPath, Qt::LeftButton);
        QCOMPARE(program.scripted.folders.startFolders.back(),
                 QString::fromStdString(program.installation.program.path()));
        QCOMPARE(program.scripted.folders.instructions.back(), QString("Geef de locatie van de databasebestanden"));
        QCOMPARE(setup->txtPath->text(), QString("/bestaat/niet"));

        setup->txtPath->setText(QString::fromStdString(program.installation.data.path()));
        program.scripted.folders.answer = "/srv/radio/data";
        QTest::mouseClick(setup->cmdPath, Qt::LeftButton);
        QCOMPARE(program.scripted.folders.startFolders.back(),
                 QString::fromStdString(program.installation.data.path()));
        QCOMPARE(setup->txtPath->text(), QString("/srv/radio/data"));
    }

    void answeringNoWritesNothing()
    {
        Program program;
        const std::string before = program.Settings();
        frmSetup* setup = program.Open();
        setup->txtPath->setText("/elders");
        program.scripted.messages.Answer(MessageAnswer::No);
        QPointer<frmSetup> closing = setup;
        QTest::mouseClick(setup->cmdExit, Qt::LeftButton);
        QTRY_VERIFY(!closing);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QCOMPARE(program.scripted.messages.shown[0].text, QString("Wijziging bewaren ? "));
        QCOMPARE(program.scripted.messages.shown[0].title, QString("Instellingen"));
        QCOMPARE(program.scripted.messages.shown[0].icon, MessageIcon::Question);
        QCOMPARE(program.scripted.messages.shown[0].buttons, MessageButtons::YesNo);
        QCOMPARE(program.Settings(), before);
        QCOMPARE(program.scripted.ender.ended, 0);
    }

    void answeringYesWritesTheTextExactlyAndEndsTheProgram_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("a folder") << "/srv/radio/data";
        QTest::newRow("trailing blanks") << "/srv/radio data  ";
        QTest::newRow("empty") << "";
    }

    void answeringYesWritesTheTextExactlyAndEndsTheProgram()
    {
        QFETCH(QString, path);
        Program program;
        program.main.ShowLijst();
        frmSetup* setup = program.Open();
        setup->txtPath->setText(path);
        program.scripted.messages.Answer(MessageAnswer::Yes);
        program.CloseBox(setup);
        QCOMPARE(program.Settings(), "[Files]\r\nDatabasepath=" + path.toStdString() + "\r\n");
        QCOMPARE(program.scripted.messages.shown.size(), size_t(2));
        QCOMPARE(program.scripted.messages.shown[1].text, QString("Start het programma opnieuw !"));
        QCOMPARE(program.scripted.messages.shown[1].title, QString("Herstarten"));
        QCOMPARE(program.scripted.messages.shown[1].icon, MessageIcon::Exclamation);
        QCOMPARE(program.scripted.ender.ended, 1);
        QVERIFY(program.main.OpenChild<frmLijst>());
    }

    void aPathWithALineBreakIsRefusedBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("pasted lines") << "/srv/radio\n[Files]\nDatabasepath=/elders";
        QTest::newRow("carriage return") << "/srv/radio\r";
    }

    void aPathWithALineBreakIsRefusedBeforeAnythingIsWritten()
    {
        QFETCH(QString, path);
        Program program;
        const std::string before = program.Settings();
        frmSetup* setup = program.Open();
        setup->txtPath->setText(path);
        QCOMPARE(setup->txtPath->text(), path);
        program.scripted.messages.Answer(MessageAnswer::Yes);
        setup->parentWidget()->close();
        QCOMPARE(program.scripted.messages.shown.size(), size_t(2));
        const test::ShownMessage& refusal = program.scripted.messages.shown[1];
        QCOMPARE(refusal.text,
                 QString("De databasemap mag geen regeleinde bevatten. Er is niets bewaard in \"%1\".")
                     .arg(QString::fromStdString(program.installation.program.file("users.ini"))));
        QCOMPARE(refusal.icon, MessageIcon::Exclamation);
        QCOMPARE(program.Settings(), before);
        QCOMPARE(program.scripted.ender.ended, 0);
        QCOMPARE(program.main.OpenChild<frmSetup>(), setup);
    }

    void settingsThatCannotBeWrittenKeepTheWindowOpen()
    {
        Program program(ThreeUsers(), false);
        std::filesystem::create_directory(program.installation.program.file("users.ini"));
        frmSetup* setup = program.Open();
        setup->txtPath->setText("/srv/nieuw");
        program.scripted.messages.Answer(MessageAnswer::Yes);
        setup->parentWidget()->close();
        QCOMPARE(program.scripted.messages.shown.size(), size_t(2));
        QVERIFY(program.scripted.messages.shown[1].text.contains("users.ini"));
        QCOMPARE(program.scripted.ender.ended, 0);
        QCOMPARE(program.main.OpenChild<frmSetup>(), setup);
        QCOMPARE(setup->txtPath->text(), QString("/srv/nieuw"));
    }

    void mainWindowCloseBoxAsksButTheExitButtonDoesNot()
    {
        Program program;
        const std::string before = program.Settings();
        program.Open();
        program.main.tlbMainButtons[6]->trigger();
        QVERIFY(program.scripted.messages.shown.empty());
        QCOMPARE(program.scripted.ender.ended, 1);
        QCOMPARE(program.Settings(), before);

        program.scripted.messages.Answer(MessageAnswer::No);
        QVERIFY(program.main.close());
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QCOMPARE(program.scripted.messages.shown[0].text, QString("Wijziging bewaren ? "));
        QCOMPARE(program.Settings(), before);
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    UseDutch(app);
    SetupWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "setup_window_test.moc"
