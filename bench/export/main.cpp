// Export at scale: 100,000 Sent Items rows exported to CSV, HTML and XLS by
// the export command (statement, writer, file), and the sqlite3 command-line
// shell writing the same view as CSV in the same run; prints the ratios.
// An Excel sheet holds 65,535 rows under its header, so the XLS export takes
// that many of the rows; its ratio is given per row as well.

#include "core/db/MessageDb.h"
#include "core/export/ExportTable.h"
#include "core/lang/LanguageTable.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "core/query/SqlTable.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 100000;
constexpr int kXlsRows = 65535;

double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

} // namespace

int main()
{
    char templ[] = "/tmp/bench-export-XXXXXX";
    if (!::mkdtemp(templ)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = templ;
    msg::CLanguageTable language;
    msg::CMessageDb db(language);
    if (!db.Open((dir / "db.db").string())) {
        std::fprintf(stderr, "cannot open the database\n");
        return 1;
    }
    std::printf("building %d Sent Items rows...\n", kRows);
    db.Exec("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kRows) +
            ") INSERT INTO tblSentItems(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, "
            "fkStatusId, STATUSTIME) SELECT 'Shop', '+49' || (100000000 + i), CASE WHEN i % 2 THEN 'Name ' || i "
            "ELSE '' END, 'Order ' || i || ' is ready; pick it up at \"Main St.\" <today> & pay 5 €', 60, 2, "
            "'batch ' || (i / 1000), 1700000000 + i, i % 3, 1700000100 + i FROM n; COMMIT;");

    msg::CFolderQuery sent(db.Handle(), msg::FOLDER_SENT_ITEMS, msg::SQL_SENT_ITEMS, nullptr);
    const std::string all = sent.BuildBaseSql(true);
    const std::string sheet = all + " where pkid <= " + std::to_string(kXlsRows);

    std::string target;
    msg::SetExportDialogs({[&target](const msg::SaveFileRequest&) { return target; },
                           [](const std::u16string&) { std::fprintf(stderr, "the export showed an error\n"); }});
    auto run = [&](const std::string& file, const std::string& sql) {
        target = (dir / file).string();
        const auto start = Clock::now();
        const auto outcome = msg::ExportView(db.Handle(), sql, msg::FOLDER_SENT_ITEMS, "AbCdEfGhIjKlMnOpQrStUv",
                                             language);
        const double ms = Ms(start);
        if (outcome != msg::ExportOutcome::Written)
            std::fprintf(stderr, "%s was not written\n", file.c_str());
        return ms;
    };
    const auto loadStart = Clock::now();
    msg::SqlTable table;
    table.Load(db.Handle(), all);
    const double load = Ms(loadStart);
    const double csv = run("sent.csv", all);
    const double html = run("sent.html", all);
    const double xls = run("sent.xls", sheet);

    // The shell has no locdt(): it writes the view's raw STATUSTIME.
    const std::string shellSql = "SELECT PKID, `FROM`, `TO`, `MESSAGE`, `STATUS`, `STATUSTIME` FROM vwsi;";
    const std::string command = "sqlite3 -csv -header " + ShellQuote((dir / "db.db").string()) + " " +
                                ShellQuote(shellSql) + " > " + ShellQuote((dir / "shell.csv").string());
    double shell = 0;
    if (std::system("command -v sqlite3 >/dev/null 2>&1") == 0) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "the sqlite3 shell failed\n");
        shell = Ms(start);
    } else {
        std::printf("the sqlite3 shell is not installed (Debian package sqlite3): no baseline\n");
    }

    auto size = [&](const char* file) { return static_cast<double>(std::filesystem::file_size(dir / file)) / 1e6; };
    std::printf("\n%-28s %10s %10s %12s\n", "", "rows", "ms", "MB");
    std::printf("%-28s %10d %10.1f\n", "statement alone", kRows, load);
    std::printf("%-28s %10d %10.1f %12.1f\n", "export CSV", kRows, csv, size("sent.csv"));
    std::printf("%-28s %10d %10.1f %12.1f\n", "export HTML", kRows, html, size("sent.html"));
    std::printf("%-28s %10d %10.1f %12.1f\n", "export XLS", kXlsRows, xls, size("sent.xls"));
    if (shell > 0) {
        std::printf("%-28s %10d %10.1f %12.1f\n", "sqlite3 shell CSV", kRows, shell, size("shell.csv"));
        std::printf("\nratio to the shell (1.0 = as fast as the shell)\n");
        std::printf("%-28s %10.2f\n", "CSV", csv / shell);
        std::printf("%-28s %10.2f\n", "HTML", html / shell);
        std::printf("%-28s %10.2f  (per row: %.2f)\n", "XLS", xls / shell,
                    (xls / kXlsRows) / (shell / kRows));
    }
    msg::SetExportDialogs({});
    db.Close();
    std::filesystem::remove_all(dir);
    return 0;
}
