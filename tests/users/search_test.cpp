/*
 * Checks case folding and the user search built on it. FoldCase lowers letters, accented Latin
 * ones included, while accents, non-letters, other scripts and malformed UTF-8 bytes come back as
 * they were. ContainsFolded folds its haystack and looks for a needle that is already folded.
 * SearchTest fills the Users table on each engine, points a RecordSource at it and reads back the
 * ids a filter leaves, in the order of the chosen statement. The last test checks radio-name
 * counts that ignore case but not a trailing blank.
 */
#include "db/database.h"
#include "support/engines.h"
#include "support/temp_folder.h"
#include "users/record_source.h"
#include "users/schema.h"
#include "users/search_text.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace gb {
namespace {

struct FoldCase_
{
    const char* text;
    const char* folded;
};

// gtest finds this overload by argument-dependent lookup, so a failure prints only the input text
// and not the struct's raw bytes.
void PrintTo(const FoldCase_& c, std::ostream* os)
{
    *os << c.text;
}

class FoldCaseTest : public testing::TestWithParam<FoldCase_>
{
};

TEST_P(FoldCaseTest, LowersLettersAndKeepsAccents)
{
    EXPECT_EQ(FoldCase(GetParam().text), GetParam().folded);
}

// Sharp s, the multiplication sign and the Greek capital all stay as they are. The last two cases
// pass bytes that are not valid UTF-8 and expect them back unchanged.
INSTANTIATE_TEST_SUITE_P(Texts, FoldCaseTest,
                         testing::Values(FoldCase_ {"Anna PEETERS", "anna peeters"}, FoldCase_ {"ÉMILE", "émile"},
                                         FoldCase_ {"Zoë ÇÀ ß ×", "zoë çà ß ×"}, FoldCase_ {"ŁUKASZ Ŵ Ź", "łukasz ŵ ź"},
                                         FoldCase_ {"Ÿ", "ÿ"}, FoldCase_ {"DJ-7", "dj-7"}, FoldCase_ {"Ω日本", "Ω日本"},
                                         FoldCase_ {"\xC3", "\xC3"}, FoldCase_ {"a\xC3(b", "a\xC3(b"}));

TEST(ContainsFolded, MatchesWithoutRegardToCaseButWithAccentsAsTyped)
{
    EXPECT_TRUE(ContainsFolded("Émile Lambert", FoldCase("éMI")));
    // Accents are kept, so an unaccented name does not match an accented needle, and the reverse
    // fails too.
    EXPECT_FALSE(ContainsFolded("Emile Lambert", FoldCase("émi")));
    EXPECT_FALSE(ContainsFolded("Émile Lambert", FoldCase("emi")));
    // An empty needle matches any text, and a needle longer than the text never does.
    EXPECT_TRUE(ContainsFolded("Anna", ""));
    EXPECT_FALSE(ContainsFolded("An", "anna"));
}

// The search on each engine: the same rows, in the same order.
class SearchTest : public testing::TestWithParam<db::Engine>
{
protected:
    void SetUp() override
    {
        GB_SKIP_WITHOUT_SERVER(GetParam());
        database = std::make_unique<test::EngineDatabase>(GetParam(), folder.path());
        // Row 5 has every name NULL and a lower-case level, so both NULL handling and case folding
        // of the level show in the results.
        database->Exec(R"(INSERT INTO Users (id, voornaam, achternaam, radionaam, funktie, level) VALUES
            (1, 'Zoë', 'Zeeman', 'Zeeman', 'nachtprogramma', 'DJ-1'),
            (2, 'Anna', 'Peeters', 'Anna P', 'Eindredactie', 'BOSS'),
            (3, 'Émile', 'Lambert', 'Mister E', NULL, 'DJ-2'),
            (4, 'Bram', 'Claes', 'Bram', 'techniek', NULL),
            (5, NULL, NULL, NULL, NULL, 'dj-7'))");
        source.DatabaseName(file);
        source.Statement(sql::ByRadionaamOnOpen);
    }

