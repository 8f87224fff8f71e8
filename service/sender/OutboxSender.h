#pragma once
// Sends the Outbox of the client's database to the gateway, batch by batch,
// and files every result the gateway returns, through the send path both
// programs share. The service adds its own: recipients that are not phone
// numbers stay behind (and are logged), and every step is a log line.

#include "core/send/OutboxStore.h"
#include "platform/pipe/PipeEvent.h"
#include "service/data/WorkerLink.h"
#include "service/data/SqliteDb.h"
#include "service/sender/GatewayExchange.h"
#include "service/sender/SmsXmlRequest.h"

#include <functional>
#include <string>
#include <vector>

namespace svc {

struct GatewaySettings {
    GatewayEndpoint endpoint;
    std::string gatewayHost;   // named in the Host header
    std::string appHash;
};

// The gateway of the installation's configuration file (messenger.conf);
// lines of it that could not be read are added to `errors`.
GatewaySettings LoadGatewaySettings(std::vector<std::string>* errors = nullptr);

class COutboxSender {
public:
    static constexpr int kBatchSize = msg::kSendBatchSize;

    // `account` is asked for the current account before every batch.
    COutboxSender(CSqliteDb& db, GatewaySettings gateway,
                  std::function<GatewayAccount()> account, LogSink log,
                  const platform::PipeEvent* stop);

    // Sends every Outbox row whose recipient is a phone number (digits with an
    // optional leading +); the others stay in the Outbox and are logged. A batch
    // that files no result, or whose filing fails, ends the round. The number
    // of rows filed.
    int SendOutbox();
    // Files the results an earlier run kept beside the store, as soon as the
    // store is open, and logs what became of them; the rows filed (the
    // client is told to read its lists again then).
    int FileKeptResults();

private:
    void LogSkippedRecipients();
    void Log(const std::string& line) const;

    CSqliteDb& db_;
    GatewaySettings gateway_;
    std::function<GatewayAccount()> account_;
    LogSink log_;
    const platform::PipeEvent* stop_;
};

} // namespace svc
