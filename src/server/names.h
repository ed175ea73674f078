#pragma once
#include <optional>
#include <string>

namespace zt::server {

/// The name trimmed, when it is 1 to 24 characters of printable Unicode (valid UTF-8,
/// no control, formatting or separator characters but the space); otherwise nothing.
std::optional<std::string> CleanName(const std::string& raw);

}  // namespace zt::server
