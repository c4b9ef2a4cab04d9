// Hostile clients against quilby on loopback, with no DNS-SD daemon: each
// request of the table gets its expected answer and the server still
// answers after it; nothing changes without the administrator's login.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <pappl/pappl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "printerapp/options.h"
#include "testkit/quilbyserver.h"

using namespace vdtest;

namespace {

// The same name is written out in the paths "/labels/" and "/ipp/print/labels" used by the tests
// below, so a change here has to be made there too.
constexpr const char* kPrinter = "labels";

// The status stays -1 when no connection is made, which no row expects, so a failed connection
// cannot pass for an answer. HTTP and IPP codes share the field: a refused login gives 401, while
// an IPP "not found" gives 0x0406, that is 1030.
struct Answer {
    int status = -1;  // HTTP status; for IPP the response's status-code
    std::string body;
};

// Takes a view with its own length, so a NUL within the credentials is encoded like any other
// byte. The result has to fit the 1024-byte buffer: 765 bytes of input make 1020 characters and
// leave room for the terminator.
std::string Base64(std::string_view text)
{
    char encoded[1024];
    httpEncode64_2(encoded, sizeof encoded, text.data(), static_cast<int>(text.size()));
    return encoded;
}

// Where a request goes: 127.0.0.1:port, or the local socket at socketPath.
struct Peer {
    // Read only when socketPath is empty; a peer on the local socket may leave it 0.
    int port = 0;
    std::string socketPath;
};

// The answer to one HTTP request; authorization is the Basic credentials
// "user:password" (any bytes), empty for none.
Answer Exchange(const Peer& peer, http_state_t method, const std::string& path, const std::string& credentials,
                const std::string& contentType = {}, const std::string& body = {})
{
    Answer answer;
    // A socket path wins over the port. Both kinds of connection are blocking, unencrypted and
    // given 30 seconds to come up.
    const bool local = !peer.socketPath.empty();
    http_t* http = local ? httpConnect2(peer.socketPath.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1,
                                        30000, nullptr)
                         : httpConnect2("127.0.0.1", peer.port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 30000,
                                        nullptr);
    if (http == nullptr)
        return answer;
    httpClearFields(http);
    // The string built for the TCP case is a temporary that lives to the end of this statement,
    // long enough for httpSetField to read it.
    httpSetField(http, HTTP_FIELD_HOST, local ? "localhost" : ("127.0.0.1:" + std::to_string(peer.port)).c_str());
    // Without credentials the header is left out altogether, so "no login" and "wrong login" are
    // two different requests to the server.
    if (!credentials.empty())
        httpSetField(http, HTTP_FIELD_AUTHORIZATION, ("Basic " + Base64(credentials)).c_str());
    if (!contentType.empty())
        httpSetField(http, HTTP_FIELD_CONTENT_TYPE, contentType.c_str());
    // The length belongs to the request's header, so it is set before httpPost or httpGet sends
    // that header.
    httpSetLength(http, body.size());
    const int sent = method == HTTP_STATE_POST ? httpPost(http, path.c_str()) : httpGet(http, path.c_str());
    if (sent == 0 && method == HTTP_STATE_POST)
        httpWrite2(http, body.data(), body.size());
    // Holds when the request could not be sent: the update loop and the body loop are then both
    // passed over, and the caller sees an error status with an empty body.
    http_status_t status = HTTP_STATUS_ERROR;
    if (sent == 0) {
        // httpUpdate gives HTTP_STATUS_CONTINUE as long as the final status has not arrived, so
        // the empty loop waits for the real answer.
        while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
        }
    }
    answer.status = status;
    char buffer[8192];
    ssize_t got;
    // The body is read for refusals as well as for successes, because tests search the page text
    // and print it when they fail.
    while (status != HTTP_STATUS_ERROR && (got = httpRead2(http, buffer, sizeof buffer)) > 0)
        answer.body.append(buffer, static_cast<size_t>(got));
    httpClose(http);
    return answer;
}

// Shorthand for TCP: the empty socketPath makes the other overload use the port.
Answer Exchange(int port, http_state_t method, const std::string& path, const std::string& credentials,
                const std::string& contentType = {}, const std::string& body = {})
{
    return Exchange(Peer{port, {}}, method, path, credentials, contentType, body);
}

