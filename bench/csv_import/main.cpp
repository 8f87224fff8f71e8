// CSV import at scale.
// 1. 100,000 contacts in windows-1251 through the import writer (decoding
//    every field) against the sqlite3 shell's .import of the same file into a
//    table with tblContact's columns, constraints and indexes; then the same
//    with 1% of the numbers already in the book.
// 2. The wizard on 1,000,000 lines: from reading the file to its first screen
//    painted, against reading and splitting the file alone.
// 3. The mapping page repainted with a field of 10 MB in view, against the
//    same page whose fields are all short.
// Medians of several rounds; checks that the rows arrived.

#include "core/csv/ContactImport.h"
#include "core/csv/CsvFile.h"
#include "core/csv/CsvText.h"
#include "core/db/MessageDb.h"
#include "core/lang/LanguageTable.h"
#include "ui/dialogs/CodePageDecoder.h"
#include "ui/dialogs/ImportContactsDlg.h"
#include "ui/dialogs/Modal.h"

#include <QApplication>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
constexpr int kContacts = 100000;
constexpr int kWizardLines = 1000000;
constexpr int kRounds = 3;

double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// "Иван" and "Петров" in windows-1251, with a number to tell rows apart.
void WriteContacts(const fs::path& path, int rows, int firstNumber)
{
    std::ofstream out(path, std::ios::binary);
    const std::string name = "\xC8\xE2\xE0\xED";
    const std::string surname = "\xCF\xE5\xF2\xF0\xEE\xE2";
    for (int i = 0; i < rows; ++i)
        out << name << i << ';' << surname << ';' << (firstNumber + i) << ";mail" << i << "@example.org;Remark "
            << i << "\r\n";
}

const char* kContactTable =
    "CREATE TABLE tblContact(`TITLE` TEXT, `NAME` TEXT, `SURNAME` TEXT, `GSM` TEXT CHECK(LENGTH(`GSM`)),"
    " `EMAIL` TEXT, `REMARK` TEXT, `COMPANY` TEXT, `COUNTRY` TEXT, `BIRTHDATE` DATE, `GROUPS` INTEGER DEFAULT 0,"
    " `HGROUPS` INTEGER DEFAULT 0, UNIQUE(`GSM`));";

std::string ShellIndexes()
{
    std::string sql;
    for (const char* c : {"NAME", "SURNAME", "TITLE", "EMAIL", "GSM", "COMPANY", "COUNTRY", "REMARK", "BIRTHDATE",
                          "GROUPS", "HGROUPS"})
        sql += std::string("CREATE INDEX IDX_") + c + " ON tblContact(`" + c + "`);";
    return sql;
}

// The shell imports into a view-less staging table shaped like the file,
// then one INSERT moves it into the indexed table (what .import can do).
double ShellImport(const fs::path& dir, const fs::path& file, const std::string& prefill)
{
    const fs::path db = dir / "shell.db";
    fs::remove(db);
    const fs::path script = dir / "shell.sql";
    std::ofstream(script) << kContactTable << ShellIndexes() << prefill
                          << "CREATE TEMP TABLE f(NAME, SURNAME, GSM, EMAIL, REMARK);\n"
                          << ".mode csv\n.separator ;\n.import " << file.string() << " f\n"
                          << "BEGIN; INSERT OR IGNORE INTO tblContact(NAME, SURNAME, GSM, EMAIL, REMARK)"
                             " SELECT * FROM f; COMMIT;\n";
    const std::string command = "sqlite3 " + db.string() + " < " + script.string() + " > /dev/null 2>&1";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "the sqlite3 shell failed\n");
    return Ms(start);
}

double WriterImport(msg::CMessageDb& db, const fs::path& file, std::size_t& inserted)
{
    const auto start = Clock::now();
    std::string bytes, error;
    msg::ReadWholeFile(file.string(), bytes, error);
    const msg::CCsvFile csv(std::move(bytes));
    const std::vector<std::string_view>& lines = csv.Lines();
    CCodePageDecoder decoder(1251);
    msg::ContactImportOptions options;
    options.columns = {{0, msg::ContactField::Name}, {1, msg::ContactField::Surname}, {2, msg::ContactField::Gsm},
                       {3, msg::ContactField::Email}, {4, msg::ContactField::Remark}};
    options.toUtf8 = [&decoder](std::string_view raw) { return decoder.ToUtf8(raw); };
    const msg::ContactImportResult result = msg::ImportContacts(db.Handle(), lines, options, true);
    const double ms = Ms(start);
    inserted = result.committed ? result.inserted : 0;
    return ms;
}

} // namespace

