#pragma once
// Console mode ends on the Escape key. On a terminal, input is taken key by
// key without echo while waiting, and the terminal's own mode comes back when
// the wait ends or a signal ends the program. From anything else (a pipe, a
// file) an Escape byte or the end of the input ends the wait.

namespace svc {

class CConsoleInput {
public:
    // Blocks until Escape (or end of input, or a read error) on fd.
    static void WaitForEscape(int fd);
};

} // namespace svc