// Whether something accepts connections on 127.0.0.1:port.
bool Answers(int port)
{
    // Each call uses a new socket and closes it whatever the result, so the function can be
    // polled. A completed TCP connect is enough; no HTTP is spoken.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// Output callback for ippWriteIO. It reports the full size back, since a smaller count would be
// taken as a failed write.
ssize_t AppendBytes(void* context, ipp_uchar_t* data, size_t size)
{
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), size);
    return static_cast<ssize_t>(size);
}

// A reading position in a string it does not own: the string must outlive the reader, and offset
// never passes its size.
struct ByteReader {
    const std::string* bytes;
    size_t offset = 0;
};

// Input callback for ippReadIO. It hands out what is left and then 0, which ends the data: with 10
// bytes and requests of 8, the calls return 8, 2 and 0. A truncated message therefore fails to
// parse and is not read past its end.
ssize_t ReadBytes(void* context, ipp_uchar_t* data, size_t size)
{
    auto* reader = static_cast<ByteReader*>(context);
    const size_t count = std::min(size, reader->bytes->size() - reader->offset);
    std::memcpy(data, reader->bytes->data() + reader->offset, count);
    reader->offset += count;
    return static_cast<ssize_t>(count);
}

// Sends an IPP request (deleted here) to path; the answer's status is the
// IPP status-code, or the HTTP status when the answer is not IPP.
Answer SendIpp(const Peer& peer, const std::string& path, ipp_t* request, const std::string& credentials,
               const std::string& document = {})
{
    // The message is encoded into memory first, so that its length is known when the header goes
    // out and the document's bytes can follow it directly.
    std::string bytes;
    ippWriteIO(&bytes, AppendBytes, 1, nullptr, request);
    ippDelete(request);
    Answer answer = Exchange(peer, HTTP_STATE_POST, path, credentials, "application/ipp", bytes + document);
    // A refusal at the HTTP level, such as 401, is handed back as it is; this is how a row that
    // sends IPP can expect an HTTP status.
    if (answer.status != HTTP_STATUS_OK)
        return answer;
    ipp_t* response = ippNew();
    ByteReader reader{&answer.body};
    // The status is replaced only when the whole IPP message was read. Otherwise it stays 200,
    // which differs from IPP_STATUS_OK (0), so an answer that is not IPP cannot pass as a success.
    if (ippReadIO(&reader, ReadBytes, 1, nullptr, response) == IPP_STATE_DATA)
        answer.status = ippGetStatusCode(response);
    ippDelete(response);
    return answer;
}

Answer SendIpp(int port, const std::string& path, ipp_t* request, const std::string& credentials,
               const std::string& document = {})
{
    return SendIpp(Peer{port, {}}, path, request, credentials, document);
}

// The caller owns the request until SendIpp deletes it. The URI names the loopback address even
// when the request travels over the local socket. "visitor" is only a name the client claims; the
// login travels in the HTTP header.
ipp_t* PrinterRequest(ipp_op_t op, int port)
{
    ipp_t* request = ippNewRequest(op);
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print/" + kPrinter;
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "visitor");
    return request;
}

// Like PrinterRequest, but the target is given as system-uri, for operations on the server as a
// whole.
ipp_t* SystemRequest(ipp_op_t op, int port)
{
    ipp_t* request = ippNewRequest(op);
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/system";
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "system-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "visitor");
    return request;
}

