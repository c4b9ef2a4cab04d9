// Who may do what on quilby: administration needs the password of the
// password file (HTTP Basic, over loopback), printing and reading do not;
// by default the server listens on loopback and its local socket only.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <fstream>
#include <set>
#include <sstream>

#include "testkit/quilbyserver.h"

using namespace vdtest;

namespace {

// One HTTP request to 127.0.0.1:port; returns the status code of the answer.
int HttpStatus(int port, const std::string& method, const std::string& path, const std::string& user,
               const std::string& password, const std::string& body = {})
{
    // Uses a bare socket, so the request carries exactly the headers written here. A failed
    // connection or write, or an answer without a status line, gives -1.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\n";
    // An empty user sends no Authorization header at all, which is how the tests ask without a
    // login.
    if (!user.empty()) {
        // HTTP Basic sends user and password joined by a colon, in Base64.
        const std::string pair = user + ":" + password;
        char encoded[512];
        httpEncode64_2(encoded, sizeof encoded, pair.c_str(), static_cast<int>(pair.size()));
        request += std::string("Authorization: Basic ") + encoded + "\r\n";
    }
    // The length tells the server where the form data ends.
    if (method == "POST")
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return -1;
    }
    std::string answer;
    char buffer[4096];
    ssize_t got;
    // Reading stops at the first line end, as only the status line is needed, or when the
    // connection closes or fails.
    while (answer.find("\r\n") == std::string::npos && (got = read(fd, buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<size_t>(got));
    close(fd);
    int status = -1;
    // "HTTP/1.1 401 Unauthorized" gives 401; the version is skipped.
    std::sscanf(answer.c_str(), "HTTP/%*s %d", &status);
    return status;
}

std::string WithCredentials(const std::string& uri, const std::string& user, const std::string& password)
{
    if (user.empty())
        return uri;
    return "ipp://" + user + ":" + password + "@" + uri.substr(6);
}

// The socket inodes a process holds open.
std::set<std::string> SocketInodes(pid_t pid)
{
    std::set<std::string> inodes;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(dir.c_str());
    // A process that has ended, or whose folder may not be read, yields an empty set, and the
    // callers then find no listeners.
    if (fds == nullptr)
        return inodes;
    while (dirent* entry = readdir(fds)) {
        char target[256];
        // readlink adds no terminating NUL, so the string is built from the returned length.
        const ssize_t length = readlink((dir + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        // The entries "." and ".." are no links and drop out here.
        if (length <= 0)
            continue;
        const std::string link(target, static_cast<size_t>(length));
        // A socket's link reads "socket:[12345]": 8 characters before the number and one after it,
        // so 14 - 9 leaves the 5 digits.
        if (link.starts_with("socket:["))
            inodes.insert(link.substr(8, link.size() - 9));
    }
    closedir(fds);
    return inodes;
}

// The local addresses (hex, as /proc shows them) of the process's listening
// TCP sockets in one of /proc/<pid>/net/tcp or tcp6.
std::vector<std::string> ListeningAddresses(pid_t pid, const std::string& table)
{
    const std::set<std::string> mine = SocketInodes(pid);
    std::vector<std::string> addresses;
    // This table lists the sockets of the whole network namespace, other processes' too, which is
    // why the inodes of this process are needed as a filter.
    std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
    std::string line;
    // The first line holds the column titles.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (state == "0A" && mine.count(inode) != 0)  // 0A: LISTEN
            addresses.push_back(local.substr(0, local.find(':')));
    }
    return addresses;
}

// The paths of the process's listening local sockets.
std::vector<std::string> ListeningLocalSockets(pid_t pid)
{
    const std::set<std::string> mine = SocketInodes(pid);
    std::vector<std::string> paths;
    std::ifstream in("/proc/" + std::to_string(pid) + "/net/unix");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, path;
        // A socket without a name has no path column, and path then stays empty.
        fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path;
        if (flags == "00010000" && mine.count(inode) != 0)  // __SO_ACCEPTCON: listening
            paths.push_back(path);
    }
    return paths;
}

constexpr const char* kLoopback4 = "0100007F";
constexpr const char* kLoopback6 = "00000000000000000000000001000000";

}  // namespace

TEST(QuilbyAccess, AdministrationNeedsTheRightPasswordOverIppAndHttp)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    // The printer has to exist before the logins, as each of them tries to change its darkness and
    // to open its page.
    ASSERT_EQ(server.AddPrinter("labels", "kx7510e").status, 0);
    // name labels the trace and also serves as the name and device folder of the printer the login
    // tries to create.
    struct Login {
        const char* name;
        std::string user;
        std::string password;
        bool accepted;
    };
    // The logins run in turn against one server. The third pairs the right password with another
    // user name, so a check of the password alone would not pass.
    const std::vector<Login> logins = {
        {"no_login", "", "", false},
        {"wrong_password", "admin", "label-admin-8", false},
        {"password_of_another_user", "root", QuilbyServer::kAdminPassword, false},
        {"empty_password", "admin", "", false},
        {"right_password", "admin", QuilbyServer::kAdminPassword, true},
    };
    int created = 0;
    for (const Login& login : logins) {
        SCOPED_TRACE(login.name);
        // IPP: Create-Printer on the system, Set-Printer-Attributes on a printer.
        MakeDirs(server.DeviceDir(login.name));
        // Each login has its own printer name and folder, so a refusal cannot come from a clash
        // with a printer made earlier.
        RunResult create = server.IppTool(
            WithCredentials(server.SystemUri(), login.user, login.password), "create-printer.test",
            {{"driver", "kx7510e"}, {"device", "file://" + server.DeviceDir(login.name) + "?ext=prn"}, {"name", login.name}},
            10);
        // Comparing the two truth values checks both directions: a refused login must fail and the
        // accepted one must succeed.
        EXPECT_EQ(create.status == 0, login.accepted) << create.out << create.err;
        created += create.status == 0;
        RunResult set = server.IppTool(WithCredentials(server.PrinterUri("labels"), login.user, login.password),
                                       "set-printer-darkness.test", {{"darkness", "70"}}, 10);
        EXPECT_EQ(set.status == 0, login.accepted) << set.out << set.err;
        if (!login.accepted) {
            // A tool run can fail for many reasons; this makes sure that it was the login.
            EXPECT_NE((create.out + create.err).find("Unauthorized"), std::string::npos) << create.out << create.err;
        }
        // HTTP: an administration page and a form sent to it.
        const int page = HttpStatus(server.Port(), "GET", "/labels/printing", login.user, login.password);
        const int form = HttpStatus(server.Port(), "POST", "/labels/printing", login.user, login.password,
                                    "print-darkness=70");
        EXPECT_EQ(page, login.accepted ? 200 : 401);
        // Accepted, the form is then checked (it carries no session key here).
        EXPECT_EQ(form == 401, !login.accepted) << form;
    }
    // Exactly one row above is accepted; another accepted login needs a new number here.
    EXPECT_EQ(created, 1);
    // Neither the password nor a wrong one reaches the log.
    const std::string log = server.Log();
    EXPECT_EQ(log.find(QuilbyServer::kAdminPassword), std::string::npos);
    EXPECT_EQ(log.find("label-admin-8"), std::string::npos);
    // This also shows that the log did record the failed logins, so the two searches above did not
    // simply look through an empty text.
    EXPECT_NE(log.find("Administration login of \"admin\" failed"), std::string::npos) << log;
}

