#include "fuzz/StoreSupport.h"

#include "core/lang/LanguageTable.h"
#include "fuzz/FuzzSupport.h"

namespace fuzz {

msg::CMessageDb& Store()
{
    static msg::CLanguageTable language;
    static msg::CMessageDb* db = [] {
        auto* store = new msg::CMessageDb(language);
        FUZZ_CHECK(store->Open((PrivateFolder() / "db.db").string()));
        // A scratch file: no need to wait for the disk on every change.
        store->Exec("PRAGMA synchronous = OFF;");
        return store;
    }();
    return *db;
}

std::string StoreValue(const std::string& sql)
{
    const auto rows = Store().QueryRows(sql);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

} // namespace fuzz
