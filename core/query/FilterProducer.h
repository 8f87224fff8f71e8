#pragma once
// The owner of a folder query (the list view, the contact browser) narrows
// its statements with the user's search: the query calls the producer each
// time it builds a statement or counts rows, and the producer appends its
// condition (" WHERE (...)" or " AND (...)") to the text.
//
// A producer puts the user's text into the statement only as a quoted SQL
// literal (QuoteSqlText), never as it was typed.

#include <string>

namespace msg {

class CFilterProducer {
public:
    virtual ~CFilterProducer() = default;
    virtual void BuildSearchFilter(std::string& statement) = 0;
};

} // namespace msg
