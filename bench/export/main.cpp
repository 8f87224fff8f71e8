// Export at scale, against the sqlite3 command-line shell in the same run.
//
// Sent Items exported by the export command (statement, writer, file) to CSV
// and HTML (100,000 rows) and to XLS (65,535 rows, all a sheet holds), each
// the median of several rounds, against the shell writing the same columns
// of the same rows (the dates through the shell's own datetime() where the
// export calls locdt) in .mode csv and .mode html. Then the peak memory of a
// CSV export of 1,000,000 rows against one of 100,000, each in a fresh
// process of its own. Every file is checked for its rows.
//
// A plain program: run it by hand, ctest never does.

#include "bench/Measure.h"
#include "core/db/MessageDb.h"
#include "core/export/ExportTable.h"
#include "core/lang/LanguageTable.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::Check;
using bench::Clock;
using bench::Median;
using bench::Ms;
constexpr int kRows = 100000;
constexpr int kXlsRows = 65535;
constexpr int kLargeRows = 1000000;
constexpr int kRounds = 5;
constexpr const char* kAppId = "AbCdEfGhIjKlMnOpQrStUv";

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

// Lines of a file (CR LF or LF ended).
long long CountLines(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    long long lines = 0;
    std::string line;
    while (std::getline(in, line))
        ++lines;
    return lines;
}

