// The passwd sub-command: one administrator's password into the password
// file the server reads.
#include "printerapp/passwd.h"

#include <cups/cups.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "common/paths.h"
#include "printerapp/auth.h"
#include "printerapp/system.h"

namespace {

constexpr const char* kUsage = "Usage: quilby passwd [-o auth-file=FILE] [-o state-file=FILE] [USER]\n"
                               "Reads USER's password (default user: admin) from standard input.\n";

// The service's state folder (made by its package and by systemd).
constexpr const char* kServiceStateDir = "/var/lib/quilby";

// The password file: as the options say, else the service's when its
// state folder exists, else the server's default beside its state file.
std::string PasswordFile(int numOptions, cups_option_t* options)
{
    // Naming only a state file also counts as a choice, because the default password file follows
    // its place.
    const bool chosen = cupsGetOption("auth-file", numOptions, options) != nullptr ||
                        cupsGetOption("state-file", numOptions, options) != nullptr;
    const std::string service = ResolvePath(kServiceStateDir);
    struct stat info {};
    // The folder is looked at only when neither option was given. A missing path or one that is
    // not a folder falls through to the server's default.
    if (!chosen && stat(service.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return service + "/quilby.passwd";
    return PlacesFromOptions(numOptions, options).authFile;
}

// One line of standard input, without echo on a terminal.
bool ReadSecret(const char* prompt, std::string& secret)
{
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fputs(prompt, stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only the echo is switched off. The terminal still collects a whole line, so the user can
        // correct typing before Enter.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // The newline is not part of the secret. A last line without one still counts, while an end of
    // input before any character makes this false.
    const bool ok = static_cast<bool>(std::getline(std::cin, secret));
    if (terminal) {
        // Restored even when the read failed, or the shell would be left without echo. The newline
        // stands in for the Enter that was not shown.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    return ok;
}

}  // namespace

int RunPasswd(int argc, char* argv[])
{
    int numOptions = 0;
    cups_option_t* options = nullptr;
    std::string user = "admin";
    bool named = false;
    for (int i = 0; i < argc; ++i) {
        // The arguments start after "passwd", hence index 0. Repeated -o options add up in one
        // list, and a -o with nothing after it falls to the usage branch.
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            numOptions = cupsParseOptions(argv[++i], numOptions, &options);
        } else if (argv[i][0] == '-' || named) {
            std::fputs(kUsage, stderr);
            cupsFreeOptions(numOptions, options);
            return 2;
        } else {
            user = argv[i];
            named = true;
        }
    }
    // The path is a string of its own, so the option list can be freed right after.
    const std::string file = PasswordFile(numOptions, options);
    cupsFreeOptions(numOptions, options);
    std::string password, again;
    if (!ReadSecret("New password: ", password) || password.empty()) {
        std::fputs("quilby passwd: no password given.\n", stderr);
        return 1;
    }
    // Piped input is read once, so a script supplies a single line. On a terminal, a failed second
    // read counts as a mismatch and nothing is written.
    if (isatty(STDIN_FILENO) && (!ReadSecret("Again: ", again) || again != password)) {
        std::fputs("quilby passwd: the passwords differ.\n", stderr);
        return 1;
    }
    // SetPassword's nonzero result is used as an errno value for the message.
    if (const int error = SetPassword(file, user, password); error != 0) {
        std::fprintf(stderr, "quilby passwd: unable to set the password of \"%s\" in %s: %s\n", user.c_str(),
                     file.c_str(), std::strerror(error));
        return 1;
    }
    std::fprintf(stderr, "quilby passwd: password of \"%s\" set in %s.\n", user.c_str(), file.c_str());
    return 0;
}
