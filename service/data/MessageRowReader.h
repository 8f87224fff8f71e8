#pragma once
// The rows of a data source's statement read as messages: columns 1 to 3
// (sender, recipient, text) as UTF-16, kept as UTF-8 for the client's
// database, with the text's SIZE and CODING. One reader serves a whole copy
// and reuses its buffers for every row. A copy of many rows can take a while:
// a stop event, when given, is looked at before every row.

#include "service/data/MessageCoding.h"
#include "service/data/OdbcStatement.h"
#include "platform/pipe/PipeEvent.h"

#include <string>

namespace svc {

class CMessageRowReader {
public:
    explicit CMessageRowReader(COdbcStatement& statement, const platform::PipeEvent* stop = nullptr)
        : statement_(statement), stop_(stop)
    {
    }

    // Fetches and reads the next row; false after the last row, when the
    // fetch failed (Failed()) or once the stop is set (Stopped()).
    bool Next();
    bool Failed() const { return !stopped_ && statement_.FetchFailed(); }
    bool Stopped() const { return stopped_; }

    const std::string& From() const { return from_; }
    const std::string& To() const { return to_; }
    const std::string& Message() const { return message_; }
    const MessageCoding& Coding() const { return coding_; }

private:
    COdbcStatement& statement_;
    const platform::PipeEvent* stop_;
    bool stopped_ = false;
    std::string from_;
    std::string to_;
    std::string message_;
    MessageCoding coding_;
};

} // namespace svc
