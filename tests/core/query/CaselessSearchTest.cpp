// Searches ignore case in every script, in the three places a user searches:
// the folder list's search, the contact browser and the composer's
// suggestions, all on the store's own connection. "%" and "_" stay wildcards.

#include "core/compose/ComposeQueries.h"
#include "core/query/ContactBrowseSql.h"
#include "core/query/FilterProducer.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "core/query/SearchFilter.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Pkids = std::vector<std::int64_t>;

// Lets each test supply any lambda as the search filter: the folder query passes the statement it
// is building to BuildSearchFilter, and the lambda appends to that string in place.
struct Producer : msg::CFilterProducer {
    std::function<void(std::string&)> append;
    void BuildSearchFilter(std::string& statement) override { append(statement); }
};

// A search text and the sorted pkids it must find; every case runs through all three search paths
// below.
struct CaselessCase {
    const char* name;
    const char* text;
    Pkids pkids;
};

// gtest uses this overload to print a parameter, so failures show the case name rather than the
// struct's bytes.
void PrintTo(const CaselessCase& c, std::ostream* os) { *os << c.name; }

class CaselessSearch : public ::testing::TestWithParam<CaselessCase> {
protected:
    void SetUp() override
    {
        // The last digit of each GSM equals the contact's PKID, which Suggestions uses to recover
        // ids. Contact 7 is "Mueller", so a search for "mueller" shows whether ü is folded to
        // "ue".
        t.Exec("INSERT INTO tblContact(PKID, GSM, NAME, SURNAME) VALUES "
               "(1, '4911111', 'Анна', 'Иванова'), (2, '4922222', 'Jürgen', 'Müller'), "
               "(3, '4933333', 'Heinz', 'Großmann'), (4, '4944444', 'Νίκος', 'Παπαδόπουλος'), "
               "(5, '4955555', 'Ann', 'Smith'), (6, '4966666', 'Élodie', 'Dupont'), "
               "(7, '4977777', 'Max', 'Mueller')");
    }

    // A page of 20 rows holds all seven contacts. The ids are sorted so the comparison ignores the
    // order the folder lists them in.
    Pkids Listed(int kind, const std::function<void(std::string&)>& append)
    {
        Producer producer;
        producer.append = append;
        msg::CFolderQuery query(t.handle(), kind, msg::SQL_CONTACTS, &producer);
        query.SetRowsPage(0, 20);
        // The page's error text is streamed into the failure, so a statement the filter broke
        // shows its database message.
        EXPECT_TRUE(query.LoadRowsPage()) << query.RowsPage().Error();
        Pkids ids;
        for (int r = 0; r < query.RowCount(); ++r)
            ids.push_back(query.RowId(r));
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    testsupport::TestDatabase t;
};

TEST_P(CaselessSearch, FolderSearch)
{
    const std::string text = GetParam().text;
    // The clause searches only the surname column in SEARCH_CONTAINS mode, so each case's text
    // must match a surname.
    EXPECT_EQ(Listed(msg::FOLDER_CONTACTS,
                     [&](std::string& s) { msg::AppendSearchClause(s, "`SURNAME`", msg::SEARCH_CONTAINS, text); }),
              GetParam().pkids);
}

TEST_P(CaselessSearch, ContactBrowser)
{
    const std::string text = GetParam().text;
    EXPECT_EQ(Listed(msg::FOLDER_CONTACTS, [&](std::string& s) { msg::AppendContactSearch(s, text); }),
              GetParam().pkids);
}

TEST_P(CaselessSearch, Suggestions)
{
    Pkids found;
    // Suggestions carry a GSM but no pkid, so the pkid is taken from the last digit: 4933333 % 10
    // gives 3.
    for (const msg::ContactSuggestion& s : msg::QueryContactSuggestions(t.db(), GetParam().text))
        found.push_back(std::stoll(s.gsm) % 10);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, GetParam().pkids);
}

// The cases fold case in both directions for each script. They also match ß against "SS" and
// against the capital "ẞ", match the Greek final sigma against σ, keep "ü" apart from "ue", and
// let "_" or "%" alone match all seven rows. The lambda names each instantiated test after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Names, CaselessSearch,
    ::testing::Values(CaselessCase{"CyrillicLower", "иванова", {1}}, CaselessCase{"CyrillicUpper", "ИВАНОВА", {1}},
                      CaselessCase{"GermanUpperUmlaut", "MÜLLER", {2}}, CaselessCase{"GermanPart", "üll", {2}},
                      CaselessCase{"SharpSAsDoubleS", "GROSSMANN", {3}},
                      CaselessCase{"SharpSLower", "großmann", {3}}, CaselessCase{"CapitalSharpS", "GROẞ", {3}},
                      CaselessCase{"GreekUpperWithTonos", "ΠΑΠΑΔΌΠΟΥΛΟΣ", {4}},
                      CaselessCase{"GreekFinalSigma", "πουλοσ", {4}}, CaselessCase{"LatinUpper", "SMITH", {5}},
                      CaselessCase{"LatinAccentUpper", "DUPONT", {6}},
                      CaselessCase{"UmlautIsNotTwoLetters", "mueller", {7}},
                      CaselessCase{"UnderscoreIsOneCharacter", "M_LLER", {2}},
                      CaselessCase{"PercentIsAnyTextCyrillic", "и%ВА", {1}},
                      CaselessCase{"PercentAlone", "%", {1, 2, 3, 4, 5, 6, 7}},
                      CaselessCase{"UnderscoreAlone", "_", {1, 2, 3, 4, 5, 6, 7}},
                      CaselessCase{"NothingMatches", "Ωμέγα", {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
