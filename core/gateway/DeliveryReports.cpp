#include "core/gateway/DeliveryReports.h"

#include "core/db/MessageDb.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace msg {
namespace {

// The status table names a status by its language text, or by its key where
// that text is missing, empty or shared with another key; a report's key finds
// its row either way, the text first.
constexpr const char* kApplyReport =
    "UPDATE tblSentItems SET `fkStatusId` = (SELECT `pkId` FROM tblSentStatus WHERE `STATUS` IN (translate(?1), ?1) "
    "ORDER BY `STATUS` = ?1 LIMIT 1), `STATUSTIME` = ?2 WHERE pkId = ?3;";

class CReportScanner {
public:
    CReportScanner(const std::string& text, std::size_t pos) : text_(text), pos_(pos) {}

    std::size_t Pos() const { return pos_; }

    void SkipBlanks()
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }

    bool Char(char c)
    {
        if (pos_ >= text_.size() || text_[pos_] != c)
            return false;
        ++pos_;
        return true;
    }

    // An attribute opening: blanks, then name="
    bool Attribute(const std::string& name)
    {
        SkipBlanks();
        if (text_.compare(pos_, name.size() + 2, name + "=\"") != 0)
            return false;
        pos_ += name.size() + 2;
        return true;
    }

    // Decimal digits, at most `width` of them (0: no limit), at least one.
    bool Digits(std::size_t width, std::int64_t& out)
    {
        const std::size_t start = pos_;
        std::int64_t v = 0;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))
               && (width == 0 || pos_ - start < width)) {
            if (v > (INT64_MAX - 9) / 10)
                return false;
            v = v * 10 + (text_[pos_++] - '0');
        }
        out = v;
        return pos_ > start;
    }

    // "YYYY/MM/DD hh:mm:ss" as UTC seconds.
    bool Date(std::int64_t& seconds)
    {
        std::int64_t y, mo, d, h, mi, s;
        if (!Digits(4, y) || !Char('/') || !Digits(2, mo) || !Char('/') || !Digits(2, d))
            return false;
        SkipBlanks();
        if (!Digits(2, h) || !Char(':') || !Digits(2, mi) || !Char(':') || !Digits(2, s))
            return false;
        if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
            return false;
        seconds = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600
                  + mi * 60 + s;
        return true;
    }

    // One or more characters up to the next '"'.
    bool Quoted(std::string& out)
    {
        const auto end = text_.find('"', pos_);
        if (end == std::string::npos || end == pos_)
            return false;
        out = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return true;
    }

private:
    const std::string& text_;
    std::size_t pos_;
};

// Reads one report whose message id opens at `quote`; `end` is set past its "/>".
bool ReadReport(const std::string& reply, std::size_t quote, DeliveryReport& report, std::size_t& end)
{
    // The id's colon is looked for only up to the end of this element: a
    // search to the end of the reply for every element without one would
    // make a long reply of such elements cost time by the square of its size.
    const auto elementEnd = std::min(reply.find("/>", quote + 1), reply.size());
    const auto colon = std::string_view(reply.data(), elementEnd).find(':', quote + 1);
    if (colon == std::string_view::npos)
        return false;
    CReportScanner s(reply, colon + 1);
    std::int64_t sent = 0;
    if (!s.Digits(0, report.pkId) || !s.Char('"'))
        return false;
    if (!s.Attribute("sentdate") || !s.Date(sent) || !s.Char('"'))
        return false;
    if (!s.Attribute("donedate") || !s.Date(report.statusTime) || !s.Char('"'))
        return false;
    if (!s.Attribute("status") || !s.Quoted(report.status))
        return false;
    const auto close = reply.find("/>", s.Pos());
    if (close == std::string::npos)
        return false;
    end = close + 2;
    return true;
}

} // namespace

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::vector<DeliveryReport> ReadDeliveryReports(const std::string& reply)
{
    std::vector<DeliveryReport> reports;
    std::size_t pos = 0;
    for (;;) {
        const auto quote = reply.find('"', pos);
        if (quote == std::string::npos)
            break;
        DeliveryReport report;
        std::size_t end = 0;
        if (ReadReport(reply, quote, report, end)) {
            reports.push_back(std::move(report));
            pos = end;
            continue;
        }
        // Not readable: skip to the end of this element, if it has one.
        const auto close = reply.find("/>", quote);
        if (close == std::string::npos)
            break;
        pos = close + 2;
    }
    return reports;
}

bool ParseDeliveryReports(const std::string& reply, CMessageDb& db)
{
    const std::vector<DeliveryReport> reports = ReadDeliveryReports(reply);
    return !reports.empty() && ApplyDeliveryReports(reports, db);
}

bool ApplyDeliveryReports(const std::vector<DeliveryReport>& reports, CMessageDb& db)
{
    try {
        return db.RunInTransaction([&] {
            CStatement update;
            if (!db.Prepare(kApplyReport, update))
                return false;
            for (const auto& r : reports) {
                update.Reset();
                update.BindText(1, r.status);
                update.BindInt64(2, r.statusTime);
                update.BindInt64(3, r.pkId);
                if (update.Step() != SQLITE_DONE)
                    return false;
            }
            return true;
        });
    } catch (...) {
        // The transaction has been rolled back; the reports stay unapplied.
        return false;
    }
}

} // namespace msg
