#pragma once

#include <functional>
#include <string>

namespace gb::test {

// Runs `probe` in a child process that may not look into `folder`: the folder's permissions are taken away
// for the time of the call and, since permissions do not stop root, a child of root runs as user nobody.
// Returns what the probe returned, or the text of the exception it threw.
std::string WithoutAccessTo(const std::string& folder, const std::function<std::string()>& probe);

} // namespace gb::test
