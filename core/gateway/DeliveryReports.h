#pragma once
// The delivery-report reply: one report per element, e.g.
//   <dlr messageid="APPID:15" sentdate="2024/03/01 10:00:00"
//        donedate="2024/03/01 10:01:40" status="DELIVERED" err="000"/>
// Each report sets the status and status time of its Sent Items row.

#include <cstdint>
#include <string>
#include <vector>

namespace msg {

class CMessageDb;

struct DeliveryReport {
    std::int64_t pkId = 0;
    std::int64_t statusTime = 0;   // the done date as UTC, Unix seconds
    std::string status;            // a language key of tblSentStatus
};

// Reads the reports in order. A report that cannot be read (no id number, a
// broken date, no status) is skipped up to its "/>"; reading stops where no
// further report begins.
std::vector<DeliveryReport> ReadDeliveryReports(const std::string& reply);

// Applies the reports in one transaction; a status that is no known key sets
// the row's status to NULL. True once the transaction committed; false when
// nothing was applied (the store's LastError says why).
bool ApplyDeliveryReports(const std::vector<DeliveryReport>& reports, CMessageDb& db);

// Reads the reply's reports and applies them: true when at least one report
// was read and they were committed.
bool ParseDeliveryReports(const std::string& reply, CMessageDb& db);

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);

} // namespace msg
