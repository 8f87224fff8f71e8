#pragma once
// A temporary folder removed with its content at the end of the scope.

#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the scope and puts the old value back after it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

// Points XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR at fresh folders
// inside one temporary folder, so a test touches nothing of the user's.
class IsolatedUserDirs {
public:
    IsolatedUserDirs();

    std::filesystem::path config() const { return root_ / "config"; }
    std::filesystem::path data() const { return root_ / "data"; }
    std::filesystem::path runtime() const { return root_ / "runtime"; }
    const std::filesystem::path& root() const { return root_.path(); }

private:
    TempDir root_;
    ScopedEnv config_;
    ScopedEnv data_;
    ScopedEnv runtime_;
};

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& file);
// Writes a whole file; returns false on failure.
bool WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);
// The permission bits (07777) of the path itself, links not followed; a
// failure of the current test when it cannot be read.
unsigned PermissionBits(const std::filesystem::path& path);

} // namespace testsupport
