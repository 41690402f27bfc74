// Prepares a demo database for a first run: a users database with a handful of fictional users and the rights
// of the access levels in DATABASE-FOLDER, and a settings file in PROGRAM-FOLDER pointing at it. Existing files are
// never overwritten.
#include "components/encryptie.h"
#include "components/ini_component.h"
#include "levels/rights.h"
#include "settings/settings.h"
#include "users/database_error.h"
#include "users/record_source.h"
#include "users/schema.h"

#include <array>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

struct DemoUser
{
    const char* voornaam;
    const char* achternaam;
    const char* level;
    const char* funktie;
    const char* gemeente;
    const char* paswoord;
    // Holds 24 characters per day, in the order of DayColumns.
    const char* week[7];
    const char* logins; // nullptr: never logged in
    // Is null exactly when logins is null, for users who never logged in.
    const char* lastLogin;
};

// Daytime has ones in places 8 to 17, and Evening in places 18 to 23.
constexpr const char* Closed = "000000000000000000000000";
constexpr const char* Evening = "000000000000000000111111";
constexpr const char* Daytime = "000000001111111111000000";
constexpr const char* AllDay = "111111111111111111111111";

// The eight users cover every level, NONE through BOSS, and include two who never logged in.
constexpr std::array<DemoUser, 8> Users = {{
    {"Annelies",
     "Peeters",
     "BOSS",
     "Stationsmanager",
     "Gent",
     "studio1",
     {AllDay, AllDay, AllDay, AllDay, AllDay, AllDay, AllDay},
     "212",
     "2026-12-11 08:02:13"},
    {"Bram",
     "Claes",
     "DJ-3",
     "Ochtendpresentator",
     "Aalst",
     "ochtend",
     {Daytime, Daytime, Daytime, Daytime, Daytime, Closed, Closed},
     "87",
     "2026-12-10 06:55:00"},
    {"Chloé",
     "Janssens",
     "DJ-2",
     "Muziekprogrammatie",
     "Lokeren",
     "playlist",
     {Closed, Daytime, Closed, Daytime, Closed, Closed, Closed},
     "34",
     "2026-12-01 00:00:00"},
    {"Dries",
     "Maes",
     "DJ-1",
     "Nachtpresentator",
     "Zele",
     "nacht",
     {Evening, Evening, Evening, Evening, Evening, Evening, Evening},
     "5",
     "2026-11-20 23:15:42"},
    {"Elke",
     "Wouters",
     "DJ-2",
     "Sportverslaggever",
     "Hamme",
     "sport",
     {Closed, Closed, Closed, Closed, Closed, AllDay, AllDay},
     nullptr,
     nullptr},
    {"Frederik",
     "Van den Broeck",
     "DJ-1",
     "Stagiair",
     "Dendermonde",
     "stage",
     {Daytime, Closed, Closed, Closed, Closed, Closed, Closed},
     nullptr,
     nullptr},
    {"Gitte",
     "De Smet",
     "DJ-3",
     "Eindredactie",
     "Gent",
     "redactie",
     {Daytime, Daytime, Daytime, Daytime, Daytime, Daytime, Closed},
     "143",
     "2026-12-11 17:30:05"},
    {"Émile",
     "Lambert",
     "NONE",
     "Technicus",
     "Wetteren",
     "techniek",
     {Closed, Closed, Closed, Closed, Closed, Closed, Closed},
     "2",
     "2026-06-03 10:00:00"},
}};

// Dutch day abbreviations, Monday first; index i is the column for week[i].
constexpr std::array<const char*, 7> DayColumns = {"ma", "di", "wo", "do", "vr", "za", "zo"};

