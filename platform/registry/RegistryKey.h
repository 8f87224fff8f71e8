#pragma once
// The current user's registry, kept as files under $XDG_CONFIG_HOME: every key
// is a folder, every value a file holding its bytes exactly. Key and value
// names are matched without regard to ASCII case, as the registry does; they
// are escaped before they become file names, so no name can reach outside the
// store. Folders are 0700 and value files 0600; a value is replaced by writing
// a temporary file beside it and renaming it over the old one, so a reader
// sees either the old bytes or the new ones.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The folder of the store: $XDG_CONFIG_HOME/Messenger/registry.
std::filesystem::path RegistryRoot();

class RegistryKey {
public:
    // Opens the key (names separated by '\'), creating it and its parents when
    // missing; `existed` tells whether it was there before. Empty when the path
    // holds an empty name or the folders cannot be made (`error` says why).
    static std::optional<RegistryKey> OpenOrCreate(std::string_view path, bool* existed = nullptr,
                                                   std::string* error = nullptr);

    // False when the value is missing or cannot be read.
    bool QueryValue(std::string_view name, std::string& bytes) const;
    // Creates or replaces the value. False (with the reason) when it could not be written.
    bool SetValue(std::string_view name, std::string_view bytes, std::string* error = nullptr) const;

    const std::filesystem::path& folder() const { return folder_; }

private:
    explicit RegistryKey(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path ValueFile(std::string_view name) const;

    std::filesystem::path folder_;
};

} // namespace platform
