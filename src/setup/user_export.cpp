#include "user_export.h"

#include "components/atomic_file.h"
#include "components/encryptie.h"
#include "components/file_error.h"
#include "components/secret_string.h"
#include "editor/schedule.h"
#include "settings/settings.h"
#include "users/database_error.h"
#include "users/record_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iconv.h>
#include <optional>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gb {
namespace {

// The columns of the line, in order. Days get a closed day where they are Null or empty, the others a blank.
constexpr std::array<const char*, ExportFieldCount> ExportColumns
    = {"voornaam",  "achternaam", "radionaam", "adres", "postcode", "gemeente", "tel", "gsm", "email", "funktie",
       "opmerking", "paswoord",   "level",     "ma",    "di",       "wo",       "do",  "vr",  "za",    "zo"};
constexpr int RadioNameField = 2;
constexpr int RemarkField = 10;
constexpr int PasswordField = 11;
// How much of the file is made before it is written.
constexpr std::size_t PartSize = 64 * 1024;
constexpr int FirstDayField = 13;

// Converts UTF-8 to Windows-1252 with one iconv descriptor.
class Windows1252
{
public:
    Windows1252()
        : m_cd(iconv_open("WINDOWS-1252", "UTF-8"))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            throw FileError("De tekenset Windows-1252 is op dit systeem niet beschikbaar.");
        }
    }
    ~Windows1252() { iconv_close(m_cd); }
    Windows1252(const Windows1252&) = delete;
    Windows1252& operator=(const Windows1252&) = delete;

    // Appends `utf8` in Windows-1252; false when a character became "?".
    template<typename Text> bool Append(std::string_view utf8, Text& out)
    {
        if (std::ranges::all_of(utf8, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            out += utf8; // plain ASCII is the same in both
            return true;
        }
        bool whole = true;
        char* in = const_cast<char*>(utf8.data());
        std::size_t inLeft = utf8.size();
        while (inLeft > 0) {
            const std::size_t start = out.size();
            out.resize(start + inLeft);
            char* target = out.data() + start;
            std::size_t outLeft = inLeft;
            const std::size_t result = iconv(m_cd, &in, &inLeft, &target, &outLeft);
            out.resize(out.size() - outLeft);
            if (result != static_cast<std::size_t>(-1)) {
                continue;
            }
            if (errno == E2BIG) {
                continue; // Windows-1252 never takes more bytes than UTF-8; go round for the rest
            }
            // A character Windows-1252 cannot hold, or broken UTF-8: one "?" for the whole character.
            out += '?';
            whole = false;
            const std::size_t skip = CharacterLength(std::string_view(in, inLeft));
            in += skip;
            inLeft -= skip;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        return whole;
    }

private:
    // The bytes of the (possibly broken) character at the start of `text`: its lead byte and the
    // continuation bytes that follow it, as many as the lead byte announces.
    static std::size_t CharacterLength(std::string_view text)
    {
        const auto lead = static_cast<unsigned char>(text[0]);
        const std::size_t announced = lead >= 0xF0 && lead <= 0xF4 ? 4
            : lead >= 0xE0 && lead < 0xF0                          ? 3
            : lead >= 0xC2 && lead < 0xE0                          ? 2
                                                                   : 1;
        std::size_t length = 1;
        while (length < announced && length < text.size()
               && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            ++length;
        }
        return length;
    }

    iconv_t m_cd;
};

// The remark with each of its line breaks (CR LF, CR or LF) as LF alone: every CR LF of the file then ends a user,
// and the import joins the remark's lines again. Null when it holds no CR.
std::optional<std::string> RemarkLineBreaks(std::string_view remark)
{
    if (remark.find('\r') == std::string_view::npos) {
        return std::nullopt;
    }
    std::string text;
    for (std::size_t i = 0; i < remark.size(); ++i) {
        if (remark[i] != '\r') {
            text += remark[i];
        } else if (i + 1 >= remark.size() || remark[i + 1] != '\n') {
            text += '\n';
        }
    }
    return text;
}

// Appends the line of `fields` to `file`; returns the fields (a bit each, field 1 the lowest) that lost a character
// to "?". The plain password goes straight into `file`, a buffer that is wiped when it goes.
template<typename Text> std::uint32_t JoinLine(const ExportFields& fields, Windows1252& encoding, Text& file)
{
    std::uint32_t lossy = 0;
    for (int i = 0; i < ExportFieldCount; ++i) {
        if (i > 0) {
            file += ';';
        }
        const auto remark = i == RemarkField ? RemarkLineBreaks(fields[i]) : std::nullopt;
        if (!encoding.Append(remark ? *remark : fields[i], file)) {
            lossy |= 1u << i;
        }
    }
    file += "\r\n";
    return lossy;
}

// The fields (a bit each) that hold a separator or a line break where the import cannot read one back: anywhere
// but in the remark.
std::uint32_t Unreadable(const ExportFields& fields)
{
    std::uint32_t unreadable = 0;
    for (int i = 0; i < ExportFieldCount; ++i) {
        if (i != RemarkField && fields[i].find_first_of(";\r\n") != std::string::npos) {
            unreadable |= 1u << i;
        }
    }
    return unreadable;
}

std::string ColumnsOf(std::uint32_t fields)
{
    std::string columns;
    for (int i = 0; i < ExportFieldCount; ++i) {
        if (fields & (1u << i)) {
            columns += (columns.empty() ? "" : ", ") + std::string(ExportColumns[i]);
        }
    }
    return columns;
}

} // namespace

