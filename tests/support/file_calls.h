#pragma once

#include <string>

namespace gb::test {

// The test program stands in for the C library's rename, unlink and remove (see file_calls.cpp): it counts renames and
// can make the removal of one file fail, as a network share or a file system error would.
int RenameCount();
void FailUnlinkOf(const std::string& path, int error);
void StopFailing();

} // namespace gb::test
