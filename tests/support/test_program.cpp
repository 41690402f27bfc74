#include "test_program.h"

#include "editor/frmUsers.h"

#include <QApplication>
#include <QTest>
#include <stdexcept>

namespace gb::test {

TestProgram::TestProgram(const std::string& insertSql, bool withSettings)
    : installation(insertSql, withSettings)
    , scripted(installation.program.path())
    , main(scripted.state, scripted.services)
{
    main.Form_Load();
    main.show();
    main.activateWindow();
    if (!QTest::qWaitForWindowActive(&main)) {
        throw std::runtime_error("the main window does not become active");
    }
}

void CloseAllWindows()
{
    // An editor with typed changes would ask about them on closing: it leaves by its exit button, which drops them.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (frmUsers* editor : window->findChildren<frmUsers*>()) {
            editor->cmdExit_Click();
        }
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->close();
    }
}

} // namespace gb::test