TEST(QuilbyAccess, PrintingAndReadingNeedNoLogin)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(server.AddPrinter("labels", "kx7510e").status, 0);
    EXPECT_EQ(server.IppTool(server.PrinterUri("labels"), "printer-attributes.test", {}, 10).status, 0);
    TempRoot work;
    const std::string file = work / "label.png";
    // ImageMagick draws the label: 300 x 200 pixels at 300 per inch, white with a black rectangle.
    ASSERT_EQ(vdtest::Run("/usr/bin/convert", {"-size", "300x200", "xc:white", "-fill", "black", "-draw",
                                       "rectangle 40,40 200,150", "-density", "300", "-units", "PixelsPerInch", file})
                  .status,
              0);
    // The printer's URI is used without a login, unlike in the test above.
    RunResult print = server.IppTool(server.PrinterUri("labels"), "print-job.test",
                                     {{"filename", file}, {"format", "image/png"}, {"media", "om_60x80_59.94x80.01mm"},
                                      {"jobname", "open"}, {"quality", "4"}, {"darkness", "50"}, {"content", "auto"}});
    // A job may be accepted and still fail afterwards, so its final state is what counts.
    EXPECT_EQ(JobEndOf(print).state, "completed") << print.out << print.err;
    EXPECT_EQ(HttpStatus(server.Port(), "GET", "/", "", ""), 200);
}

