#pragma once
// A window's change of Outbox rows runs only after the results a send kept
// beside the store are filed (msg::FileKeptResults), and never on a row whose
// result stays kept: that message was accepted by the gateway, and moved to
// Drafts and sent, or changed, it would go out again. The change's box then
// says what was filed and why the command was refused.

#include "ui/base/AppObjects.h"
#include "ui/views/StoreChange.h"

#include "core/send/KeptFiling.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct KeptCheck {
    msg::KeptFilingOutcome outcome;
    std::vector<std::int64_t> refused;   // chosen rows whose results stay kept
    std::string error;                   // they could not be looked up
};

// Wraps `change`, whose Outbox rows meet `rows` (fixed SQL on tblOutbox;
// "0" for a change that only adds rows): on the worker the kept results are
// filed first, and the change is left out when rows of it stay kept.
StoreChange KeptFirst(std::shared_ptr<KeptCheck> check, std::string rows, StoreChange change);

// What the box after the change says about it; empty when nothing was
// filed, held, dropped or refused.
QString KeptCheckText(const AppObjects& app, const KeptCheck& check);

// Shows that text, when there is one.
void ShowKeptCheck(QWidget* owner, const AppObjects& app, const KeptCheck& check);
