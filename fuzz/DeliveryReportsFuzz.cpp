// The delivery-report reader on a real store: a report read and written back
// as the gateway writes it reads back equal, and applying the reports changes
// exactly the rows they name, each to its last report's time.

#include "core/gateway/DeliveryReports.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/StoreSupport.h"

#include <cstdio>
#include <map>

namespace {

// The calendar date of a day count since 1970-01-01 (the inverse of DaysFromCivil).
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

std::string DateText(std::int64_t seconds)
{
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const std::int64_t rest = seconds - days * 86400;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld/%02u/%02u %02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                  static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    return text;
}

std::string Element(const msg::DeliveryReport& r)
{
    return "<dlr messageid=\"APP:" + std::to_string(r.pkId) + "\" sentdate=\"2024/01/01 00:00:00\" donedate=\""
           + DateText(r.statusTime) + "\" status=\"" + r.status + "\" err=\"000\"/>";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const auto reports = msg::ReadDeliveryReports(reply);

    std::string again;
    for (const auto& r : reports) {
        FUZZ_CHECK(r.pkId >= 0 && !r.status.empty() && r.status.find('"') == std::string::npos);
        // A second (leap) second of 60 is accepted and runs into the next minute.
        again += Element(r) + "\r\n";
    }
    const auto back = msg::ReadDeliveryReports(again);
    FUZZ_CHECK(back.size() == reports.size());
    for (std::size_t i = 0; i < reports.size(); ++i) {
        FUZZ_CHECK(back[i].pkId == reports[i].pkId);
        FUZZ_CHECK(back[i].statusTime == reports[i].statusTime);
        FUZZ_CHECK(back[i].status == reports[i].status);
    }

    // On the store: one Sent Items row per report's id, and one that no report names.
    auto& db = fuzz::Store();
    db.Exec("DELETE FROM tblSentItems;");
    std::map<std::int64_t, std::int64_t> lastTime;
    for (const auto& r : reports)
        lastTime[r.pkId] = r.statusTime;
    for (const auto& [pkId, time] : lastTime)
        db.Exec("INSERT INTO tblSentItems(`PKID`, `FROM`, `TO`, `MESSAGE`, `fkStatusId`, `STATUSTIME`) VALUES ("
                + std::to_string(pkId) + ", 'S', '1', 'm', 0, -1);");
    db.Exec("INSERT INTO tblSentItems(`FROM`, `TO`, `MESSAGE`, `fkStatusId`, `STATUSTIME`) VALUES "
            "('S', '1', 'untouched', 0, -1);");
    FUZZ_CHECK(msg::ParseDeliveryReports(reply, db) == !reports.empty());
    FUZZ_CHECK(fuzz::StoreValue("SELECT count(*) FROM tblSentItems") == std::to_string(lastTime.size() + 1));
    FUZZ_CHECK(fuzz::StoreValue("SELECT STATUSTIME FROM tblSentItems WHERE MESSAGE = 'untouched'") == "-1");
    for (const auto& [pkId, time] : lastTime)
        FUZZ_CHECK(fuzz::StoreValue("SELECT STATUSTIME FROM tblSentItems WHERE PKID = " + std::to_string(pkId))
                   == std::to_string(time));
    return 0;
}