std::string ExportFolder(const std::string& dataFolder)
{
    return FileIn(dataFolder, "export");
}

std::string ExportFile(const std::string& dataFolder)
{
    return FileIn(dataFolder, "export/users.exp");
}

std::string ToWindows1252(std::string_view utf8)
{
    Windows1252 encoding;
    std::string out;
    encoding.Append(utf8, out);
    return out;
}

std::string DescribeExportWarnings(const std::vector<ExportWarning>& warnings, std::size_t listed)
{
    if (warnings.empty()) {
        return {};
    }
    std::string text = "Niet alles staat in het exportbestand zoals het in de database staat; bij het inlezen komen "
                       "deze waarden anders terug:\n";
    for (std::size_t i = 0; i < warnings.size() && i < listed; ++i) {
        const ExportWarning& warning = warnings[i];
        text += "  " + warning.radionaam + " (id " + std::to_string(warning.id) + "):";
        if (!warning.beyondWindows1252.empty()) {
            text += " tekens buiten Windows-1252, geschreven als \"?\", in " + warning.beyondWindows1252;
        }
        if (!warning.withSeparator.empty()) {
            text += std::string(warning.beyondWindows1252.empty() ? "" : ";") + " \";\" of een regeleinde in "
                + warning.withSeparator + " (alleen de opmerking mag dat bevatten)";
        }
        text += "\n";
    }
    if (warnings.size() > listed) {
        text += "  en nog " + std::to_string(warnings.size() - listed) + " gebruiker(s)\n";
    }
    return text;
}

void SchrijfExport(const ExportFields& fields, std::string& file)
{
    Windows1252 encoding;
    JoinLine(fields, encoding, file);
}

ExportResult ExportUsers(RecordSource& users, const Encryptie& scrambler, const std::string& dataFolder,
                         std::vector<ExportWarning>* warnings)
{
    const std::string folder = ExportFolder(dataFolder);
    std::error_code error;
    if (!MapBestaat(folder) && !std::filesystem::create_directories(folder, error)) {
        ThrowFileError("Kan de map niet maken", folder, error.value());
    }
    return ExportUsersTo(users, scrambler, ExportFile(dataFolder), LinkScope::SameFolder, warnings);
}

namespace {

// Where the export's lines go: a file that replaces the old one only when it is complete, or standard output.
class ExportOutput
{
public:
    ExportOutput(const std::string& file, LinkScope scope)
    {
        if (!IsStandardOutput(file)) {
            m_file.emplace(file, FileAccess::OwnerOnly, scope);
        }
    }

