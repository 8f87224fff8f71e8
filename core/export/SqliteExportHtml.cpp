/*
 * Writes the rows as one HTML table whose cells are delimited by tags, so CellSeparator writes
 * nothing. All markup goes through WriteText, so each "\n" in it ends a line with CR LF. Every
 * cell text goes through the entity table: "a<b & c" becomes "a&lt;b &amp; c".
 */
#include "core/export/SqliteExportHtml.h"

namespace msg {

namespace {

const SqliteExport::Replacements& Entities()
{
    static const auto table = [] {
        SqliteExport::Replacements r{};
        r['&'] = "&amp;";
        r['<'] = "&lt;";
        r['>'] = "&gt;";
        r['"'] = "&quot;";
        return r;
    }();
    return table;
}

} // namespace

void SqliteExportHtml::Escaped(std::string_view text)
{
    WriteText(text, Entities());
}

void SqliteExportHtml::BeginDocument()
{
    WriteText("<html>\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf8\"/></head>\n"
              "<body>\n<table border=\"1\">\n");
}

void SqliteExportHtml::EndDocument()
{
    WriteText("</table>\n</body>\n</html>\n");
}

void SqliteExportHtml::BeginRow()
{
    WriteText("<tr>");
}

void SqliteExportHtml::EndRow()
{
    WriteText("</tr>\n");
}

void SqliteExportHtml::HeaderCell(int, int, std::string_view text)
{
    WriteText("<th>");
    Escaped(text);
    WriteText("</th>");
}

void SqliteExportHtml::DataCell(int, int, std::string_view text)
{
    WriteText("<td>");
    Escaped(text);
    WriteText("</td>");
}

// The prefix and the pkid are escaped separately, with the ":" between them.
void SqliteExportHtml::IdCell(int, int, std::string_view text)
{
    WriteText("<td>");
    Escaped(Prefix());
    WriteText(":");
    Escaped(text);
    WriteText("</td>");
}

} // namespace msg
