/* The PAM module of the studio users: the same login check as the studio software's, behind the door that
 * PAM-aware programs use. auth: the PAM user is the radio name, its password is asked through the conversation.
 * account: the level, the hours at the moment of the call, and the rights file. Options: database=MAP (required)
 * and detail=shown|hidden (hidden unless set). See login-check.md. */
#define PAM_SM_AUTH
#define PAM_SM_ACCOUNT

#include <gebruikersbeheer_login.h>
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <string.h>
#include <syslog.h>

/* After a failed authentication, PAM waits this long before it answers (the longest delay that a module of the
 * stack asked for wins). */
#define FAIL_DELAY_MICROSECONDS 2000000

struct options
{
    const char* database;
    int detail;
};

/* The module's options from the service file; 0 when they cannot be used (an unknown option, no folder), which
 * fails closed. */
static int read_options(pam_handle_t* pamh, int argc, const char** argv, struct options* options)
{
    options->database = NULL;
    options->detail = GB_LOGIN_DETAIL_HIDDEN;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "database=", 9) == 0) {
            options->database = argv[i] + 9;
        } else if (strcmp(argv[i], "detail=shown") == 0) {
            options->detail = GB_LOGIN_DETAIL_SHOWN;
        } else if (strcmp(argv[i], "detail=hidden") == 0) {
            options->detail = GB_LOGIN_DETAIL_HIDDEN;
        } else {
            pam_syslog(pamh, LOG_ERR, "onbekende optie \"%s\"", argv[i]);
            return 0;
        }
    }
    if (options->database == NULL || options->database[0] == '\0') {
        pam_syslog(pamh, LOG_ERR, "geen databasemap: zet database=MAP in het servicebestand");
        return 0;
    }
    return 1;
}

/* Shows the check's message to the person, unless the program asked for silence. */
static void tell(pam_handle_t* pamh, int flags, const char* message)
{
    if ((flags & PAM_SILENT) == 0) {
        pam_error(pamh, "%s", message);
    }
}

/* A person refused: noted in the system log and told; returns `code`. */
static int refuse(pam_handle_t* pamh, int flags, const char* user, const char* message, int code)
{
    pam_syslog(pamh, LOG_NOTICE, "geweigerd voor \"%s\": %s", user, message);
    tell(pamh, flags, message);
    return code;
}

/* The files could not answer: an error in the system log, and told; returns `code`. */
static int fail(pam_handle_t* pamh, int flags, const char* message, int code)
{
    pam_syslog(pamh, LOG_ERR, "%s", message);
    tell(pamh, flags, message);
    return code;
}

/* The radio name: the PAM user. */
static int radio_name(pam_handle_t* pamh, const char** user)
{
    const int rc = pam_get_user(pamh, user, NULL);
    if (rc == PAM_CONV_AGAIN) {
        return PAM_INCOMPLETE;
    }
    if (rc == PAM_SUCCESS && (*user == NULL || (*user)[0] == '\0')) {
        return PAM_USER_UNKNOWN;
    }
    return rc;
}

PAM_EXTERN int pam_sm_authenticate(pam_handle_t* pamh, int flags, int argc, const char** argv)
{
    pam_fail_delay(pamh, FAIL_DELAY_MICROSECONDS);
    struct options options;
    if (!read_options(pamh, argc, argv, &options)) {
        return PAM_SERVICE_ERR;
    }
    const char* user = NULL;
    int rc = radio_name(pamh, &user);
    if (rc != PAM_SUCCESS) {
        return rc;
    }
    const char* password = NULL;
    rc = pam_get_authtok(pamh, PAM_AUTHTOK, &password, "Paswoord: ");
    if (rc != PAM_SUCCESS) {
        return rc == PAM_CONV_AGAIN ? PAM_INCOMPLETE : rc;
    }

    gb_login* login = gb_login_open(options.database);
    if (login == NULL) {
        return PAM_BUF_ERR;
    }
    gb_login_result result;
    char message[GB_LOGIN_MESSAGE_SIZE];
    const int reason = gb_login_check(login, user, password != NULL ? password : "", NULL, options.detail, &result,
                                      message, sizeof message);
    gb_login_close(login);

    switch (reason) {
        case GB_LOGIN_ALLOWED:
        case GB_LOGIN_LEVEL_NONE:
        case GB_LOGIN_UNKNOWN_LEVEL:
        case GB_LOGIN_OUTSIDE_HOURS:
        case GB_LOGIN_RIGHTS_UNREADABLE:
            /* The password is right; the level, the hours and the rights are the account step's. */
            return PAM_SUCCESS;
        case GB_LOGIN_UNKNOWN_USER:
            return refuse(pamh, flags, user, message, PAM_USER_UNKNOWN);
        case GB_LOGIN_WRONG_PASSWORD:
        case GB_LOGIN_UNKNOWN_USER_OR_WRONG_PASSWORD:
            return refuse(pamh, flags, user, message, PAM_AUTH_ERR);
        case GB_LOGIN_TOO_MANY_ATTEMPTS:
            return refuse(pamh, flags, user, message, PAM_MAXTRIES);
        case GB_LOGIN_DATABASE_UNREADABLE:
            return fail(pamh, flags, message, PAM_AUTHINFO_UNAVAIL);
        default:
            pam_syslog(pamh, LOG_ERR, "%s", message);
            return PAM_SERVICE_ERR;
    }
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t* pamh, int flags, int argc, const char** argv)
{
    (void)pamh;
    (void)flags;
    (void)argc;
    (void)argv;
    return PAM_SUCCESS;
}

PAM_EXTERN int pam_sm_acct_mgmt(pam_handle_t* pamh, int flags, int argc, const char** argv)
{
    struct options options;
    if (!read_options(pamh, argc, argv, &options)) {
        return PAM_SERVICE_ERR;
    }
    const char* user = NULL;
    const int rc = radio_name(pamh, &user);
    if (rc != PAM_SUCCESS) {
        return rc;
    }
    gb_login* login = gb_login_open(options.database);
    if (login == NULL) {
        return PAM_BUF_ERR;
    }
    gb_login_result result;
    char message[GB_LOGIN_MESSAGE_SIZE];
    const int reason = gb_login_check_account(login, user, NULL, &result, message, sizeof message);
    gb_login_close(login);

    switch (reason) {
        case GB_LOGIN_ALLOWED:
            return PAM_SUCCESS;
        case GB_LOGIN_LEVEL_NONE:
        case GB_LOGIN_UNKNOWN_LEVEL:
        case GB_LOGIN_OUTSIDE_HOURS:
            return refuse(pamh, flags, user, message, PAM_PERM_DENIED);
        case GB_LOGIN_RIGHTS_UNREADABLE:
            return fail(pamh, flags, message, PAM_PERM_DENIED);
        case GB_LOGIN_UNKNOWN_USER:
            tell(pamh, flags, message);
            return PAM_USER_UNKNOWN;
        case GB_LOGIN_DATABASE_UNREADABLE:
            return fail(pamh, flags, message, PAM_AUTHINFO_UNAVAIL);
        default:
            pam_syslog(pamh, LOG_ERR, "%s", message);
            return PAM_SERVICE_ERR;
    }
}
