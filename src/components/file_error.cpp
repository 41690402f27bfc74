/*
 * Turns errno values into the Dutch phrases used in FileError messages, builds those messages as
 * one sentence of action, quoted path and reason, and checks whether a path can serve as a folder.
 */
#include "file_error.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace gb {

std::string ReasonText(int error)
{
    // Codes with the same meaning for the operator share one phrase, such as EACCES and EPERM, or
    // ENOSPC and EDQUOT.
    switch (error) {
        case EACCES:
        case EPERM:
            return "geen toegang (onvoldoende rechten)";
        case EROFS:
            return "het bestandssysteem is alleen-lezen";
        case ENOSPC:
        case EDQUOT:
            return "de schijf is vol";
        case ENOTDIR:
            return "een deel van het pad is geen map";
        case EISDIR:
            return "het is een map, geen bestand";
        case ENOENT:
            return "het bestand of de map bestaat niet";
        case ELOOP:
            return "te veel symbolische koppelingen na elkaar";
        case ENAMETOOLONG:
            return "de naam is te lang";
        case EBUSY:
        case ETXTBSY:
            return "het bestand is in gebruik";
        case EIO:
            return "lees- of schrijffout van het apparaat";
        default:
            // Rare causes keep the system's own words, after the number, for whoever looks into it.
            return "systeemfout " + std::to_string(error) + " (" + std::strerror(error) + ")";
    }
}

void ThrowFileError(const std::string& what, const std::string& path, int error)
{
    throw FileError(what + " \"" + path + "\": " + ReasonText(error) + ".");
}

// stat follows symbolic links, so a link to a folder counts as a folder. An empty name gives
// ENOENT without a system call; a path that exists as a file gives ENOTDIR.
int FolderError(const std::string& folder)
{
    struct stat info
    {
    };
    if (folder.empty()) {
        return ENOENT;
    }
    if (::stat(folder.c_str(), &info) != 0) {
        return errno;
    }
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

} // namespace gb
