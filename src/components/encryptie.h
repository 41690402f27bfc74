#pragma once

#include <array>
#include <stdexcept>
#include <string>

namespace gb {

// The one key with which every window scrambles, so that what one window scrambles another unscrambles.
inline constexpr const char* SysteemSleutel = "0bygqmkclbbqkoqdpyijrheqmhoipgawowwezvuehrcptysywvswkbnqaadeskw";

// Input that cannot be unscrambled: tampered, truncated, foreign, or scrambled with another key.
class ScrambleError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Scrambles passwords and files with authenticated encryption (XChaCha20-Poly1305, key derived from the key
// text with BLAKE2b-256, a fresh random nonce each call). The formats are described in docs/scrambling.md.
// The extra text argument is accepted and ignored, as every caller passes it empty.
class Encryptie
{
public:
    Encryptie();
    ~Encryptie();
    Encryptie(const Encryptie&) = delete;
    Encryptie& operator=(const Encryptie&) = delete;

    void ZetSleutel(const std::string& sleutel);

    // "v1:" followed by base64 of nonce and ciphertext; printable ASCII.
    std::string Versleutel(const std::string& tekst, const std::string& extra = {}) const;
    // Throws ScrambleError for anything that is not a scrambled text made with this key.
    std::string Ontsleutel(const std::string& versleuteld, const std::string& extra = {}) const;

    // Write the whole destination file atomically and leave the source in place; a scrambled destination gets the
    // permissions of a file with passwords (FileAccess::Secret). Throw FileError when a file cannot be read or
    // written, ScrambleError when the source cannot be unscrambled.
    void VersleutelBestand(const std::string& bron, const std::string& doel, const std::string& extra = {}) const;
    void OntsleutelBestand(const std::string& bron, const std::string& doel, const std::string& extra = {}) const;
    // The unscrambled content of the file `bron`, in memory only: nothing is written. Throws as OntsleutelBestand
    // does. The caller wipes the plain text once used.
    std::string OntsleutelInhoud(const std::string& bron, const std::string& extra = {}) const;

private:
    void RequireKey() const;

    std::array<unsigned char, 32> m_key {};
    bool m_hasKey = false;
};

// One instance keyed with the system key, made when first asked for, for the code that is no window: the tool, the
// login check, the tools and the tests. (Each window keys an instance of its own.)
const Encryptie& SysteemEncryptie();

// The two file-system questions the windows ask.
bool MapBestaat(const std::string& folder);
bool BestandBestaat(const std::string& file);

} // namespace gb
