// The file unscrambler on any file: it writes the plain file or throws ScrambleError, never crashes.
#include "components/encryptie.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The folder is made once per process and reused by every input, so each run overwrites the
    // same two files instead of filling the temp directory.
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "gb-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::abort();
        }
        return pattern;
    }();
    const std::string source = folder + "/userlevels.sec";
    {
        // The inner scope closes the stream before unscrambling, so the whole input is on disk
        // when it is read.
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        gb::SysteemEncryptie().OntsleutelBestand(source, folder + "/userlevels.ini");
    } catch (const gb::ScrambleError&) { }
    return 0;
}