// A Validate-Job whose media-col holds a media-col, depth times over.
ipp_t* DeeplyNestedValidateJob(int port, int depth)
{
    // Built from the inside out, without recursion. With depth 2 the request holds
    // media-col{media-col{media-col{media-type=labels}}}: the innermost collection, two wrappers,
    // and the request's own attribute pointing at the outer one.
    ipp_t* request = PrinterRequest(IPP_OP_VALIDATE_JOB, port);
    ipp_t* inner = ippNew();
    ippAddString(inner, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-type", nullptr, "labels");
    for (int i = 0; i < depth; ++i) {
        ipp_t* outer = ippNew();
        // Adding a collection takes a reference to it, so the delete that follows drops only this
        // function's own. Deleting first would free the collection before it is attached.
        ippAddCollection(outer, IPP_TAG_ZERO, "media-col", inner);
        ippDelete(inner);
        inner = outer;
    }
    ippAddCollection(request, IPP_TAG_JOB, "media-col", inner);
    ippDelete(inner);
    return request;
}

// The value of the forms' hidden session field in a page, or "".
std::string SessionValue(const std::string& page)
{
    // Relies on the page writing name before value with exactly this spacing. Only the first such
    // field is read.
    const std::string marker = "name=\"session\" value=\"";
    const size_t at = page.find(marker);
    if (at == std::string::npos)
        return {};
    const size_t start = at + marker.size();
    // The marker has 22 characters, so a match at 100 starts the value at 122, and a closing quote
    // at 154 gives 32 characters. Without a closing quote the rest of the page is returned.
    return page.substr(start, page.find('"', start) - start);
}

// Returns the tool's whole output; callers look for "idle" or "stopped" in it.
std::string PrinterState(const QuilbyServer& server)
{
    RunResult run = server.IppTool(server.PrinterUri(kPrinter), "printer-state.test");
    return run.out;
}

// Credentials in the "user:password" form that Exchange encodes for the Basic header.
std::string Login()
{
    return std::string("admin:") + QuilbyServer::kAdminPassword;
}

// GoogleTest builds a new fixture for each test, so each one starts its own server, and a printer
// paused in one test is not paused in the next.
class QuilbyHostile : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may take the printer for
    // granted.
    void SetUp() override { ASSERT_EQ(server_.AddPrinter(kPrinter, "kx7510e").status, 0); }

    // Whether the server is still up and answering IPP.
    bool StillAnswers() const
    {
        // Asks without a login, over TCP. The process is checked after the exchange, so a server
        // that dies while answering is noticed too.
        Answer answer = SendIpp(server_.Port(), "/ipp/print/labels", PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES,
                                                                                     server_.Port()), {});
        return server_.Alive() && answer.status == IPP_STATUS_OK;
    }

    // Drops the HTTP status: a failed exchange looks like an empty page. A test that something is
    // absent from the page therefore also needs a check that the page arrived.
    std::string PrinterPage(const std::string& credentials) const
    {
        return Exchange(server_.Port(), HTTP_STATE_GET, "/labels/", credentials).body;
    }

    QuilbyServer server_;
};

// One row of the table. The session value is handed to requests without a login as well, so that a
// missing value is not what gets them refused.
struct HostileRequest {
    const char* name;  // what is broken when the row fails
    std::function<Answer(int port, const std::string& session)> send;
    int expected;  // HTTP status or IPP status-code
};

