// Administration login: salted password hashes in a file of our own and the
// authentication callback PAPPL asks before any administrative request.
#include "printerapp/auth.h"

#include <crypt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "common/safefile.h"
#include "printerapp/devicelist.h"
#include "printerapp/jobcheck.h"
#include "printerapp/jobonce.h"

namespace {

struct PasswordLine {
    std::string user;
    std::string hash;
};

std::vector<PasswordLine> ReadPasswordFile(const std::string& file)
{
    std::vector<PasswordLine> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        lines.push_back({line.substr(0, colon), line.substr(colon + 1)});
    }
    return lines;
}

// crypt(3) of password with a stored hash as its setting; empty on failure
// (libxcrypt answers a failure with a string starting with '*').
std::string Hash(std::string_view password, const std::string& setting)
{
    auto data = std::make_unique<crypt_data>();
    const std::string phrase(password);
    const char* out = crypt_r(phrase.c_str(), setting.c_str(), data.get());
    if (out == nullptr || *out == '*')
        return {};
    return out;
}

std::string NewSetting()
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) == nullptr)
        return {};
    return setting;
}

// Compares in a time that depends on the lengths only.
bool SameBytes(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// A new file takes the owner of its folder, so that root can set the
// password of a service that runs as its own user. Returns 0 or errno.
int GiveToFolderOwner(const std::string& file)
{
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
    struct stat info {};
    if (geteuid() != 0)
        return 0;
    if (stat(folder.c_str(), &info) != 0 || chown(file.c_str(), info.st_uid, info.st_gid) != 0)
        return errno;
    return 0;
}

// The user and password of an HTTP Basic Authorization header.
bool BasicCredentials(const char* header, std::string& user, std::string& password)
{
    if (header == nullptr || std::strncmp(header, "Basic ", 6) != 0)
        return false;
    header += 6;
    while (*header == ' ')
        ++header;
    char decoded[512];
    int length = sizeof decoded - 1;
    if (httpDecode64_2(decoded, &length, header) == nullptr || length < 0)
        return false;
    const std::string text(decoded, static_cast<size_t>(length));
    // A NUL would end the password early for crypt(3): such a login is
    // refused whole, never compared up to the NUL.
    const size_t colon = text.find(':');
    if (colon == std::string::npos || text.find('\0') != std::string::npos)
        return false;
    user = text.substr(0, colon);
    password = text.substr(colon + 1);
    return true;
}

http_status_t AuthCallback(pappl_client_t* client, const char* group, gid_t, void* data)
{
    const auto* file = static_cast<const std::string*>(data);
    LetPendingJobStartBeforeCancel(client);
    // PAPPL asks with the admin group for administration, and with the
    // printer's print group (none here) for printing and job requests; it
    // asks with the admin group too when a job request comes from someone
    // other than the job's owner, which it cannot know without a login.
    ipp_t* request = papplClientGetRequest(client);
    const ipp_op_t op = request != nullptr ? ippGetOperation(request) : IPP_OP_CUPS_NONE;
    if (IsJobCreation(op))
        RefuseUnsupportedVendorValues(client, request);
    const bool admin = IsAdminOperation(op) || (group != nullptr && !IsJobOperation(op));
    if (!admin)
        return HTTP_STATUS_CONTINUE;
    http_t* http = papplClientGetHTTP(client);
    // Basic credentials travel in the clear: only over loopback or TLS.
    if (!httpAddrLocalhost(httpGetAddress(http)) && !httpIsEncrypted(http))
        return HTTP_STATUS_UPGRADE_REQUIRED;
    pappl_system_t* system = papplClientGetSystem(client);
    if (!HasPasswords(*file)) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR,
                 "Administration refused: no administrator password is set in %s (quilby passwd).", file->c_str());
        return HTTP_STATUS_UNAUTHORIZED;
    }
    std::string user, password;
    if (!BasicCredentials(httpGetField(http, HTTP_FIELD_AUTHORIZATION), user, password))
        return HTTP_STATUS_UNAUTHORIZED;
    if (!CheckPassword(*file, user, password)) {
        papplLogClient(client, PAPPL_LOGLEVEL_WARN, "Administration login of \"%s\" failed.", user.c_str());
        return HTTP_STATUS_UNAUTHORIZED;
    }
    papplClientSetUsername(client, user.c_str());
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Authenticated as \"%s\".", user.c_str());
    // PAPPL lists the devices once this callback lets the request pass.
    if (op == IPP_OP_PAPPL_FIND_DEVICES)
        LeaveOutDnsSdWithoutDaemon(client, request);
    return HTTP_STATUS_CONTINUE;
}

}  // namespace

