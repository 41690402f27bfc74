/*
 * Drives the access level window through the main window as a user would, checking how it reads,
 * shows and stores the rights of the four levels. Program builds a test installation whose data
 * folder holds a plain userlevels.ini and a scrambled userlevels.sec. It keeps a scrambler with
 * the system key, so a test can write scrambled rights before opening and read them back after
 * leaving. Opening reads the scrambled file and leaves the plain file while the window is open;
 * leaving by the button stores the rights scrambled and removes the plain file, while the close
 * box keeps the old rights. Failures reach the user through scripted message boxes that the tests
 * inspect and answer.
 */
#include "components/encryptie.h"
#include "components/ini_component.h"
#include "levels/frmLevels.h"
#include "shell/frmMain.h"
#include "shell/startup.h"
#include "support/file_calls.h"
#include "support/test_program.h"
#include "ui/controls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <filesystem>

using namespace gb;

namespace {

struct Program : test::TestProgram
{
    // Passing false leaves the database folder unset, so opening the window is refused.
    explicit Program(bool withSettings = true)
        : TestProgram({}, withSettings)
    {
        scrambler.ZetSleutel(SysteemSleutel);
    }

    frmLevels* Open()
    {
        // Toolbar button 2 opens the levels window; OpenChild then finds it among the MDI
        // children, or gives null when none opened.
        main.tlbMainButtons[2]->trigger();
        return main.OpenChild<frmLevels>();
    }

    // Leaves the window by its button and waits until it is gone.
    void Stop(frmLevels* levels)
    {
        // A guarded pointer turns null once the window is destroyed, and the QTRY loop keeps
        // processing events until that happens or the timeout passes.
        QPointer<frmLevels> closing = levels;
        QTest::mouseClick(levels->cmdStop, Qt::LeftButton);
        QTRY_VERIFY(!closing);
    }

    std::string Plain() const { return installation.data.file("userlevels.ini"); }
    std::string Scrambled() const { return installation.data.file("userlevels.sec"); }

    // Writes the given text as a temporary ini, scrambles it into the .sec file and removes the
    // source, so only the scrambled rights exist when the window opens.
    void StoreRights(const std::string& ini)
    {
        test::WriteFile(installation.data.file("source.ini"), ini);
        scrambler.VersleutelBestand(installation.data.file("source.ini"), Scrambled());
        std::filesystem::remove(installation.data.file("source.ini"));
    }

    // Unscrambles the .sec file into a scratch file, returns its text and removes the scratch file
    // again.
    std::string StoredRights()
    {
        scrambler.OntsleutelBestand(Scrambled(), installation.data.file("check.ini"));
        const std::string content = test::ReadFile(installation.data.file("check.ini"));
        std::filesystem::remove(installation.data.file("check.ini"));
        return content;
    }

    // Collects the names of every box that is not unchecked, so a greyed box counts as ticked; the
    // names come right by right, and level by level within each right.
    std::vector<QString> Ticked(frmLevels* levels)
    {
        std::vector<QString> names;
        for (const auto& right : levels->rights) {
            for (QCheckBox* box : right) {
                if (box->checkState() != Qt::Unchecked) {
                    names.push_back(box->objectName());
                }
            }
        }
        return names;
    }

    Encryptie scrambler;
};

// Reads one key from ini text held in memory.
std::string Stored(const std::string& content, const char* section, const char* key)
{
    return ini::Read(content, section, key);
}

} // namespace

class LevelsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { test::CloseAllWindows(); }

    // With no rights files the window opens empty and creates no plain file; each box name ends in
    // its level index.
    void firstOpeningShowsFortyEmptyBoxesAndTheButtonStoresThem()
    {
        Program program;
        frmLevels* levels = program.Open();
        QVERIFY(levels);
        QCOMPARE(levels->windowTitle(), QString("Toegangsniveaus"));
        QVERIFY(program.Ticked(levels).empty());
        QCOMPARE(levels->chkPasw[3]->objectName(), QString("chkPasw_3"));
        QCOMPARE(levels->chkLive[0]->objectName(), QString("chkLive_0"));
        QCOMPARE(levels->cmdStop->toolTip(), QString("Verlaat dit scherm"));
        QVERIFY(!(levels->parentWidget()->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!std::filesystem::exists(program.Plain()));

        levels->chkInt[1]->click();
        levels->chkPasw[0]->click();
        program.Stop(levels);
        QVERIFY(!std::filesystem::exists(program.Plain()));
        const std::string stored = program.StoredRights();
        std::string expected;
        for (int level = 0; level < LevelCount; ++level) {
            expected += std::string("[") + Levels[level].section + "]\r\n";
            for (int right = 0; right < RightCount; ++right) {
                // chkInt[1] is right 3 at level 1 and chkPasw[0] is right 9 at level 0; every
                // other of the forty keys must be written as 0.
                const bool ticked = (right == 3 && level == 1) || (right == 9 && level == 0);
                expected += std::string(Rights[right].writeKey) + "=" + (ticked ? "1" : "0") + "\r\n";
            }
        }
        QCOMPARE(stored, expected);
    }

    void greyedValueStaysGreyUntilClickedAndBadValuesAreSkipped()
    {
        Program program;
        // Only 0, 1 and 2 are taken: Semi=x, Alternative=7 and the empty Interrupt are skipped,
        // and Pasw=1 under BOSS, level 3, ticks chkPasw_3.
        program.StoreRights("[DJ1]\r\nLive=2\r\nSemi=x\r\nAlternative=7\r\nInterrupt=\r\nJinglePad=1\r\n"
                            "[BOSS]\r\nPasw=1\r\n");
        frmLevels* levels = program.Open();
        // A stored 2 shows as a greyed box, which Ticked counts.
        QCOMPARE(levels->chkLive[0]->checkState(), Qt::PartiallyChecked);
        QCOMPARE(program.Ticked(levels), (std::vector<QString> {"chkLive_0", "chkPad_0", "chkPasw_3"}));
        QVERIFY(std::filesystem::exists(program.Plain()));
        program.Stop(levels);
        const std::string stored = program.StoredRights();
        // The untouched greyed box is stored as 2 again, and the skipped values are stored as 0.
        QCOMPARE(Stored(stored, "DJ1", "Live"), std::string("2"));
        QCOMPARE(Stored(stored, "DJ1", "Semi"), std::string("0"));
        QCOMPARE(Stored(stored, "DJ1", "Alternative"), std::string("0"));
        QCOMPARE(Stored(stored, "DJ1", "Interrupt"), std::string("0"));
        QCOMPARE(Stored(stored, "DJ1", "JinglePad"), std::string("1"));

        levels = program.Open();
        // One click turns the greyed box into a plain tick, and the grey state does not come back:
        // two more clicks end on checked and the box is no longer tristate.
        levels->chkLive[0]->click();
        QCOMPARE(levels->chkLive[0]->checkState(), Qt::Checked);
        levels->chkLive[0]->click();
        levels->chkLive[0]->click();
        QCOMPARE(levels->chkLive[0]->checkState(), Qt::Checked);
        QVERIFY(!levels->chkLive[0]->isTristate());
    }

    // Space ticks the box that has the keyboard, Escape stores the rights and leaves as the exit button does.
    void keysAloneTickAStoreAndLeave()
    {
        Program program;
        QPointer<frmLevels> levels = program.Open();
        // ShownToolTip gives the tooltip with its keys, which the plain toolTip() checked in the
        // first test lacks.
        QCOMPARE(ShownToolTip(levels->cmdStop), QString("Verlaat dit scherm (Esc, Ctrl+W)"));
        levels->chkLive[0]->setFocus();
        QTest::keyClick(levels->chkLive[0], Qt::Key_Space);
        QTest::keyClick(levels->chkLive[0], Qt::Key_Escape);
        // Escape closes the window, so the guarded pointer is polled here instead of calling Stop,
        // which would click the button.
        QTRY_VERIFY(!levels);
        QVERIFY(program.StoredRights().find("[DJ1]\r\nLive=1\r\n") != std::string::npos);
    }

    void tickingOneBoxAddsExactlyThatOne()
    {
        Program program;
        program.StoreRights("[DJ2]\r\nEdit=1\r\n[DJ3]\r\nShutdown=1\r\n");
        frmLevels* levels = program.Open();
        const auto before = program.Ticked(levels);
        levels->chkAudioFrag[2]->click();
        program.Stop(levels);
        // Both lists are sorted because Ticked gives its names by right, so the added box need not
        // come last.
        auto expected = before;
        expected.push_back("chkAudioFrag_2");
        std::sort(expected.begin(), expected.end());
        auto after = program.Ticked(program.Open());
        std::sort(after.begin(), after.end());
        QCOMPARE(after, expected);
    }

    void closeBoxKeepsTheOldRightsAndThePlainFile()
    {
        Program program;
        program.StoreRights("[BOSS]\r\nLive=1\r\n");
        const std::string before = program.StoredRights();
        frmLevels* levels = program.Open();
        // Opening again brings back the same window instead of a second one.
        QCOMPARE(program.Open(), levels);
        QCOMPARE(program.main.MdiArea()->subWindowList().size(), 1);
        levels->chkLive[3]->click();
        levels->chkEdit[0]->click();
        QPointer<frmLevels> closing = levels;
        // Closing through the sub window's close box discards the two clicks: no question is asked
        // and the stored rights stay.
        levels->parentWidget()->close();
        QTRY_VERIFY(!closing);
        QVERIFY(program.scripted.messages.shown.empty());
        QCOMPARE(program.StoredRights(), before);
        QVERIFY(std::filesystem::exists(program.Plain()));

        // A plain file changed while no window is open is not what the next opening shows: the
        // boxes show the scrambled rights, BOSS Live, as chkLive_3.
        test::WriteFile(program.Plain(), "[DJ1]\r\nLive=1\r\n");
        levels = program.Open();
        QCOMPARE(program.Ticked(levels), (std::vector<QString> {"chkLive_3"}));
    }

    void theFirstBoxHasTheCursorWhenTheWindowOpens()
    {
        Program program;
        frmLevels* levels = program.Open();
        QCOMPARE(QApplication::focusWidget(), levels->chkLive[0]);
    }

    void tabGoesDownTheColumnsThenTheButtonThenTheLastRows()
    {
        Program program;
        frmLevels* levels = program.Open();
        QStringList order;
        QWidget* widget = levels->chkLive[0];
        // 41 stops: 28 boxes, seven rights for each level, level by level, then the exit button,
        // then the 12 boxes of the last three rights, right by right. Widgets that take no tab
        // focus are skipped.
        for (int step = 0; step < 41; ++step) {
            order << widget->objectName();
            widget = widget->nextInFocusChain();
            while (!(widget->focusPolicy() & Qt::TabFocus)) {
                widget = widget->nextInFocusChain();
            }
        }
        const QStringList column = {"chkLive", "chkSemi", "chkAlt", "chkInt", "chkPad", "chkManPad", "chkStop"};
        QStringList expected;
        for (int level = 0; level < LevelCount; ++level) {
            for (const QString& array : column) {
                expected << QString("%1_%2").arg(array).arg(level);
            }
        }
        expected << "cmdStop";
        for (const QString array : {"chkAudioFrag", "chkEdit", "chkPasw"}) {
            for (int level = 0; level < LevelCount; ++level) {
                expected << QString("%1_%2").arg(array).arg(level);
            }
        }
        QCOMPARE(order, expected);
    }

    void unreadableRightsAreReportedAndReplacedOnlyWhenConfirmed()
    {
        Program program;
        // Plain text in the .sec file cannot be unscrambled, so opening reports the file and shows
        // no rights.
        test::WriteFile(program.Scrambled(), "[DJ1]\r\nLive=1\r\n");
        frmLevels* levels = program.Open();
        QVERIFY(levels);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QVERIFY(program.scripted.messages.shown[0].text.contains(QString::fromStdString(program.Scrambled())));
        QVERIFY(program.Ticked(levels).empty());
        // The answer given before leaving decides whether the unreadable rights may be replaced;
        // No keeps the file byte for byte.
        program.scripted.messages.Answer(MessageAnswer::No);
        program.Stop(levels);
        QCOMPARE(test::ReadFile(program.Scrambled()), std::string("[DJ1]\r\nLive=1\r\n"));

        levels = program.Open();
        levels->chkSemi[1]->click();
        program.scripted.messages.Answer(MessageAnswer::Yes);
        program.Stop(levels);
        QCOMPARE(Stored(program.StoredRights(), "DJ2", "Semi"), std::string("1"));
    }

    void failedSaveKeepsTheWindowAndTheOldRights()
    {
        Program program;
        program.StoreRights("[DJ1]\r\nLive=1\r\n");
        const std::string before = test::ReadFile(program.Scrambled());
        frmLevels* levels = program.Open();
        // Replacing the plain file with a folder after opening makes the save fail.
        std::filesystem::remove(program.Plain());
        std::filesystem::create_directory(program.Plain());
        levels->chkLive[0]->click();
        // The button is clicked directly because the window must stay open after the failed save.
        QTest::mouseClick(levels->cmdStop, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QVERIFY(program.scripted.messages.shown[0].text.contains(QString::fromStdString(program.Plain())));
        QCOMPARE(program.main.OpenChild<frmLevels>(), levels);
        QCOMPARE(test::ReadFile(program.Scrambled()), before);
    }

    // A plain rights file that is a link out of the database folder: the window writes no plain rights through it
    // when it opens, removes nothing through it when it saves, and says why, naming the file.
    void aPlainFileLinkedOutOfTheFolderIsNeitherWrittenNorRemoved()
    {
        Program program;
        program.StoreRights("[DJ1]\r\nLive=1\r\n");
        const std::string before = test::ReadFile(program.Scrambled());
        // The link target lies in the program folder, outside the database folder.
        const std::string target = program.installation.program.file("elders.txt");
        test::WriteFile(target, "van iemand anders\n");
        std::filesystem::create_symlink(target, program.Plain());
        frmLevels* levels = program.Open();
        QVERIFY(!program.scripted.messages.shown.empty());
        QVERIFY(program.scripted.messages.shown[0].text.contains(QString::fromStdString(program.Plain())));
        QCOMPARE(test::ReadFile(target), std::string("van iemand anders\n"));
        QVERIFY(levels);
        levels->chkLive[1]->click();
        program.scripted.messages.Answer(MessageAnswer::Yes); // the rights may be replaced
        QTest::mouseClick(levels->cmdStop, Qt::LeftButton);
        // The save reports the plain file again and the window stays open, while neither the
        // target nor the link changes.
        QVERIFY(program.scripted.messages.shown.back().text.contains(QString::fromStdString(program.Plain())));
        QCOMPARE(program.main.OpenChild<frmLevels>(), levels);
        QCOMPARE(test::ReadFile(target), std::string("van iemand anders\n"));
        QVERIFY(std::filesystem::is_symlink(program.Plain()));
        QCOMPARE(test::ReadFile(program.Scrambled()), before);
    }

    void aPlainFileLeftBehindIsReportedAsSavedRights()
    {
        Program program;
        frmLevels* levels = program.Open();
        levels->chkEdit[2]->click();
        // Only removing the plain file fails, with access denied, so the rights are saved and the
        // window still closes; failing is stopped right after, so the later file calls work.
        test::FailUnlinkOf(program.Plain(), EACCES);
        program.Stop(levels);
        test::StopFailing();
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        const test::ShownMessage& shown = program.scripted.messages.shown[0];
        QCOMPARE(shown.text,
                 QString("De rechten zijn bewaard in \"%1\", maar het onversleutelde bestand \"%2\" kan "
                         "niet verwijderd worden: geen toegang (onvoldoende rechten). Verwijder het zelf.")
                     .arg(QString::fromStdString(program.Scrambled()), QString::fromStdString(program.Plain())));
        // The rights were stored all the same: DJ3, level 2, now has Edit.
        QCOMPARE(shown.icon, MessageIcon::Exclamation);
        QCOMPARE(Stored(program.StoredRights(), "DJ3", "Edit"), std::string("1"));
    }

    void noDatabaseFolderOpensNothingAndWritesNothing()
    {
        Program program(false);
        // Without a database folder the toolbar button shows one message and opens no window.
        QVERIFY(!program.Open());
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QVERIFY(program.scripted.messages.shown[0].text.startsWith("Er is geen databasemap ingesteld"));
        QVERIFY(program.main.MdiArea()->subWindowList().isEmpty());
    }
};

int main(int argc, char* argv[])
{
    // The tests compare Dutch texts, so the application is set to Dutch before any window is made.
    QApplication app(argc, argv);
    UseDutch(app);
    LevelsWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "levels_window_test.moc"