    std::vector<std::int64_t> Ids(const std::string& filter, const char* statement = sql::ByRadionaamOnOpen)
    {
        source.Statement(statement);
        source.Filter(filter);
        source.Refresh();
        std::vector<std::int64_t> ids;
        for (std::int64_t row = 0; row < source.RecordCount(); ++row) {
            ids.push_back(source.IdAt(static_cast<std::size_t>(row)));
        }
        return ids;
    }

    // folder is declared before file because file's initialiser uses its path. Members are
    // destroyed in reverse order, so the source and the database close before the folder goes.
    test::TempFolder folder;
    std::string file = folder.file("users.mdb");
    std::unique_ptr<test::EngineDatabase> database;
    RecordSource source;
};

INSTANTIATE_TEST_SUITE_P(Engines, SearchTest, testing::ValuesIn(test::Engines()),
                         [](const testing::TestParamInfo<db::Engine>& info) { return test::EngineName(info.param); });

TEST_P(SearchTest, FiltersOverTheFiveShownColumnsAndKeepsTheOrder)
{
    // With no filter every row comes back, with the NULL radio name first: NULL, Anna P, Bram,
    // Mister E, Zeeman gives 5, 2, 4, 3, 1.
    EXPECT_EQ(Ids(""), (std::vector<std::int64_t> {5, 2, 4, 3, 1}));
    EXPECT_EQ(Ids("ZEE"), (std::vector<std::int64_t> {1}));
    EXPECT_EQ(Ids("émile"), (std::vector<std::int64_t> {3})); // first name
    EXPECT_EQ(Ids("ÉMILE"), (std::vector<std::int64_t> {3}));
    EXPECT_EQ(Ids("emile"), (std::vector<std::int64_t> {}));
    EXPECT_EQ(Ids("claes"), (std::vector<std::int64_t> {4})); // last name
    EXPECT_EQ(Ids("redactie"), (std::vector<std::int64_t> {2})); // function
    // The level matches without regard to case, so dj-7 counts too. With ByVoornaam the NULL first
    // name still leads, and row 1 comes before row 3.
    EXPECT_EQ(Ids("DJ-"), (std::vector<std::int64_t> {5, 3, 1})); // level, in radio-name order
    EXPECT_EQ(Ids("DJ-", sql::ByVoornaam), (std::vector<std::int64_t> {5, 1, 3}));
    // Every row but 5 has an a in one of the five columns, and row 5's only text is its level.
    EXPECT_EQ(Ids("a"), (std::vector<std::int64_t> {2, 4, 3, 1}));
    // Characters that mean something to LIKE or to SQL mean nothing here.
    EXPECT_EQ(Ids("%"), (std::vector<std::int64_t> {}));
    EXPECT_EQ(Ids("'"), (std::vector<std::int64_t> {}));
    // The filter narrows only the records; the table still holds all five rows.
    EXPECT_EQ(source.TableCount(), 5);
}

TEST_P(SearchTest, CountsRadioNamesAsTheLoginCheckFindsThem)
{
    // Refresh opens the source before any count is asked.
    source.Refresh();
    EXPECT_EQ(source.CountWithRadionaam("zeeman"), 1);
    EXPECT_TRUE(source.SharedRadionamen().empty());
    // The new ZEEMAN joins the count for Zeeman. Bram with a trailing blank counts as a different
    // name, so only one radio name is shared.
    database->Exec("INSERT INTO Users (radionaam) VALUES ('ZEEMAN'), ('Bram ')");
    EXPECT_EQ(source.CountWithRadionaam("Zeeman"), 2);
    EXPECT_EQ(source.CountWithRadionaam("Bram"), 1);
    const auto shared = source.SharedRadionamen();
    ASSERT_EQ(shared.size(), 1u);
    // The result is compared folded, because either spelling may be the one returned.
    EXPECT_EQ(FoldCase(shared[0]), "zeeman");
}

} // namespace
} // namespace gb
