#pragma once

#include <functional>
#include <string>

namespace gb::test {

// Runs `probe` in a child process that may not look into `folder`: the folder's permissions are taken away
// for the time of the call and, since permissions do not stop root, a child of root runs as user nobody.
// Returns what the probe returned, or the text of the exception it threw.
std::string WithoutAccessTo(const std::string& folder, const std::function<std::string()>& probe);

// Runs `probe` in a child process, as user nobody when this process runs as root (whom permissions do not stop).
// Returns what the probe returned, or the text of the exception it threw.
std::string AsNobody(const std::function<std::string()>& probe);

} // namespace gb::test
