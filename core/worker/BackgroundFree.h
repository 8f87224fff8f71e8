#pragma once
// Frees large results off the window's thread. A million rows read for a
// window that closed before it took them cost the window a second to free
// (millions of small allocations); handed here, they are freed on a thread
// of the process's own, one after another, while the window goes on.
//
// The thread starts at the first hand-over and ends with the program (its
// static destruction), after freeing what it still holds.

#include <functional>
#include <memory>
#include <utility>

namespace msg {

// Runs `drop` (which frees what it owns) on the freeing thread.
void FreeInBackground(std::function<void()> drop);

// A shared value whose last owner, on whatever thread, hands it to the
// freeing thread instead of freeing it there.
template <class T>
std::shared_ptr<T> MakeSharedFreedInBackground(T value = T())
{
    return std::shared_ptr<T>(new T(std::move(value)), [](T* held) { FreeInBackground([held] { delete held; }); });
}

} // namespace msg
