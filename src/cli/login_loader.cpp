// The functions of the login library that the tool calls (check-login and who), each loading the library (dlopen)
// at its first call: the tool's other commands start without it and without the C++ runtime that it brings
// (the tool has its own copy, linked in). The library answers as it does for the studio software; it is found as
// a program finds it, by its SONAME. The definitions are hidden, so that they stand in for the library inside the
// tool only. A new call of the library in the tool needs its line below; the link names it until it has one.
#include <cstddef>
#include <dlfcn.h>
#include <stdexcept>
#include <string>

#pragma GCC visibility push(hidden)
#include "login/gebruikersbeheer_login.h"

namespace gb::cli {
namespace {

constexpr const char* LibraryName = "libgebruikersbeheer-login.so.2";

void* Library()
{
    static void* const library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        throw std::runtime_error(std::string("De loginbibliotheek ") + LibraryName + " kan niet geladen worden"
                                 + (why ? std::string(": ") + why : std::string()) + ".");
    }
    return library;
}

template<typename Function> Function Symbol(const char* name)
{
    void* const symbol = dlsym(Library(), name);
    if (!symbol) {
        throw std::runtime_error(std::string("De loginbibliotheek ") + LibraryName + " heeft geen functie " + name
                                 + ".");
    }
    return reinterpret_cast<Function>(symbol);
}

} // namespace
} // namespace gb::cli

#define GB_LOGIN_FUNCTION(name, parameters, arguments)                                                                 \
    extern "C" auto name parameters->decltype(name arguments)                                                          \
    {                                                                                                                  \
        static const auto real = gb::cli::Symbol<decltype(&name)>(#name);                                              \
        return real arguments;                                                                                         \
    }

GB_LOGIN_FUNCTION(gb_login_open, (const char* folder), (folder))
GB_LOGIN_FUNCTION(gb_login_close, (gb_login * login), (login))
GB_LOGIN_FUNCTION(gb_login_check,
                  (gb_login * login, const char* radionaam, const char* password, const gb_login_moment* moment,
                   int detail, gb_login_result* result, char* message, size_t message_size),
                  (login, radionaam, password, moment, detail, result, message, message_size))
GB_LOGIN_FUNCTION(gb_login_who,
                  (gb_login * login, const gb_login_moment* moment, gb_login_each_user each, void* context,
                   char* message, size_t message_size),
                  (login, moment, each, context, message, message_size))
GB_LOGIN_FUNCTION(gb_login_parse_moment, (const char* text, gb_login_moment* moment), (text, moment))
GB_LOGIN_FUNCTION(gb_login_now, (gb_login_moment * moment), (moment))
GB_LOGIN_FUNCTION(gb_login_right_name, (int index), (index))

#pragma GCC visibility pop
