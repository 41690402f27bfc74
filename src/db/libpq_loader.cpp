// The functions of libpq that the PostgreSQL engine calls, each loading libpq (dlopen) at its first call, so that a
// program that only opens users.mdb never loads libpq and what it brings along (TLS, Kerberos, LDAP: a few
// milliseconds and megabytes at every start of the tool and of every program that uses the login library). The
// definitions are hidden: they stand in for libpq inside the program or library that holds them, and are never
// offered to another one (nor to libpq itself). A new call of libpq in the engine needs its line below; the link
// names it until it has one.
#include "database.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>

#pragma GCC visibility push(hidden)
#include <libpq-fe.h>

namespace gb::db {
namespace {

constexpr const char* LibraryName = "libpq.so.5";

void* Library()
{
    static void* const library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        throw Error(Failure::CantOpen, 0,
                    std::string("the PostgreSQL client library ") + LibraryName + " cannot be loaded"
                        + (why ? std::string(": ") + why : std::string()));
    }
    return library;
}

template<typename Function> Function Symbol(const char* name)
{
    void* const symbol = dlsym(Library(), name);
    if (!symbol) {
        throw Error(Failure::CantOpen, 0, std::string(LibraryName) + " has no function " + name);
    }
    return reinterpret_cast<Function>(symbol);
}

} // namespace
} // namespace gb::db

// Each function of libpq-fe.h by its own name, its parameters and the same parameters passed on.
#define GB_PQ_FUNCTION(name, parameters, arguments)                                                                    \
    extern "C" auto name parameters->decltype(name arguments)                                                          \
    {                                                                                                                  \
        static const auto real = gb::db::Symbol<decltype(&name)>(#name);                                               \
        return real arguments;                                                                                         \
    }

GB_PQ_FUNCTION(PQconnectdb, (const char* conninfo), (conninfo))
GB_PQ_FUNCTION(PQfinish, (PGconn * conn), (conn))
GB_PQ_FUNCTION(PQreset, (PGconn * conn), (conn))
GB_PQ_FUNCTION(PQstatus, (const PGconn* conn), (conn))
GB_PQ_FUNCTION(PQtransactionStatus, (const PGconn* conn), (conn))
GB_PQ_FUNCTION(PQerrorMessage, (const PGconn* conn), (conn))
GB_PQ_FUNCTION(PQdb, (const PGconn* conn), (conn))
GB_PQ_FUNCTION(PQhost, (const PGconn* conn), (conn))
GB_PQ_FUNCTION(PQport, (const PGconn* conn), (conn))
GB_PQ_FUNCTION(PQsetNoticeProcessor, (PGconn * conn, PQnoticeProcessor proc, void* arg), (conn, proc, arg))
GB_PQ_FUNCTION(PQconninfoParse, (const char* conninfo, char** errmsg), (conninfo, errmsg))
GB_PQ_FUNCTION(PQconninfoFree, (PQconninfoOption * connOptions), (connOptions))
GB_PQ_FUNCTION(PQfreemem, (void* ptr), (ptr))
GB_PQ_FUNCTION(PQexec, (PGconn * conn, const char* query), (conn, query))
GB_PQ_FUNCTION(PQprepare, (PGconn * conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes),
               (conn, stmtName, query, nParams, paramTypes))
GB_PQ_FUNCTION(PQexecPrepared,
               (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues,
                const int* paramLengths, const int* paramFormats, int resultFormat),
               (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
GB_PQ_FUNCTION(PQdescribePrepared, (PGconn * conn, const char* stmt), (conn, stmt))
GB_PQ_FUNCTION(PQclear, (PGresult * res), (res))
GB_PQ_FUNCTION(PQresultStatus, (const PGresult* res), (res))
GB_PQ_FUNCTION(PQresultErrorMessage, (const PGresult* res), (res))
GB_PQ_FUNCTION(PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode))
GB_PQ_FUNCTION(PQcmdTuples, (PGresult * res), (res))
GB_PQ_FUNCTION(PQntuples, (const PGresult* res), (res))
GB_PQ_FUNCTION(PQnfields, (const PGresult* res), (res))
GB_PQ_FUNCTION(PQfname, (const PGresult* res, int field_num), (res, field_num))
GB_PQ_FUNCTION(PQgetvalue, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
GB_PQ_FUNCTION(PQgetlength, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
GB_PQ_FUNCTION(PQgetisnull, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))

GB_PQ_FUNCTION(PQconnectStartParams, (const char* const* keywords, const char* const* values, int expand_dbname),
               (keywords, values, expand_dbname))
GB_PQ_FUNCTION(PQconnectPoll, (PGconn * conn), (conn))
GB_PQ_FUNCTION(PQconninfo, (PGconn * conn), (conn))
GB_PQ_FUNCTION(PQsocket, (const PGconn* conn), (conn))
GB_PQ_FUNCTION(PQconnectionNeedsPassword, (const PGconn* conn), (conn))
GB_PQ_FUNCTION(PQsetErrorVerbosity, (PGconn * conn, PGVerbosity verbosity), (conn, verbosity))
GB_PQ_FUNCTION(PQexecParams,
               (PGconn * conn, const char* command, int nParams, const Oid* paramTypes, const char* const* paramValues,
                const int* paramLengths, const int* paramFormats, int resultFormat),
               (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))

#pragma GCC visibility pop
