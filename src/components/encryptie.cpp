/*
 * Scrambles passwords and files with libsodium's XChaCha20-Poly1305. Seal lays out a header, a
 * random 24-byte nonce and the ciphertext with its tag, and Open checks and reverses that layout.
 * Passwords use the text marker as header and are stored as base64 after it. Files use the magic
 * and version byte as header and are written whole through WriteFileAtomically. Every public
 * operation first checks that ZetSleutel has set the key, and plain text held here is wiped with
 * sodium_memzero once it is no longer needed.
 */
#include "encryptie.h"

#include "atomic_file.h"

#include <cstring>
#include <filesystem>
#include <sodium.h>
#include <string_view>
#include <vector>

namespace gb {
namespace {

// Stored in front of every scrambled password and also bound as its associated data, so Ontsleutel
// must put it back in front of the decoded bytes before opening them.
constexpr std::string_view TextMarker = "v1:";
// A scrambled file: magic, version byte, nonce, ciphertext with its tag. Magic and version are also bound to
// the ciphertext as associated data, so neither can be changed unnoticed.
constexpr std::string_view FileMagic = "GBSEC";
constexpr unsigned char FileVersion = 1;
constexpr size_t NonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t TagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// sodium_init runs on the first call only and its outcome is kept; when it failed, every later
// call throws again rather than retrying.
void EnsureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw ScrambleError("De versleutelingsbibliotheek kan niet gestart worden.");
    }
}

// A buffer that is wiped when it goes, for plain text.
struct SecretBuffer
{
    std::vector<unsigned char> bytes;
    explicit SecretBuffer(size_t size)
        : bytes(size)
    { }
    ~SecretBuffer() { sodium_memzero(bytes.data(), bytes.size()); }
};

// The header is authenticated but not encrypted. For a 5-byte plain text and the 6-byte file
// header the result is 6 + 24 + 5 + 16 = 51 bytes.
std::string Seal(const std::array<unsigned char, 32>& key, std::string_view plain, std::string_view header)
{
    std::string out(header.size() + NonceSize + plain.size() + TagSize, '\0');
    std::memcpy(out.data(), header.data(), header.size());
    auto* nonce = reinterpret_cast<unsigned char*>(out.data() + header.size());
    randombytes_buf(nonce, NonceSize);
    unsigned long long sealedSize = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + NonceSize, &sealedSize, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
        reinterpret_cast<const unsigned char*>(header.data()), header.size(), nullptr, nonce, key.data());
    return out;
}

// Opens what Seal made; `sealed` starts with the header. Returns false when it does not authenticate.
bool Open(const std::array<unsigned char, 32>& key, std::string_view sealed, size_t headerSize, SecretBuffer& plain,
          unsigned long long& plainSize)
{
    // Anything shorter than header, nonce and tag cannot authenticate; this check also keeps
    // cipherSize - TagSize below from wrapping around.
    if (sealed.size() < headerSize + NonceSize + TagSize) {
        return false;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data() + headerSize);
    const auto* cipher = nonce + NonceSize;
    const size_t cipherSize = sealed.size() - headerSize - NonceSize;
    plain.bytes.resize(cipherSize - TagSize);
    // The header bytes are passed as associated data, so a changed header fails the tag check just
    // as a changed ciphertext does.
    return crypto_aead_xchacha20poly1305_ietf_decrypt(plain.bytes.data(), &plainSize, nullptr, cipher, cipherSize,
                                                      reinterpret_cast<const unsigned char*>(sealed.data()), headerSize,
                                                      nonce, key.data())
        == 0;
}

// The magic followed by the version byte: six bytes in all.
std::string FileHeader()
{
    std::string header(FileMagic);
    header += static_cast<char>(FileVersion);
    return header;
}

} // namespace

Encryptie::Encryptie()
{
    EnsureSodium();
}

Encryptie::~Encryptie()
{
    sodium_memzero(m_key.data(), m_key.size());
}

void Encryptie::ZetSleutel(const std::string& sleutel)
{
    // The key is the 32-byte unkeyed BLAKE2b hash of the key text, so key text of any length gives
    // a key of the right size, and the same text always gives the same key.
    crypto_generichash(m_key.data(), m_key.size(), reinterpret_cast<const unsigned char*>(sleutel.data()),
                       sleutel.size(), nullptr, 0);
    m_hasKey = true;
}

void Encryptie::RequireKey() const
{
    if (!m_hasKey) {
        throw ScrambleError("Er is geen sleutel ingesteld om mee te versleutelen.");
    }
}