TEST_F(QuilbyHostile, EachRequestGetsItsAnswerAndTheServerStaysUp)
{
    // Taken with the administrator's login and then used by rows that have none or a wrong one:
    // knowing the value must not replace the login.
    const std::string session = SessionValue(PrinterPage(Login()));
    ASSERT_FALSE(session.empty()) << "the logged-in printer page has no forms";
    // The NUL is added as a string of length 1, because a literal would end at it. A comparison
    // that stops at the NUL would see exactly the right password.
    const std::string withNul = Login() + std::string(1, '\0') + "junk";
    const std::vector<HostileRequest> table = {
        {"a media-col nested 10 000 deep is read, not a stack overflow",
         [](int port, const std::string&) {
             // Validate-Job creates no job, so this row leaves nothing behind that would upset the
             // checks after the loop.
             return SendIpp(port, "/ipp/print/labels", DeeplyNestedValidateJob(port, 10000), {});
         },
         int{IPP_STATUS_OK}},
        {"Basic credentials with a NUL and more after the password are refused",
         [&](int port, const std::string&) {
             // Captures withNul by reference, which holds because the table is used up within this
             // test. Pausing is a visible action: if it were carried out, the final state check
             // would also fail.
             return SendIpp(port, "/ipp/print/labels", PrinterRequest(IPP_OP_PAUSE_PRINTER, port), withNul);
         },
         int{HTTP_STATUS_UNAUTHORIZED}},
        {"Find-Devices without a DNS-SD daemon lists what it can (nothing here)",
         [](int port, const std::string&) {
             return SendIpp(port, "/ipp/system", SystemRequest(IPP_OP_PAPPL_FIND_DEVICES, port), Login());
         },
         int{IPP_STATUS_ERROR_NOT_FOUND}},
        {"Find-Devices for DNS-SD only without its daemon finds nothing",
         [](int port, const std::string&) {
             ipp_t* request = SystemRequest(IPP_OP_PAPPL_FIND_DEVICES, port);
             // Limits the search to one kind of device; the row before it sends no type at all.
             ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "smi55357-device-type", nullptr, "dns-sd");
             return SendIpp(port, "/ipp/system", request, Login());
         },
         int{IPP_STATUS_ERROR_NOT_FOUND}},
        {"the printer page's pause without a login is refused",
         [](int port, const std::string& value) {
             // The session value goes into the form as it stands, without percent-encoding.
             return Exchange(port, HTTP_STATE_POST, "/labels/", {}, "application/x-www-form-urlencoded",
                             "session=" + value + "&action=pause-printer");
         },
         int{HTTP_STATUS_UNAUTHORIZED}},
        {"the printer page's test label without a login is refused",
         [](int port, const std::string& value) {
             return Exchange(port, HTTP_STATE_POST, "/labels/", {}, "application/x-www-form-urlencoded",
                             "session=" + value + "&action=print-test-page");
         },
         int{HTTP_STATUS_UNAUTHORIZED}},
        {"the printer page's set-as-default with a wrong password is refused",
         [](int port, const std::string& value) {
             // Here an Authorization header is present but wrong, unlike the two rows before it,
             // which send none.
             return Exchange(port, HTTP_STATE_POST, "/labels/", "admin:wrong",
                             "application/x-www-form-urlencoded", "session=" + value + "&action=set-as-default");
         },
         int{HTTP_STATUS_UNAUTHORIZED}},
        {"a POST to the system home page is not a form",
         [](int port, const std::string& value) {
             return Exchange(port, HTTP_STATE_POST, "/", {}, "application/x-www-form-urlencoded",
                             "session=" + value + "&action=pause-printer");
         },
         int{HTTP_STATUS_METHOD_NOT_ALLOWED}},
        {"Add Printer without a DNS-SD daemon answers",
         [](int port, const std::string&) { return Exchange(port, HTTP_STATE_GET, "/addprinter", Login()); },
         int{HTTP_STATUS_OK}},
        {"Add Printer without a login is refused",
         [](int port, const std::string&) { return Exchange(port, HTTP_STATE_GET, "/addprinter", {}); },
         int{HTTP_STATUS_UNAUTHORIZED}},
    };
    // A wrong answer is only noted, so the other rows still run. A server that no longer answers
    // ends the test, since every later row would fail for the same reason; the end of its log, at
    // most 3000 characters, is shown.
    for (const HostileRequest& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.send(server_.Port(), session).status, row.expected);
        ASSERT_TRUE(StillAnswers()) << server_.Log().substr(server_.Log().size() > 3000 ? server_.Log().size() - 3000 : 0);
    }
    // The status codes alone would not show an action that was carried out and then answered with
    // 401. The printer must still be idle and its device folder empty after all the rows.
    EXPECT_NE(PrinterState(server_).find("idle"), std::string::npos) << "an action happened without a login";
    EXPECT_EQ(ListDirectory(server_.DeviceDir(kPrinter)).size(), 0u) << "a label was printed without a login";
}

TEST_F(QuilbyHostile, PrinterPageShowsItsFormsOnlyToTheAdministrator)
{
    EXPECT_TRUE(SessionValue(PrinterPage({})).empty()) << "a visitor sees the session value";
    EXPECT_TRUE(SessionValue(PrinterPage("admin:wrong")).empty()) << "a wrong password sees the session value";
    EXPECT_TRUE(SessionValue(Exchange(server_.Port(), HTTP_STATE_GET, "/", {}).body).empty())
        << "a visitor sees the session value on the system page";
    // The missing session value above would also be seen on an empty page; finding "Idle" proves
    // that a visitor does get the page.
    const std::string visitorPage = PrinterPage({});
    EXPECT_NE(visitorPage.find("Idle"), std::string::npos) << "a visitor does not see the status:\n" << visitorPage;

    const std::string session = SessionValue(PrinterPage(Login()));
    ASSERT_FALSE(session.empty());
    // The same form that is refused without a login works with one, so those refusals come from
    // the login and not from a badly written form.
    const Answer paused = Exchange(server_.Port(), HTTP_STATE_POST, "/labels/", Login(),
                                   "application/x-www-form-urlencoded", "session=" + session + "&action=pause-printer");
    EXPECT_EQ(paused.status, HTTP_STATUS_OK);
    EXPECT_NE(paused.body.find("Printer paused."), std::string::npos);
    EXPECT_NE(PrinterState(server_).find("stopped"), std::string::npos);

    // The printer is still paused at this point, so a resume that slipped through would show as a
    // change of state. Here the login is right and only the session value is missing.
    const Answer noSession = Exchange(server_.Port(), HTTP_STATE_POST, "/labels/", Login(),
                                      "application/x-www-form-urlencoded", "action=resume-printer");
    EXPECT_NE(noSession.body.find("Invalid form submission."), std::string::npos);
    EXPECT_NE(PrinterState(server_).find("stopped"), std::string::npos) << "resumed without the session value";
}