    void Write(std::string_view bytes)
    {
        if (m_file) {
            m_file->Write(bytes);
            return;
        }
        WriteStandardOutput(bytes);
    }

    void Commit()
    {
        if (m_file) {
            m_file->Commit();
        }
    }

private:
    std::optional<AtomicFileWriter> m_file;
};

// An empty table leaves no export: the old file goes, or a link of its name (never the file it points at).
void RemoveOldExport(const std::string& file, LinkScope scope)
{
    struct stat info
    {
    };
    if (IsStandardOutput(file) || ::lstat(file.c_str(), &info) != 0) {
        return;
    }
    const int removal = S_ISLNK(info.st_mode) ? (::unlink(file.c_str()) == 0 ? 0 : errno) : RemoveFile(file, scope);
    if (removal != 0 && removal != ENOENT) {
        ThrowFileError("Kan het oude bestand niet verwijderen", file, removal);
    }
}

} // namespace

ExportResult ExportUsersTo(RecordSource& users, const Encryptie& scrambler, const std::string& file, LinkScope scope,
                           std::vector<ExportWarning>* warnings)
{
    // Refused before any work: a link the rule does not follow, a device, a FIFO.
    if (!IsStandardOutput(file)) {
        WriteTarget(file, scope);
    }
    // The source may have been refreshed long ago: users come and go in other windows and programs.
    users.Refresh();
    if (users.RecordCount() <= 0) {
        RemoveOldExport(file, scope);
        return ExportResult::EmptyTable;
    }
    std::array<std::size_t, ExportFieldCount> columns {};
    for (int i = 0; i < ExportFieldCount; ++i) {
        const auto column = users.ColumnIndex(ExportColumns[i]);
        if (!column) {
            throw DatabaseError(DatabaseError::Kind::WrongLayout,
                                std::string("De gebruikers hebben geen kolom ") + ExportColumns[i]
                                    + "; er is niets geëxporteerd.");
        }
        columns[i] = *column;
    }
    // The lines go to the file as they are made, a part at a time, so that memory stays flat with the number of
    // users; the file replaces the old one only when it is complete.
    ExportOutput out(file, scope);
    Windows1252 encoding;
    SecretString part; // lines with plain passwords: wiped when it goes
    ExportFields fields;
    for (users.MoveFirst(); !users.Eof(); users.MoveNext()) {
        const std::size_t row = users.AbsolutePosition();
        if (users.Vanished(row)) {
            continue; // deleted by another program while the export reads
        }
        for (int i = 0; i < ExportFieldCount; ++i) {
            const auto value = users.Cell(row, columns[i]);
            if (!value || value->empty()) {
                fields[i] = i >= FirstDayField ? ClosedDay : " ";
            } else if (i == PasswordField) {
                try {
                    fields[i] = scrambler.Ontsleutel(std::string(*value), "");
                } catch (const ScrambleError&) {
                    throw ScrambleError("Het paswoord van gebruiker \"" + users.Fields("radionaam").value_or("")
                                        + "\" (id " + users.Fields("id").value_or("?")
                                        + ") kan niet ontsleuteld worden; er is niets geëxporteerd.");
                }
            } else {
                fields[i] = *value;
            }
        }
        const std::uint32_t lossy = JoinLine(fields, encoding, part);
        const std::uint32_t unreadable = Unreadable(fields);
        if ((lossy || unreadable) && warnings) {
            warnings->push_back({users.IdAt(row), std::string(users.Cell(row, columns[RadioNameField]).value_or("")),
                                 ColumnsOf(lossy), ColumnsOf(unreadable)});
        }
        sodium_memzero(fields[PasswordField].data(), fields[PasswordField].size());
        if (part.size() >= PartSize) {
            out.Write(part);
            sodium_memzero(part.data(), part.size());
            part.clear();
        }
    }
    out.Write(part);
    out.Commit();
    return ExportResult::Written;
}

} // namespace gb
