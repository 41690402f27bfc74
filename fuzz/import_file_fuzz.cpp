// The import's reading of any file: a refusal of a file that is no text, else a plan whose users and refused lines lie
// within the file and in its order, each radio name once, no value but the remark holding a separator or a line
// break (no user takes fields of another line), and a Windows-1252 decoding that the export's encoding undoes.
#include "components/encryptie.h"
#include "components/file_error.h"
#include "require.h"
#include "setup/user_export.h"
#include "setup/user_import.h"
#include "users/schema.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdlib.h>
#include <string>

using gb::fuzz::Require;

namespace {

constexpr std::size_t RemarkColumn = 10;

// A temporary folder with an empty users database, made once and removed when the fuzzer ends.
struct Files
{
    Files()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "gb-fuzz-import-XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr);
        folder = pattern;
        file = folder + "/users.exp";
        database = folder + "/users.mdb";
        gb::CreateUsersDatabase(database);
    }
    ~Files()
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    std::string folder;
    std::string file;
    std::string database;
};

std::string Lower(std::string text)
{
    std::ranges::transform(text, text.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Files files;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::string readable = bytes;
    std::ranges::replace_if(
        readable, [](char c) { return std::string_view("\x81\x8D\x8F\x90\x9D").find(c) != std::string_view::npos; },
        '?');
    Require(gb::ToWindows1252(gb::FromWindows1252(bytes)) == readable);

    std::ofstream(files.file, std::ios::binary | std::ios::trunc) << bytes;
    // A file with a NUL byte is no text and is refused whole; any other file gives a plan.
    const bool text = bytes.find('\0') == std::string::npos;
    gb::ImportPlan plan;
    try {
        plan = gb::PlanImport(files.file, files.database, gb::SysteemEncryptie(), false);
    } catch (const gb::FileError&) {
        Require(!text);
        return 0;
    }
    Require(text);
    // Lines end in CR LF, LF or CR.
    int lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        lines += bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) ? 1 : 0;
    }
    lines += bytes.empty() || bytes.ends_with('\n') || bytes.ends_with('\r') ? 0 : 1;
    Require(plan.values.size() == plan.items.size());
    Require(plan.removed.empty());
    int previous = 0;
    std::set<std::string> names;
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        const gb::ImportItem& item = plan.items[i];
        Require(item.change == gb::ImportChange::New && item.id == 0 && item.exportedAs.empty());
        Require(item.line > previous && item.lines >= 1 && item.line + item.lines - 1 <= lines);
        previous = item.line + item.lines - 1;
        Require(!item.radionaam.empty() && names.insert(Lower(item.radionaam)).second);
        for (std::size_t column = 0; column < gb::SavedColumnCount; ++column) {
            const std::string_view value = plan.values[i][column];
            Require(column == RemarkColumn || value.find_first_of(";\r\n") == std::string_view::npos);
            Require(value.find('\r') == std::string_view::npos);
        }
    }
    previous = 0;
    for (const gb::RefusedLine& refused : plan.refused) {
        Require(refused.line >= std::max(previous, 1) && refused.lines >= 1 && refused.line + refused.lines - 1 <= lines
                && !refused.reason.empty());
        previous = refused.line;
    }
    Require(gb::RefusedLineCount(plan) <= lines);
    return 0;
}