TEST_F(QuilbyHostile, AddPrinterWithoutDnsSdTakesATypedDeviceUri)
{
    const std::string page = Exchange(server_.Port(), HTTP_STATE_GET, "/addprinter", Login()).body;
    const std::string session = SessionValue(page);
    ASSERT_FALSE(session.empty()) << page;
    // The folder exists before the printer is added, so the typed URI points at a real place.
    MakeDirs(server_.DeviceDir("typed"));
    const std::string uri = "file://" + server_.DeviceDir("typed") + "?ext=prn";
    // device_uri, the choice from the list, is sent empty; the address goes into device_uri_text.
    std::string form = "session=" + session + "&printer_name=typed&driver_name=kx7510e&device_uri=&device_uri_text=";
    for (unsigned char c : uri) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        form += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    const Answer added =
        Exchange(server_.Port(), HTTP_STATE_POST, "/addprinter", Login(), "application/x-www-form-urlencoded", form);
    // Success is a redirect. Exchange does not follow it, so the 302 itself is seen; for any other
    // status the page is printed.
    EXPECT_EQ(added.status, HTTP_STATUS_FOUND) << added.body;
    EXPECT_EQ(SendIpp(server_.Port(), "/ipp/print/typed", PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, server_.Port()),
                      {})
                  .status,
              IPP_STATUS_OK);
}

// Every vendor attribute's value just outside its range is refused before a
// job exists; the range's own ends are taken.
TEST_F(QuilbyHostile, JobRequestsRefuseVendorValuesTheJobWouldRefuse)
{
    // add puts the attribute under test into a request that is made only when the row runs.
    struct Row {
        std::string name;
        ipp_op_t op;
        std::function<void(ipp_t*)> add;
        int expected;
    };
    std::vector<Row> table;
    // The rows come from the program's own option list, so a new vendor option is tested without a
    // change here.
    for (const VendorOption& vendor : VendorOptions()) {
        const std::string name = vendor.ippName;
        if (vendor.option.kind == DriverOptionKind::Number) {
            // For a range of 0 to 15 this sends -1 and 16, both refused, and 15, which is taken.
            // The accepted value shows that the refusals are about the range and not about the
            // attribute's name.
            for (const auto& [value, expected] :
                 {std::pair{vendor.option.nMin - 1, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES},
                  std::pair{vendor.option.nMax + 1, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES},
                  std::pair{vendor.option.nMax, IPP_STATUS_OK}}) {
                table.push_back({name + "=" + std::to_string(value), IPP_OP_VALIDATE_JOB,
                                 [name, value](ipp_t* r) {
                                     ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, name.c_str(), value);
                                 },
                                 expected});
            }
        } else {
            // An option that is not a number is tested as a switch: an unknown keyword is refused
            // and "on" is taken.
            table.push_back({name + "=sideways", IPP_OP_VALIDATE_JOB,
                             [name](ipp_t* r) {
                                 ippAddString(r, IPP_TAG_JOB, IPP_TAG_KEYWORD, name.c_str(), nullptr, "sideways");
                             },
                             IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES});
            table.push_back({name + "=on", IPP_OP_VALIDATE_JOB,
                             [name](ipp_t* r) {
                                 ippAddString(r, IPP_TAG_JOB, IPP_TAG_KEYWORD, name.c_str(), nullptr, "on");
                             },
                             IPP_STATUS_OK});
        }
    }
    // An empty table would pass without testing anything, and front() below needs at least one
    // option.
    ASSERT_FALSE(table.empty());
    const VendorOption& first = VendorOptions().front();
    // Create-Job would leave a job behind if it were accepted. The value has the wrong type, text,
    // and its 20 digits would not fit an IPP integer either.
    table.push_back({std::string("Create-Job ") + first.ippName + " as text", IPP_OP_CREATE_JOB,
                     [&](ipp_t* r) {
                         ippAddString(r, IPP_TAG_JOB, IPP_TAG_TEXT, first.ippName, nullptr, "12345678901234567890");
                     },
                     IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES});
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        ipp_t* request = PrinterRequest(row.op, server_.Port());
        row.add(request);
        EXPECT_EQ(SendIpp(server_.Port(), "/ipp/print/labels", request, {}).status, row.expected);
    }
    ASSERT_TRUE(StillAnswers());
}

}  // namespace