long long CountOccurrences(const std::filesystem::path& file, const std::string& what)
{
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    long long n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

// The export statement of the list view for the first `rows` Sent Items.
std::string ExportStatement(msg::CMessageDb& db, int rows)
{
    msg::CFolderQuery sent(db.Handle(), msg::FOLDER_SENT_ITEMS, msg::SQL_SENT_ITEMS, nullptr);
    return sent.BuildBaseSql(true) + " where pkid <= " + std::to_string(rows);
}

// The shell's statement for the same columns of the same rows.
std::string ShellStatement(int rows)
{
    return "SELECT PKID, `FROM`, `TO`, `MESSAGE`, `STATUS`, datetime(`STATUSTIME`, 'unixepoch', 'localtime') "
           "FROM vwsi where pkid <= " + std::to_string(rows) + ";";
}

// One export by the export command; its time in ms, or -1 when it failed.
double ExportOnce(const std::filesystem::path& database, const std::filesystem::path& file, int rows)
{
    msg::CLanguageTable language;
    msg::CMessageDb db(language);
    if (!db.Open(database.string()))
        return -1;
    const std::string sql = ExportStatement(db, rows);
    const std::string target = file.string();
    msg::SetExportDialogs({[&target](const msg::SaveFileRequest&) { return target; },
                           [](const std::u16string&) { std::fprintf(stderr, "the export showed an error\n"); }});
    const auto start = Clock::now();
    const auto outcome = msg::ExportView(db.Handle(), sql, msg::FOLDER_SENT_ITEMS, kAppId, language);
    const double ms = Ms(start);
    msg::SetExportDialogs({});
    return outcome == msg::ExportOutcome::Written ? ms : -1;
}

double ShellOnce(const std::filesystem::path& database, const std::filesystem::path& file, const char* mode,
                 int rows)
{
    const std::string command = std::string("sqlite3 -") + mode + " -header " + ShellQuote(database.string()) +
                                " " + ShellQuote(ShellStatement(rows)) + " > " + ShellQuote(file.string());
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return Ms(start);
}

// The peak resident memory of this process image: the high-water mark of its
// own address space, which a new program image starts afresh (the resource
// usage a parent reads would also count what the forked copy of the parent
// held before the new image).
long PeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

struct ChildRun {
    double ms = -1;
    long peakKb = 0;
};

// An export in a fresh process of this program, for its peak memory.
ChildRun ExportInChild(const char* self, const std::filesystem::path& database, const std::filesystem::path& file,
                       int rows)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], STDOUT_FILENO);
        const std::string count = std::to_string(rows);
        ::execl(self, self, "--export", database.c_str(), file.c_str(), count.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[64] = {};
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildRun run;
    if (n > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        std::sscanf(buffer, "%lf %ld", &run.ms, &run.peakKb);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--export") == 0) {
        const double ms = ExportOnce(argv[2], argv[3], std::atoi(argv[4]));
        std::printf("%f %ld\n", ms, PeakKb());
        return ms < 0 ? 1 : 0;
    }
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "the sqlite3 shell is not installed (scripts/deps.sh installs it): no baseline\n");
        return 1;
    }
    char templ[] = "/tmp/bench-export-XXXXXX";
    if (!::mkdtemp(templ)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = templ;
    const std::filesystem::path database = dir / "db.db";
    {
        msg::CLanguageTable language;
        msg::CMessageDb db(language);
        if (!db.Open(database.string())) {
            std::fprintf(stderr, "cannot open the database\n");
            return 1;
        }
        std::printf("building %d Sent Items rows...\n", kLargeRows);
        db.Exec("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(kLargeRows) +
                ") INSERT INTO tblSentItems(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, "
                "fkStatusId, STATUSTIME) SELECT 'Shop', '+49' || (100000000 + i), CASE WHEN i % 2 THEN 'Name ' || i "
                "ELSE '' END, 'Order ' || i || ' is ready; pick it up at \"Main St.\" <today> & pay 5 €', 60, 2, "
                "'batch ' || (i / 1000), 1700000000 + i, i % 3, 1700000100 + i FROM n; COMMIT;");
    }

    bool ok = true;
    std::vector<double> csv, html, xls, shellCsv, shellHtml, shellXlsRows;
    for (int round = 0; round < kRounds; ++round) {
        csv.push_back(ExportOnce(database, dir / "sent.csv", kRows));
        html.push_back(ExportOnce(database, dir / "sent.html", kRows));
        xls.push_back(ExportOnce(database, dir / "sent.xls", kXlsRows));
        shellCsv.push_back(ShellOnce(database, dir / "shell.csv", "csv", kRows));
        shellHtml.push_back(ShellOnce(database, dir / "shell.html", "html", kRows));
        shellXlsRows.push_back(ShellOnce(database, dir / "shell-sheet.csv", "csv", kXlsRows));
    }
    for (const auto* times : {&csv, &html, &xls, &shellCsv, &shellHtml, &shellXlsRows})
        ok &= Check(*std::min_element(times->begin(), times->end()) > 0, "every run wrote its file");
    ok &= Check(CountLines(dir / "sent.csv") == kRows + 1, "the CSV export holds every row");
    ok &= Check(CountLines(dir / "shell.csv") == kRows + 1, "the shell's CSV holds every row");
    ok &= Check(CountOccurrences(dir / "sent.html", "<tr>") == kRows + 1, "the HTML export holds every row");
    ok &= Check(CountOccurrences(dir / "shell.html", "<TR>") == kRows + 1, "the shell's HTML holds every row");
    ok &= Check(std::filesystem::file_size(dir / "sent.xls") > static_cast<std::uintmax_t>(kXlsRows) * 60,
                "the XLS export holds the rows");

    std::printf("measuring peak memory at %d and %d rows...\n", kRows, kLargeRows);
    const ChildRun small = ExportInChild(argv[0], database, dir / "small.csv", kRows);
    const ChildRun large = ExportInChild(argv[0], database, dir / "large.csv", kLargeRows);
    const double largeShell = ShellOnce(database, dir / "large-shell.csv", "csv", kLargeRows);
    ok &= Check(small.ms > 0 && large.ms > 0 && largeShell > 0, "the large exports ran");
    ok &= Check(CountLines(dir / "large.csv") == kLargeRows + 1, "the large CSV export holds every row");

    auto size = [&](const char* file) { return static_cast<double>(std::filesystem::file_size(dir / file)) / 1e6; };
    std::printf("\nmedian of %d rounds                rows         ms         MB\n", kRounds);
    std::printf("%-28s %10d %10.1f %10.1f\n", "export CSV", kRows, Median(csv), size("sent.csv"));
    std::printf("%-28s %10d %10.1f %10.1f\n", "export HTML", kRows, Median(html), size("sent.html"));
    std::printf("%-28s %10d %10.1f %10.1f\n", "export XLS", kXlsRows, Median(xls), size("sent.xls"));
    std::printf("%-28s %10d %10.1f %10.1f\n", "sqlite3 shell CSV", kRows, Median(shellCsv), size("shell.csv"));
    std::printf("%-28s %10d %10.1f %10.1f\n", "sqlite3 shell HTML", kRows, Median(shellHtml), size("shell.html"));
    std::printf("%-28s %10d %10.1f %10.1f\n", "sqlite3 shell CSV", kXlsRows, Median(shellXlsRows),
                size("shell-sheet.csv"));

    std::printf("\nratio to the shell (1.0 = as fast as the shell)           aim\n");
    std::printf("%-40s %8.2f %8s\n", "CSV / shell CSV", Median(csv) / Median(shellCsv), "<= 1.5");
    std::printf("%-40s %8.2f %8s\n", "HTML / shell HTML", Median(html) / Median(shellHtml), "<= 2");
    std::printf("%-40s %8.2f\n", "HTML / shell CSV", Median(html) / Median(shellCsv));
    std::printf("%-40s %8.2f %8s\n", "XLS / shell CSV of the same rows", Median(xls) / Median(shellXlsRows),
                "<= 3");

    const double growth = static_cast<double>(large.peakKb) / static_cast<double>(std::max(small.peakKb, 1L));
    std::printf("\nCSV export in a process of its own     rows         ms   peak RSS MB\n");
    std::printf("%-32s %10d %10.1f %10.1f\n", "export CSV", kRows, small.ms, small.peakKb / 1024.0);
    std::printf("%-32s %10d %10.1f %10.1f\n", "export CSV", kLargeRows, large.ms, large.peakKb / 1024.0);
    std::printf("%-32s %10d %10.1f\n", "sqlite3 shell CSV", kLargeRows, largeShell);
    std::printf("%-40s %8.2f %8s\n", "peak RSS at 1,000,000 / at 100,000", growth, "<= 1.2");
    std::printf("%-40s %8.2f\n", "CSV / shell CSV at 1,000,000 (one run)", large.ms / largeShell);

    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
