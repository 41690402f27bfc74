#pragma once

#include "shell/frmMain.h"
#include "support/installation.h"
#include "support/scripted_services.h"

#include <string>

namespace gb::test {

// The main window over an installation (see Installation), loaded as at start-up, shown and active.
struct TestProgram
{
    explicit TestProgram(const std::string& insertSql = {}, bool withSettings = true);

    Installation installation;
    ScriptedServices scripted;
    frmMain main;
};

// Closes every top-level window, for a test's cleanup.
void CloseAllWindows();

} // namespace gb::test