namespace {

// A root server started by hand, without the service's /run/quilby: its
// local socket, which PAPPL grants every request on, lies in a folder only
// root may enter.
TEST(QuilbyLocalSocket, RootServerWithoutTheServiceFolderMakesItsOwnPrivateOne)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root: the folder is made for a root server only";
    QuilbyServer server;
    // The constructor has already started a server, so it is stopped and started again with
    // another environment. Only "run" is made beforehand; the last folder is left for the server
    // to make.
    server.Stop();
    MakeDirs(server.Root() / "run");
    // An empty SNAP_COMMON is no folder: the server picks /run/quilby below VD_SYSROOT.
    ASSERT_TRUE(server.Start({{"SNAP_COMMON", ""}}));
    const std::string folder = server.Root() / "run/quilby";
    // The mask keeps the permission bits alone, so the file type does not enter the comparison.
    EXPECT_EQ(FileMode(folder) & 0777, 0700u);
    EXPECT_TRUE(WaitUntil([&] { return FileExists(folder + "/quilby.sock"); }, 20000));
}

// The service's socket folder as found below the root: the server uses it
// only when no other user can change it. Root refuses to run with a folder
// it cannot trust (its only other socket would be open to every user); a
// user's server keeps PAPPL's own socket of that user.
TEST(QuilbyLocalSocket, SocketFolderOthersCanChangeIsNotUsed)
{
    // Refused means that the process ends with an error; NotUsed means that it runs but puts no
    // socket into the folder.
    enum class Outcome { Used, Refused, NotUsed };
    const bool root = getuid() == 0;
    const Outcome untrusted = root ? Outcome::Refused : Outcome::NotUsed;
    struct Case {
        const char* name;  // what is broken when the row fails
        mode_t mode;
        bool otherOwner;   // chowned to another user (needs root)
        Outcome expected;
    } cases[] = {
        {"a 0700 folder of the server's user is used", 0700, false, Outcome::Used},
        {"a 0755 folder others may only read is used", 0755, false, Outcome::Used},
        {"a group-writable folder is not used", 0770, false, untrusted},
        {"a world-writable folder is not used", 0777, false, untrusted},
        {"a sticky world-writable folder is not used", 01777, false, untrusted},
        {"a folder of another user is not used", 0700, true, untrusted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves out this row only; GTEST_SKIP would end the whole test.
        if (c.otherOwner && !root) {
            std::printf("skipped (needs root to give a folder to another user): %s\n", c.name);
            continue;
        }
        TempRoot top;
        const std::string folder = top / "run/quilby";
        MakeDirs(folder);
        // Set with chmod after the folder is made, because the umask would take bits away from a
        // mode given at creation: 0777 under a umask of 022 would become 0755.
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        }
        MakeDirs(top / "state");
        const int port = FreeLoopbackPort();
        RunOptions options;
        // VD_SYSROOT moves /run/quilby below this case's own root, and TMPDIR keeps temporary
        // files inside it as well.
        options.env = {{"VD_SYSROOT", top.Path()}, {"SNAP_COMMON", ""}, {"TMPDIR", top / "state"}};
        AsyncRun server(VD_QUILBY_BIN,
                        {"server", "-o", "server-port=" + std::to_string(port), "-o", "listen-hostname=127.0.0.1",
                         "-o", "state-file=" + (top / "state/quilby.state"), "-o",
                         "spool-directory=" + (top / "state/spool"), "-o", "log-file=" + (top / "state/log")},
                        options);
        const std::string socket = folder + "/quilby.sock";
        bool ended = false;
        // Looks whether the process has ended without collecting it: WNOWAIT leaves it for
        // server.Wait(). With WNOHANG, waitid also returns 0 when nothing has ended, so the zeroed
        // si_pid tells the two apart. An end once seen is remembered.
        auto exited = [&] {
            siginfo_t info{};
            ended = ended || (waitid(P_PID, static_cast<id_t>(server.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                              info.si_pid != 0);
            return ended;
        };
        // Waits for whichever comes first: the end of the process, the socket or the port. The
        // cases below then check which of these was right.
        const bool answered = WaitUntil([&] { return exited() || FileExists(socket) || Answers(port); }, 20000);
        ASSERT_TRUE(answered) << "the server neither ran nor ended";
        if (c.expected == Outcome::Refused) {
            ASSERT_TRUE(WaitUntil(exited, 5000)) << "root's server ran with an untrusted socket folder";
            const RunResult result = server.Wait();
            EXPECT_NE(result.status, 0);
            EXPECT_NE(result.err.find(folder), std::string::npos) << result.err;
            // The process has ended and been collected by Wait, so the checks for a running server
            // do not apply.
            continue;
        }
        // Running: its socket is in the folder, or (not used) nowhere in it.
        ASSERT_TRUE(WaitUntil([&] { return Answers(port) || exited(); }, 20000) && !exited()) << server.Wait().err;
        if (c.expected == Outcome::Used) {
            EXPECT_TRUE(WaitUntil([&] { return FileExists(socket); }, 20000)) << "the socket is not in " << folder;
        } else {
            // An absence can only be watched for a while, so each of these rows takes the full
            // second when it passes.
            EXPECT_FALSE(WaitUntil([&] { return FileExists(socket); }, 1000)) << "the socket is in " << folder;
        }
        // Waits for the end of the server, so that it no longer uses the case's folder when that
        // is removed at the end of the loop body.
        server.Signal(SIGTERM);
        server.Wait();
    }
}

// Find-Devices over the local socket, where PAPPL calls no authorization
// callback, on a server that cannot reach any DNS-SD daemon (its system bus
// is a path where nothing listens): each kind of listing answers and the
// server stays up.
TEST(QuilbyLocalSocket, FindDevicesWithoutDnsSdDaemonKeepsTheServerUp)
{
    QuilbyServer server(std::map<std::string, std::string>{
        {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quilby-test-no-bus"}});
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(server.AddPrinter(kPrinter, "kx7510e").status, 0);
    const Peer local{0, server.Root() / "state/quilby.sock"};
    // A printer added successfully does not prove that the socket file is there yet, so it is
    // waited for.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(local.socketPath); }, 20000)) << "no local socket";
    struct Case {
        const char* name;                  // what is broken when the row fails
        std::vector<const char*> types;    // smi55357-device-type values; none: every kind
        int expected;                      // IPP status-code
    };
    // Each row expects "not found", the answer for an empty list, so the test needs a machine with
    // no device to be listed.
    const Case cases[] = {
        {"every kind (no types given) lists what it can without DNS-SD", {}, IPP_STATUS_ERROR_NOT_FOUND},
        {"\"all\" lists what it can without DNS-SD", {"all"}, IPP_STATUS_ERROR_NOT_FOUND},
        {"DNS-SD alone finds nothing", {"dns-sd"}, IPP_STATUS_ERROR_NOT_FOUND},
        {"\"network\" (DNS-SD among others) lists the others", {"network"}, IPP_STATUS_ERROR_NOT_FOUND},
        {"USB alone is listed as before", {"usb"}, IPP_STATUS_ERROR_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ipp_t* request = SystemRequest(IPP_OP_PAPPL_FIND_DEVICES, server.Port());
        // With no types the attribute is left out, which is a different request from sending the
        // keyword "all".
        if (!c.types.empty())
            ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "smi55357-device-type",
                          static_cast<int>(c.types.size()), nullptr, c.types.data());
        EXPECT_EQ(SendIpp(local, "/ipp/system", request, {}).status, c.expected);
        // Checked before the next request, so that a crash is reported with the log's end and not
        // as a failed connection.
        ASSERT_TRUE(server.Alive())
            << server.Log().substr(server.Log().size() > 3000 ? server.Log().size() - 3000 : 0);
        const Answer attributes = SendIpp(
            local, "/ipp/print/labels", PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, server.Port()), {});
        ASSERT_EQ(attributes.status, IPP_STATUS_OK) << "the server no longer answers on its local socket";
    }
}

}  // namespace
