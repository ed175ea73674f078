#pragma once
// The small files the online client keeps in the data folder: its account and the
// results the server has not acknowledged yet.
#include <filesystem>
#include <optional>
#include <string>

namespace zt {

/// Writes `text` to `path` whole or not at all (a temporary file renamed into place),
/// readable and writable by the player alone (0600). False when it could not.
bool WritePrivate(const std::filesystem::path& path, const std::string& text);
/// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path);
/// A run id comes from the server: it names a file only when it is plainly a name.
bool SafeId(const std::string& id);

}  // namespace zt