// The median repaint of the mapping page over the text; counts a failure
// unless it shows two rows with no cell longer than the table shows.
double RepaintMs(const msg::CLanguageTable& language, msg::CMessageDb& db, const std::string& text, int& failures)
{
    CImportContactsDlg dialog(language, db, -1, msg::CsvSource{{}, text});
    std::vector<double> times;
    CModal::SetHook([&](QDialog& shown) {
        dialog.WaitForFile();
        shown.show();
        shown.grab();
        for (int round = 0; round < kRounds; ++round) {
            const auto start = Clock::now();
            dialog.Table()->viewport()->grab(); // painted whole, cells and all
            times.push_back(Ms(start));
        }
        return 0;
    });
    dialog.DoModal();
    CModal::SetHook({});
    failures += dialog.RowCount() == 2 && dialog.CellText(0, 1).size() <= 260 ? 0 : 1;
    return Median(times);
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    char templ[] = "/tmp/bench-csv-XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    const fs::path file = dir / "contacts.csv";
    WriteContacts(file, kContacts, 491000000);
    msg::CLanguageTable language;
    msg::CMessageDb db(language);
    if (!db.Open((dir / "db.db").string()))
        return 1;
    int failures = 0;

    for (const bool duplicates : {false, true}) {
        // 1%: every hundredth number is in the book before the import.
        const std::string prefill =
            duplicates ? "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 100 FROM n WHERE i + 100 < " +
                             std::to_string(kContacts) +
                             ") INSERT INTO tblContact(GSM) SELECT 491000000 + i FROM n;"
                       : std::string();
        std::vector<double> shell, writer;
        for (int round = 0; round < kRounds; ++round) {
            shell.push_back(ShellImport(dir, file, prefill));
            db.Exec("DELETE FROM tblContact;" + prefill);
            std::size_t inserted = 0;
            writer.push_back(WriterImport(db, file, inserted));
            const std::size_t expected = duplicates ? kContacts - kContacts / 100 : kContacts;
            failures += inserted == expected ? 0 : 1;
        }
        std::printf("%-15s %d contacts: writer %.0f ms, sqlite3 .import %.0f ms (medians of %d): %.2fx (aim <= %.0fx)\n",
                    duplicates ? "1% duplicates" : "new contacts", kContacts, Median(writer), Median(shell), kRounds,
                    Median(writer) / Median(shell), duplicates ? 4.0 : 2.0);
    }

    const fs::path big = dir / "big.csv";
    WriteContacts(big, kWizardLines, 100000000);
    std::vector<double> split, wizard;
    for (int round = 0; round < kRounds; ++round) {
        auto start = Clock::now();
        std::string bytes, error;
        msg::ReadWholeFile(big.string(), bytes, error);
        const msg::CCsvFile csv(std::move(bytes));
        split.push_back(Ms(start));
        failures += csv.Lines().size() == kWizardLines ? 0 : 1;

        start = Clock::now();
        std::string again;
        msg::ReadWholeFile(big.string(), again, error);
        CImportContactsDlg dialog(language, db, -1, msg::CsvSource{{}, std::move(again)});
        CModal::SetHook([&dialog](QDialog& d) {
            dialog.WaitForFile();
            d.show();
            d.grab(); // the first screen, painted
            return 0;
        });
        dialog.DoModal();
        CModal::SetHook({});
        wizard.push_back(Ms(start));
        failures += dialog.RowCount() == kWizardLines ? 0 : 1;
    }
    std::printf("wizard first screen on %d lines: %.0f ms, reading and splitting alone %.0f ms: %.2fx (aim <= 1.5x)\n",
                kWizardLines, Median(wizard), Median(split), Median(wizard) / Median(split));
    const std::string shortFields = "4911111;\"a short note\"\n4922222;another\n";
    const std::string longField = "4911111;\"" + std::string(10 << 20, 'n') + "\"\n4922222;another\n";
    const double shortPaint = RepaintMs(language, db, shortFields, failures);
    const double longPaint = RepaintMs(language, db, longField, failures);
    std::printf("mapping page repaint with a 10 MB field: %.2f ms, with short fields %.2f ms: %.2fx\n", longPaint,
                shortPaint, longPaint / shortPaint);
    fs::remove_all(dir);
    if (failures) {
        std::fprintf(stderr, "%d rounds did not do the whole work\n", failures);
        return 1;
    }
    return 0;
}