TEST(QuilbyAccess, WithoutAPasswordFileAdministrationIsRefused)
{
    QuilbyServer server({}, {}, false);
    ASSERT_TRUE(server.Running());
    // The device folder is made beforehand, so that the refusal below is not due to a missing
    // folder.
    MakeDirs(server.DeviceDir("labels"));
    // Sends the login that the first test shows to be accepted, so only the absence of a password
    // file can make the difference.
    RunResult create = server.IppTool(WithCredentials(server.SystemUri(), "admin", QuilbyServer::kAdminPassword),
                                      "create-printer.test",
                                      {{"driver", "kx7510e"}, {"device", "file://" + server.DeviceDir("labels")}, {"name", "labels"}},
                                      10);
    EXPECT_NE(create.status, 0) << create.out;
    EXPECT_EQ(HttpStatus(server.Port(), "GET", "/config", "admin", QuilbyServer::kAdminPassword), 401);
    // The log has to give the reason, as the 401 alone looks the same as a wrong password.
    EXPECT_NE(server.Log().find("no administrator password is set"), std::string::npos) << server.Log();
}

TEST(QuilbyAccess, PasswordFileHoldsSaltedHashesOnlyReadableByItsOwner)
{
    TempRoot root;
    const std::string file = root / "quilby.passwd";
    RunOptions input;
    // The password is given on standard input, ended by a line break.
    input.input = "first secret\n";
    ASSERT_EQ(vdtest::Run(VD_QUILBY_BIN, {"passwd", "-o", "auth-file=" + file, "alice"}, input).status, 0);
    input.input = "first secret\n";
    ASSERT_EQ(vdtest::Run(VD_QUILBY_BIN, {"passwd", "-o", "auth-file=" + file, "bob"}, input).status, 0);
    // alice is set a second time after bob, so the run must replace a line that is not the last
    // one.
    input.input = "second secret\n";
    ASSERT_EQ(vdtest::Run(VD_QUILBY_BIN, {"passwd", "-o", "auth-file=" + file, "alice"}, input).status, 0);
    const std::string text = ReadFile(file);
    // Both passwords contain this word, so one search covers them.
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    std::istringstream lines(text);
    std::string alice, bob, extra;
    std::getline(lines, alice);
    std::getline(lines, bob);
    // Two users were set in three runs, so a third line would mean that the change was appended.
    EXPECT_FALSE(std::getline(lines, extra)) << "a changed password adds no second line: " << text;
    // $y$ is the crypt prefix of yescrypt hashes.
    EXPECT_TRUE(alice.starts_with("alice:$y$")) << alice;
    EXPECT_TRUE(bob.starts_with("bob:$y$")) << bob;
    // The same password, two users: different salts.
    EXPECT_NE(alice.substr(alice.find(':')), bob.substr(bob.find(':')));
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask removes the file type bits; what remains must be read and write for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No password, or a user name that would break the file: refused.
    struct Refused {
        const char* name;
        std::string user;
        std::string input;
    };
    // An empty line and no input at all are separate cases. A colon separates the fields of the
    // file, so a user name with one would shift them.
    for (const Refused& r : std::vector<Refused>{{"empty_password", "carol", "\n"},
                                                 {"no_input", "carol", ""},
                                                 {"colon_in_user", "ca:rol", "pw\n"}}) {
        SCOPED_TRACE(r.name);
        input.input = r.input;
        EXPECT_NE(vdtest::Run(VD_QUILBY_BIN, {"passwd", "-o", "auth-file=" + file, r.user}, input).status, 0);
    }
    // The refused runs must leave the file byte for byte as it was read above.
    EXPECT_EQ(ReadFile(file), text);
}