// Appends each demo user as a new row. The database must already exist with its schema, which main
// creates just before calling this.
void FillDemoUsers(const std::string& databaseFile)
{
    gb::RecordSource source;
    source.DatabaseName(databaseFile);
    source.Statement(gb::sql::ById);
    source.Refresh();
    const gb::Encryptie& scrambler = gb::SysteemEncryptie();
    for (const DemoUser& user : Users) {
        source.AddNew();
        source.Fields("voornaam", user.voornaam);
        source.Fields("achternaam", user.achternaam);
        // The radio name is the first and last name joined by one space, e.g. "Bram Claes", so all
        // eight radio names differ.
        source.Fields("radionaam", std::string(user.voornaam) + " " + user.achternaam);
        source.Fields("adres", "-");
        source.Fields("postcode", "-");
        source.Fields("gemeente", user.gemeente);
        source.Fields("tel", "09 123 45 67");
        source.Fields("gsm", "0470 12 34 56");
        source.Fields("email", std::string(user.voornaam) + "@radio.example");
        source.Fields("funktie", user.funktie);
        source.Fields("opmerking", "-");
        // The password is stored scrambled with the system Encryptie, not as the plain text in the
        // table.
        source.Fields("paswoord", scrambler.Versleutel(user.paswoord));
        source.Fields("level", user.level);
        for (std::size_t day = 0; day < DayColumns.size(); ++day) {
            source.Fields(DayColumns[day], user.week[day]);
        }
        // A null pointer becomes std::nullopt, so a user who never logged in gets no value here
        // rather than a count of zero.
        source.Fields("aantal_logins", user.logins ? gb::FieldValue(user.logins) : std::nullopt);
        source.Fields("laatste_login", user.lastLogin ? gb::FieldValue(user.lastLogin) : std::nullopt);
        // Each row is written before the next AddNew starts another.
        source.Update();
    }
}

// BOSS may do everything, the DJ levels less and less.
void WriteDemoRights(const std::string& databaseFolder)
{
    // The grid is zero-initialised, so every cell not set below means no right. Columns 0 to 3 are
    // DJ-1, DJ-2, DJ-3 and BOSS.
    gb::RightsGrid grid {};
    for (int right = 0; right < gb::RightCount; ++right) {
        grid[right][3] = 1;
        grid[right][2] = right == 6 ? 0 : 1; // DJ-3: all but closing the studio software
    }
    // DJ-2 gets seven rights, and DJ-1 below gets three of those same rights.
    for (int right : {0, 1, 2, 4, 5, 7, 9}) {
        grid[right][1] = 1;
    }
    for (int right : {1, 4, 9}) {
        grid[right][0] = 1;
    }
    const gb::Encryptie& scrambler = gb::SysteemEncryptie();
    gb::IniComponent iniLevel;
    // Writes the scrambled rights file that main checks for with ScrambledRightsFile before
    // calling this.
    gb::SaveRights(iniLevel, scrambler, databaseFolder, grid);
}

} // namespace

// Exits with 2 on a wrong argument count and with 1 on any std::exception. It exits with 0
// otherwise, including when nothing is done.
int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "Gebruik: gb_demo PROGRAMMAMAP DATABASEMAP\n";
        return 2;
    }
    const std::string programFolder = argv[1];
    // The path is made absolute, because it is stored in the settings and must not depend on the
    // directory this run started in.
    const std::string databaseFolder = std::filesystem::absolute(argv[2]).lexically_normal().string();
    try {
        // An existing settings file means the set-up already ran; the program returns before
        // touching the database folder.
        if (std::filesystem::exists(gb::SettingsFile(programFolder))) {
            std::cout << gb::SettingsFile(programFolder) << " bestaat al; er wordt niets gewijzigd.\n";
            return 0;
        }
        std::filesystem::create_directories(databaseFolder);
        const std::string databaseFile = gb::UsersDatabaseFile(databaseFolder);
        // An existing database is kept as it is, so a rerun never adds the demo users a second
        // time.
        if (!std::filesystem::exists(databaseFile)) {
            gb::CreateUsersDatabase(databaseFile);
            FillDemoUsers(databaseFile);
            std::cout << "Demodatabase gemaakt: " << databaseFile << "\n";
        }
        // The rights file is checked on its own, so a folder that has a database but no rights
        // still gets demo rights.
        if (!gb::BestandBestaat(gb::ScrambledRightsFile(databaseFolder))) {
            WriteDemoRights(databaseFolder);
        }
        gb::IniComponent ini;
        // The settings are written last: if any earlier step throws, no settings file exists, and
        // the next run tries again.
        gb::BewaarDatabasePath(ini, programFolder, databaseFolder);
        std::cout << "Instellingen geschreven: " << gb::SettingsFile(programFolder) << "\n";
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
