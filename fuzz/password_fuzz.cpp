// The password unscrambler on any text: it returns a password or throws ScrambleError, never crashes; and what
// is scrambled unscrambles to the same text.
#include "components/encryptie.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const gb::Encryptie& scrambler = gb::SysteemEncryptie();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        scrambler.Ontsleutel(text);
    } catch (const gb::ScrambleError&) { }
    if (scrambler.Ontsleutel(scrambler.Versleutel(text)) != text) {
        std::abort();
    }
    return 0;
}