TEST(QuilbyAccess, ListensOnLoopbackAndItsLocalSocketUnlessTold)
{
    // allowed4 lists the IPv4 addresses that may appear, and wildcard says whether the IPv6
    // listeners, if there are any, must be other than loopback.
    struct ListenCase {
        const char* name;
        std::string option;
        std::set<std::string> allowed4;  // hex IPv4 listen addresses
        bool wildcard;
    };
    const std::vector<ListenCase> cases = {
        {"default", "listen-hostname=", {kLoopback4}, false},
        {"every_address_when_told", "listen-hostname=*", {"00000000"}, true},
    };
    for (const ListenCase& c : cases) {
        SCOPED_TRACE(c.name);
        QuilbyServer server({}, {c.option});
        ASSERT_TRUE(server.Running());
        const std::vector<std::string> v4 = ListeningAddresses(server.Pid(), "tcp");
        const std::vector<std::string> v6 = ListeningAddresses(server.Pid(), "tcp6");
        // Without this, an empty list would pass the loop below unchecked.
        ASSERT_FALSE(v4.empty());
        for (const std::string& address : v4)
            EXPECT_EQ(c.allowed4.count(address), 1u) << address;
        // An empty list is accepted here, as a machine may have no IPv6.
        for (const std::string& address : v6)
            EXPECT_EQ(address == kLoopback6, !c.wildcard) << address;
        // The main loop adds its local socket after the TCP listeners: the
        // server's own folder's; a server of another user than root keeps
        // PAPPL's per-user socket in the temporary folder besides.
        // (The test server's temporary folder is its state folder.)
        std::set<std::string> expected = {server.Root() / "state/quilby.sock"};
        if (getuid() != 0)
            expected.insert(server.Root() / ("state/quilby" + std::to_string(getuid()) + ".sock"));
        std::vector<std::string> local;
        // The list is polled, since these sockets appear some time after the server runs. The
        // lambda stores each result in local, so the checks below see the last one; >= lets the
        // wait end with too many sockets as well, which the comparison then reports.
        WaitUntil([&] { return (local = ListeningLocalSockets(server.Pid())).size() >= expected.size(); }, 10000);
        EXPECT_EQ(std::set<std::string>(local.begin(), local.end()), expected);
        // The set above merges equal paths, so the count is compared too, to notice a path listed
        // twice.
        EXPECT_EQ(local.size(), expected.size());
    }
}

TEST(QuilbyAccess, PasswdWithoutAFileWritesTheServicesWhenItsFolderExists)
{
    struct Place {
        const char* name;
        bool givenStateFile;    // -o state-file= below the root
        const char* written;    // where the file lands, below the root
    };
    for (const Place& p : {Place{"service", false, "var/lib/quilby/quilby.passwd"},
                           Place{"state_file_given", true, "state/quilby.passwd"}}) {
        SCOPED_TRACE(p.name);
        TempRoot root;
        // Both folders exist in both cases, so the option alone decides where the file goes.
        MakeDirs(root / "state");
        MakeDirs(root / "var/lib/quilby");
        RunOptions input;
        input.input = "secret\n";
        // No user is named, yet the line written must begin with admin, so this also covers the
        // default user.
        std::vector<std::string> args = {"passwd"};
        // The password file is then expected beside the given state file, under its usual name.
        if (p.givenStateFile)
            args.insert(args.end(), {"-o", "state-file=" + (root / "state/quilby.state")});
        RunResult run = RunOnRoot(root, VD_QUILBY_BIN, args, input);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(ReadFile(root / p.written).starts_with("admin:$y$")) << run.err;
        // With a state file given, nothing may be written to the service's folder, although it
        // exists.
        EXPECT_EQ(FileExists(root / "var/lib/quilby/quilby.passwd"), !p.givenStateFile);
    }
}
