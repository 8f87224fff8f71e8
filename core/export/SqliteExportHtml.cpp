#include "core/export/SqliteExportHtml.h"

namespace msg {

std::string SqliteExportHtml::Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c); break;
        }
    }
    return out;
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
    WriteText("<th>" + Escape(text) + "</th>");
}

void SqliteExportHtml::DataCell(int, int, std::string_view text)
{
    WriteText("<td>" + Escape(text) + "</td>");
}

void SqliteExportHtml::IdCell(int, int, std::string_view text)
{
    WriteText("<td>" + Escape(Prefix()) + ":" + Escape(text) + "</td>");
}

} // namespace msg
