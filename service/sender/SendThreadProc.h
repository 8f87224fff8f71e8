#pragma once
// The sender's thread body, as the controller runs it.

namespace svc {

class CServiceController;

// 1 when ODBC is not connected ("ODBC Error"), else 0.
unsigned SendThreadProc(CServiceController& controller);

} // namespace svc
