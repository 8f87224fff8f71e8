#pragma once
// The synchroniser's thread body, as the controller runs it.

namespace svc {

class CServiceController;

// 1 when ODBC is not connected (nothing is logged), else 0.
unsigned SyncThreadProc(CServiceController& controller);

} // namespace svc
