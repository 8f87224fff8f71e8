#pragma once
// A real file system of a few megabytes (tmpfs mounted on a temporary
// folder), for what only a disk that is really full shows: SQLite keeps the
// pages of a transaction in memory until it commits, so a limit on the
// store's own size cannot stand in for it. Mounting needs root (the test
// run here and in CI is root); elsewhere Mounted() is false and says why.

#include "tests/support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

class SmallFileSystem {
public:
    explicit SmallFileSystem(std::uint64_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& WhyNot() const { return whyNot_; }
    const std::filesystem::path& path() const { return dir_.path(); }

    // Fills the file system with one file until about `leave` bytes are free.
    bool FillLeaving(std::uint64_t leave);
    // Removes that file again.
    void Unfill();
    // Mounts it again read-only: nothing in it may be written, made or
    // removed, whoever asks (root included).
    bool MakeReadOnly();

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string whyNot_;
};

} // namespace testsupport
