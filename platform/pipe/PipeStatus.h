#pragma once
// Outcome of an operation on the local pipe stand-in. The error number of an
// Error outcome is kept by the object that reported it (LastError()).

namespace platform {

enum class PipeStatus {
    Ok,
    Closed,    // the peer went away (or an empty message arrived, which reads the same)
    TimedOut,
    Stopped,   // the stop event was set
    Refused,   // a peer of another user (or a socket in a folder not ours): closed at once
    Error,
};

} // namespace platform
