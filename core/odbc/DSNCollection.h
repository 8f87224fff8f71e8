#pragma once
// The ODBC data sources of the machine, walked one by one for the schedule
// settings dialog. Failures are reported only through the last return code and
// the last message; nothing here shows anything.

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace msg {

class CDSNCollection {
public:
    CDSNCollection();
    virtual ~CDSNCollection();
    CDSNCollection(const CDSNCollection&) = delete;
    CDSNCollection& operator=(const CDSNCollection&) = delete;

    // The name of the first (next) data source; empty when there is none or on
    // failure (see LastCode and LastMessage).
    std::u16string GetFirstDsn();
    std::u16string GetNextDsn();

    // 0 (SQL_SUCCESS) after any successful call, also when the driver manager
    // added information; otherwise the failing call's ODBC return code.
    SQLRETURN LastCode() const { return code_; }
    const std::u16string& LastMessage() const { return message_; }

private:
    SQLRETURN Fetch(SQLUSMALLINT direction, std::u16string& name);
    void Fail(SQLRETURN code, const char16_t* message);
    std::u16string ErrorDiagnostic() const;

    SQLHENV env_ = SQL_NULL_HENV;
    std::u16string message_;
    SQLRETURN code_ = SQL_SUCCESS;
};

} // namespace msg