std::string Encryptie::Versleutel(const std::string& tekst, const std::string&) const
{
    RequireKey();
    const std::string sealed = Seal(m_key, tekst, TextMarker);
    // Only nonce and ciphertext are encoded; the marker is already in front as text.
    const std::string_view body = std::string_view(sealed).substr(TextMarker.size());
    const auto variant = sodium_base64_VARIANT_ORIGINAL;
    std::string out(TextMarker);
    // The length libsodium reports counts a terminating NUL, which the strlen below cuts off.
    // Example: a 5-byte password seals to 45 bytes after the marker, which encode to 60
    // characters, so the result is 63 characters long.
    std::string encoded(sodium_base64_encoded_len(body.size(), variant), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                      variant);
    encoded.resize(std::strlen(encoded.c_str()));
    return out + encoded;
}

std::string Encryptie::Ontsleutel(const std::string& versleuteld, const std::string&) const
{
    RequireKey();
    const std::string_view text(versleuteld);
    if (!text.starts_with(TextMarker)) {
        throw ScrambleError("Dit is geen versleuteld paswoord.");
    }
    const std::string_view encoded = text.substr(TextMarker.size());
    // The marker is rebuilt in front because Seal bound it as associated data. The buffer gets the
    // encoded length, which is never less than the decoded length, and is cut to binSize after
    // decoding.
    std::string sealed(TextMarker);
    sealed.resize(TextMarker.size() + encoded.size());
    size_t binSize = 0;
    // No characters are passed as ignorable, so spaces or line breaks inside the text make it fail
    // as damaged.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(sealed.data() + TextMarker.size()), encoded.size(),
                          encoded.data(), encoded.size(), nullptr, &binSize, nullptr, sodium_base64_VARIANT_ORIGINAL)
        != 0) {
        throw ScrambleError("Het versleutelde paswoord is beschadigd.");
    }
    sealed.resize(TextMarker.size() + binSize);
    SecretBuffer plain(0);
    unsigned long long plainSize = 0;
    if (!Open(m_key, sealed, TextMarker.size(), plain, plainSize)) {
        throw ScrambleError("Het versleutelde paswoord is beschadigd of met een andere sleutel gemaakt.");
    }
    return std::string(reinterpret_cast<const char*>(plain.bytes.data()), plainSize);
}

void Encryptie::VersleutelBestand(const std::string& bron, const std::string& doel, const std::string&) const
{
    RequireKey();
    // The plain source is wiped as soon as it is sealed, before the write, so a failing write
    // leaves no copy in this string.
    std::string plain = ReadWholeFile(bron);
    const std::string sealed = Seal(m_key, plain, FileHeader());
    sodium_memzero(plain.data(), plain.size());
    WriteFileAtomically(doel, sealed, FileAccess::Secret);
}

void Encryptie::OntsleutelBestand(const std::string& bron, const std::string& doel, const std::string& extra) const
{
    std::string plain = OntsleutelInhoud(bron, extra);
    // The plain text is wiped whether the write succeeds or throws; the catch rethrows the same
    // exception.
    try {
        WriteFileAtomically(doel, plain, FileAccess::OwnerOnly);
    } catch (...) {
        sodium_memzero(plain.data(), plain.size());
        throw;
    }
    sodium_memzero(plain.data(), plain.size());
}

std::string Encryptie::OntsleutelInhoud(const std::string& bron, const std::string&) const
{
    RequireKey();
    const std::string sealed = ReadWholeFile(bron);
    const std::string header = FileHeader();
    // Checking the magic alone first tells a foreign file apart from one of this program with
    // another version byte: a file that starts with the magic and version 2 gets the version
    // message.
    if (!std::string_view(sealed).starts_with(std::string_view(header).substr(0, FileMagic.size()))) {
        throw ScrambleError("\"" + bron + "\" is geen versleuteld bestand van dit programma.");
    }
    if (!std::string_view(sealed).starts_with(header)) {
        throw ScrambleError("\"" + bron + "\" is met een onbekende versie versleuteld.");
    }
    SecretBuffer plain(0);
    unsigned long long plainSize = 0;
    if (!Open(m_key, sealed, header.size(), plain, plainSize)) {
        throw ScrambleError("\"" + bron + "\" is beschadigd of met een andere sleutel versleuteld.");
    }
    return std::string(reinterpret_cast<const char*>(plain.bytes.data()), plainSize);
}

bool MapBestaat(const std::string& folder)
{
    // The error_code overload keeps this from throwing: a path that cannot be examined counts as
    // no folder.
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error);
}

bool BestandBestaat(const std::string& file)
{
    std::error_code error;
    return !file.empty() && std::filesystem::exists(file, error) && !std::filesystem::is_directory(file, error);
}

// Built on the first call, safely across threads by the rules for local statics, and kept until
// the program ends; every caller shares this one keyed instance.
const Encryptie& SysteemEncryptie()
{
    struct Keyed
    {
        Keyed() { scrambler.ZetSleutel(SysteemSleutel); }
        Encryptie scrambler;
    };
    static const Keyed keyed;
    return keyed.scrambler;
}

} // namespace gb