int SetPassword(const std::string& file, std::string_view user, std::string_view password)
{
    if (user.empty() || password.empty() || user.find_first_of(":\r\n") != std::string_view::npos)
        return EINVAL;
    const std::string hash = Hash(password, NewSetting());
    if (hash.empty())
        return errno != 0 ? errno : EINVAL;
    struct stat info {};
    const bool existed = stat(file.c_str(), &info) == 0;
    // A file that exists but cannot be read would lose its other users.
    if (existed && access(file.c_str(), R_OK) != 0)
        return errno;
    std::string text;
    bool replaced = false;
    for (const PasswordLine& line : ReadPasswordFile(file)) {
        const bool mine = line.user == user;
        text += line.user + ":" + (mine ? hash : line.hash) + "\n";
        replaced = replaced || mine;
    }
    if (!replaced)
        text += std::string(user) + ":" + hash + "\n";
    if (ReplaceFileContents(file, text.data(), text.size(), 0600) != 0)
        return errno;
    if (chmod(file.c_str(), 0600) != 0)
        return errno;
    return existed ? 0 : GiveToFolderOwner(file);
}

bool CheckPassword(const std::string& file, std::string_view user, std::string_view password)
{
    static const std::string decoy = NewSetting();
    const PasswordLine* found = nullptr;
    const std::vector<PasswordLine> lines = ReadPasswordFile(file);
    for (const PasswordLine& line : lines) {
        if (line.user == user)
            found = &line;
    }
    // An unknown user costs the same hashing as a known one.
    const std::string stored = found != nullptr ? found->hash : decoy;
    const std::string hash = Hash(password, stored);
    const bool whole = password.find('\0') == std::string_view::npos;
    return found != nullptr && whole && !hash.empty() && SameBytes(hash, stored);
}

bool HasPasswords(const std::string& file)
{
    return !ReadPasswordFile(file).empty();
}

bool IsAdminOperation(ipp_op_t op)
{
    switch (op) {
    case IPP_OP_PAUSE_PRINTER:
    case IPP_OP_PAUSE_PRINTER_AFTER_CURRENT_JOB:
    case IPP_OP_RESUME_PRINTER:
    case IPP_OP_ENABLE_PRINTER:
    case IPP_OP_DISABLE_PRINTER:
    case IPP_OP_HOLD_NEW_JOBS:
    case IPP_OP_RELEASE_HELD_NEW_JOBS:
    case IPP_OP_CANCEL_JOBS:
    case IPP_OP_SET_PRINTER_ATTRIBUTES:
    case IPP_OP_SET_SYSTEM_ATTRIBUTES:
    case IPP_OP_CREATE_PRINTER:
    case IPP_OP_DELETE_PRINTER:
    case IPP_OP_PAUSE_ALL_PRINTERS:
    case IPP_OP_RESUME_ALL_PRINTERS:
    case IPP_OP_SHUTDOWN_ALL_PRINTERS:
    case IPP_OP_DISABLE_ALL_PRINTERS:
    case IPP_OP_ENABLE_ALL_PRINTERS:
        return true;
    default:
        return false;
    }
}

bool IsJobOperation(ipp_op_t op)
{
    switch (op) {
    case IPP_OP_CANCEL_JOB:
    case IPP_OP_CLOSE_JOB:
    case IPP_OP_GET_JOB_ATTRIBUTES:
    case IPP_OP_HOLD_JOB:
    case IPP_OP_RELEASE_JOB:
    case IPP_OP_SEND_DOCUMENT:
        return true;
    default:
        return false;
    }
}

void InstallAuth(pappl_system_t* system, const std::string& file)
{
    static std::string authFile;  // the callback keeps a pointer to it
    authFile = file;
    // "none": no Unix group decides, the password file does. PAPPL hands
    // this group to the callback for every administrative request.
    papplSystemSetAdminGroup(system, "none");
    papplSystemSetAuthCallback(system, "Basic", AuthCallback, &authFile);
    if (!HasPasswords(authFile))
        papplLog(system, PAPPL_LOGLEVEL_WARN,
                 "No administrator password is set in %s: administration is refused until one is set with "
                 "\"quilby passwd\".",
                 authFile.c_str());
}
