// Every change a client is told succeeded is on disk within a second with no
// further request: each kind of change is made, a second passes with no
// client, the server is killed with SIGKILL, and the restarted server still
// has the change.
#include <cups/cups.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testkit/quilbyserver.h"

namespace vdtest {
namespace {

// The printers label, spare and added are created with this one model, so their web forms have the
// same fields.
const char* const kModel = "kx7620em";
// Goes to passwd as a line of input and into a URI as plain text, so it must hold no newline and
// no character such as @, / or %.
constexpr const char* kNewPassword = "roll-change-42";

// The same map sets the defaults and checks them after the restart, so the two cannot drift apart.
// The password entry sends it again, as a change that needs the administrator.
const std::map<std::string, std::string> kDefaults = {
    {"darkness", "20"}, {"speed", "5080"}, {"quality", "5"}, {"cutlabel", "3"}, {"mirror", "on"},
    {"ready", "custom_ready_58x40mm"},
};

// Returns the tool's raw text, which callers search for a name. A printer's name must therefore
// not occur elsewhere in that text or inside another printer's name.
std::string PrinterNames(const QuilbyServer& server)
{
    return server.IppTool(server.SystemUri(), "get-printers.test", {}, 10).out;
}

// The label printer's URI with the administrator and password.
std::string LabelUriWith(const QuilbyServer& server, const std::string& password)
{
    // The password is not percent-encoded here, and the port is asked for at each call rather than
    // kept from before a restart.
    return "ipp://admin:" + password + "@127.0.0.1:" + std::to_string(server.Port()) + "/ipp/print/label";
}

// One HTTP/1.1 exchange with the administrator's login: "HTTP/1.1 <status>",
// the Location field when there is one, an empty line and the body.
std::string HttpExchange(int port, const std::string& method, const std::string& path, const std::string& body = {})
{
    // A blocking IPv4 connection without TLS, given 30 seconds to open. On failure the caller gets
    // an empty string, which matches no status line and holds no form, so it counts as a failed
    // exchange.
    http_t* http = httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (http == nullptr)
        return "";
    const std::string pair = std::string("admin:") + QuilbyServer::kAdminPassword;
    // Base64 turns 3 bytes into 4 characters, so with the closing NUL this buffer holds a login of
    // up to 189 bytes (252 characters).
    char encoded[256];
    httpEncode64_2(encoded, sizeof encoded, pair.c_str(), static_cast<int>(pair.size()));
    // This wipes the request fields, so it has to come before the fields are set below.
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_HOST, ("127.0.0.1:" + std::to_string(port)).c_str());
    httpSetField(http, HTTP_FIELD_AUTHORIZATION, (std::string("Basic ") + encoded).c_str());
    const bool post = method == "POST";
    if (post)
        httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/x-www-form-urlencoded");
    // CUPS takes a length of 0 as chunked transfer, so a POST needs a body here; both form senders
    // pass at least the session field. With the length given, the body ends after that many bytes
    // and no closing empty write is needed.
    httpSetLength(http, body.size());
    const int sent = post ? httpPost(http, path.c_str()) : httpGet(http, path.c_str());
    if (sent == 0 && post)
        httpWrite2(http, body.data(), body.size());
    // Stays at this value when the request could not be sent. The read loop is then skipped and
    // the answer starts with "HTTP/1.1 -1", which no caller takes for success.
    http_status_t status = HTTP_STATUS_ERROR;
    if (sent == 0) {
        // httpUpdate returns HTTP_STATUS_CONTINUE while header lines are still coming in. The
        // connection blocks, so the empty loop waits for data instead of spinning. Redirects are
        // not followed, which lets callers see a 302.
        while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
        }
    }
    std::string answer = "HTTP/1.1 " + std::to_string(static_cast<int>(status)) + "\r\n";
    if (const char* location = httpGetField(http, HTTP_FIELD_LOCATION); location != nullptr && *location != '\0')
        answer += std::string("Location: ") + location + "\r\n";
    answer += "\r\n";
    char buffer[8192];
    ssize_t got;
    // Zero is the end of the body and a negative count an error; both end the loop and keep what
    // was read so far.
    while (status != HTTP_STATUS_ERROR && (got = httpRead2(http, buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<size_t>(got));
    httpClose(http);
    return answer;
}

// The system's web configuration form sent with a new location: the form's
// session value is read from the page first, as a browser has it.
RunResult PostWebLocation(const QuilbyServer& server, const std::string& location)
{
    const std::string page = HttpExchange(server.Port(), "GET", "/config");
    const std::string marker = "name=\"session\" value=\"";
    const size_t at = page.find(marker);
    // Also taken when the connection or the login failed. The page goes into the result's output,
    // so the failed assertion prints it.
    if (at == std::string::npos)
        return {1, page, "no session value on the page"};
    const size_t start = at + marker.size();
    // The value runs from the marker to the next double quote: value="ab12" gives ab12.
    const std::string session = page.substr(start, page.find('"', start) - start);
    // The location is inserted as it stands, so the caller passes it already form-encoded:
    // "Web+bench+4" is stored as "Web bench 4", the text the check after the restart expects.
    const std::string answer =
        HttpExchange(server.Port(), "POST", "/config", "session=" + session + "&location=" + location);
    // PAPPL answers a saved form with the page again, saying so.
    const bool saved = answer.starts_with("HTTP/1.1 200") && answer.find("Changes saved.") != std::string::npos;
    // Status 0 means success, as for a run of a command, so the test handles web forms and tool
    // runs alike.
    return {saved ? 0 : 1, answer, ""};
}

// The printer's state as Get-Printer-Attributes shows it ("idle", "stopped").
bool PrinterStateIs(const QuilbyServer& server, const std::string& printer, const std::string& state,
                    std::string& seen)
{
    // The tool's text is handed back whether or not the state matches, so that a failure can show
    // it.
    seen = server.IppTool(server.PrinterUri(printer), "printer-state.test", {}, 10).out;
    return seen.find("printer-state (enum) = " + state) != std::string::npos;
}

// The value of attribute name in one tag's text ("" when it has none).
std::string Attribute(const std::string& tag, const std::string& name)
{
    // The leading space keeps a longer name from matching: looking for name does not find
    // data-name="x". The value must be in double quotes and is returned without decoding HTML
    // entities.
    const std::string marker = " " + name + "=\"";
    const size_t at = tag.find(marker);
    if (at == std::string::npos)
        return "";
    const size_t start = at + marker.size();
    return tag.substr(start, tag.find('"', start) - start);
}

// Finds an attribute without a value, such as checked or selected, when a space stands before it
// and a space or the closing bracket after it. Forms like checked="checked" are not recognised.
bool HasWord(const std::string& tag, const std::string& word)
{
    return tag.find(" " + word + ">") != std::string::npos || tag.find(" " + word + " ") != std::string::npos;
}

// The fields a browser sends for the first form of a page, in order:
// text-like inputs with their value, checked radios, each select's selected
// option (else its first one); submit buttons are left out.
std::vector<std::pair<std::string, std::string>> FormFields(const std::string& page)
{
    // A vector and not a map, since the order on the page and repeated names must be kept.
    std::vector<std::pair<std::string, std::string>> fields;
    // Without a closing form tag this is npos and the scan runs to the end of the page.
    const size_t formEnd = page.find("</form>");
    size_t at = 0;
    while ((at = page.find('<', at)) != std::string::npos && at < formEnd) {
        const size_t end = page.find('>', at);
        const std::string tag = page.substr(at, end - at + 1);
        // The next search goes on from the end of this tag. If the tag is never closed, this is
        // npos and the loop ends.
        at = end;
        const std::string name = Attribute(tag, "name");
        if (tag.starts_with("<input ") && !name.empty()) {
            const std::string type = Attribute(tag, "type");
            // An unchecked radio or checkbox sends nothing, so of a radio group just the checked
            // choice is kept. An input without a type counts as text.
            if (type == "submit" || ((type == "radio" || type == "checkbox") && !HasWord(tag, "checked")))
                continue;
            fields.emplace_back(name, Attribute(tag, "value"));
        } else if (tag.starts_with("<select ") && !name.empty()) {
            const size_t close = page.find("</select>", at);
            std::string first, chosen;
            // The search is bounded by this select's closing tag, so options of a later select are
            // not taken. The outer loop then walks over the same option tags and ignores them, as
            // they are neither input nor select.
            for (size_t option = page.find("<option ", at); option < close; option = page.find("<option ", option + 1)) {
                const std::string optionTag = page.substr(option, page.find('>', option) - option + 1);
                if (first.empty())
                    first = Attribute(optionTag, "value");
                if (HasWord(optionTag, "selected"))
                    chosen = Attribute(optionTag, "value");
            }
            // With options a, b and c and b marked selected this sends b; with none marked it
            // sends a.
            fields.emplace_back(name, chosen.empty() ? first : chosen);
        }
    }
    return fields;
}

// Letters, digits, hyphen, underscore and dot stay as they are and other bytes become a percent
// sign and two hex digits: "a b" becomes "a%20b". A UTF-8 character is encoded byte by byte.
std::string FormEncode(const std::string& text)
{
    std::string out;
    // The bytes must be unsigned: a negative value is undefined for isalnum and would print as
    // more than two hex digits.
    for (unsigned char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += std::isalnum(c) || c == '-' || c == '_' || c == '.' ? std::string(1, static_cast<char>(c)) : hex;
    }
    return out;
}

// A printer's or the system's web form sent as a browser sends it, logged
// in, with the values of changes in place of the page's; successful when
// PAPPL answers with status (200 with the banner saying so, or 302 to the
// next page when banner is empty).
RunResult PostWebForm(const QuilbyServer& server, const std::string& path,
                      const std::map<std::string, std::string>& changes, const std::string& banner)
{
    const std::string page = HttpExchange(server.Port(), "GET", path);
    std::string body;
    // Holds the changes not yet placed. One that matches a field on the page replaces its value
    // and is erased, so a second field of the same name keeps the page's value.
    std::map<std::string, std::string> left = changes;
    for (auto [name, value] : FormFields(page)) {
        if (auto change = left.find(name); change != left.end()) {
            value = change->second;
            left.erase(change);
        }
        // Appended piece by piece: gcc 12 sees a false overlap in
        // "text" + string at full optimisation (-Wrestrict).
        if (!body.empty())
            body += '&';
        body.append(FormEncode(name)).append("=").append(FormEncode(value));
    }
    // What is left names fields that FormFields did not return, for example one carried by a
    // submit button. They go at the end of the body.
    for (const auto& [name, value] : left)
        body.append("&").append(FormEncode(name)).append("=").append(FormEncode(value));
    // An empty or refused page has no session field, so the function ends here and nothing is
    // posted.
    if (body.find("session=") == std::string::npos)
        return {1, page, "no session value on the page " + path};
    const std::string answer = HttpExchange(server.Port(), "POST", path, body);
    const bool done = banner.empty() ? answer.starts_with("HTTP/1.1 302")
                                     : answer.starts_with("HTTP/1.1 200") && answer.find(banner) != std::string::npos;
    // The sent body takes the place of the error text, so a failed assertion prints both the
    // answer and the request.
    return {done ? 0 : 1, answer, body};
}

// Whether the form on the page at path shows value for the field name now.
bool FormShows(const QuilbyServer& server, const std::string& path, const std::string& name, const std::string& value,
               std::string& seen)
{
    // The page is fetched anew and read with the parser that PostWebForm uses, so the value
    // compared is the one a browser would send back. The first field of that name decides; a
    // missing field, or a radio group with nothing checked, gives false.
    seen = HttpExchange(server.Port(), "GET", path);
    for (const auto& [field, shown] : FormFields(seen))
        if (field == name)
            return shown == value;
    return false;
}

// The first size the media form offers for the first roll that it does not
// show chosen now.
std::string OtherReadySize(const QuilbyServer& server)
{
    const std::string page = HttpExchange(server.Port(), "GET", "/label/media");
    // If the select is missing, the searches below find nothing and the result is "", which the
    // web_media check treats as a failure.
    const size_t select = page.find("name=\"ready0-size\"");
    const size_t close = page.find("</select>", select);
    for (size_t option = page.find("<option ", select); option < close; option = page.find("<option ", option + 1)) {
        const std::string tag = page.substr(option, page.find('>', option) - option + 1);
        const std::string value = Attribute(tag, "value");
        // A size already chosen would leave this field unchanged, so its survival would prove
        // nothing.
        if (!HasWord(tag, "selected") && value != "custom" && !value.empty())
            return value;
    }
    return "";
}

// The system's default-printer-id as Get-System-Attributes shows it.
bool DefaultPrinterIs(const QuilbyServer& server, int id, std::string& seen)
{
    seen = server.IppTool(server.SystemUri(), "system-settings.test", {}, 10).out;
    // The text is matched up to the end of the number, so 3 would also match 30; the IDs in this
    // test go no higher than 3.
    return seen.find("system-default-printer-id (integer) = " + std::to_string(id)) != std::string::npos;
}

// SIGKILL cannot be caught, so the server has no chance to save on its way out and the restart
// finds just what was written before.
void KillNow(QuilbyServer& server)
{
    kill(server.Pid(), SIGKILL);
    // Waiting for the death first makes sure that the signal ended the server and that Stop does
    // not meet a running one.
    EXPECT_TRUE(WaitUntil([&] { return !server.Alive(); }, 5000)) << "the server outlived kill -9";
    server.Stop();
}

// One server and its files serve the whole test, so each change starts from the state that the
// earlier ones left and that has already been through their kills and restarts.
TEST(QuilbyDurable, AcknowledgedChangesSurviveKillAfterOneSecond)
{
    QuilbyServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(server.AddPrinter("label", kModel).status, 0);
    // The setup has to be on disk before the first change. Otherwise a late save of a setup
    // printer could be taken for the save of that change.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return FileExists(server.StateFile()) &&
                   ReadFile(server.StateFile()).find("\"label\"") != std::string::npos;
        },
        10000))
        << "the first printer was not saved";
    // A second printer for the web form that deletes one: ID 2.
    ASSERT_EQ(server.AddPrinter("spare", kModel).status, 0);
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(server.StateFile()).find("\"spare\"") != std::string::npos; }, 10000));
    // Written when the web_media change is made and read by its check after the restart, so it
    // must outlive both lambdas, which hold it by reference.
    std::string readySize;  // the medium the media form loads

    struct Change {
        const char* name;
        bool inStateFile;                  // false: the password file
        std::function<RunResult()> make;   // the change, answered successful-ok
        std::function<bool(std::string& seen)> kept;  // after the restart
    };
    // The order matters. A resume needs the pause before it, and "added" must exist until it has
    // been made the default and is deleted. The password comes last because HttpExchange logs in
    // with kAdminPassword, which no longer works afterwards.
    const std::vector<Change> changes = {
        {"create_printer", true, [&] { return server.AddPrinter("added", kModel); },
         [&](std::string& seen) {
             seen = PrinterNames(server);
             return seen.find("added") != std::string::npos;
         }},
        {"printer_defaults_and_loaded_medium", true,
         [&] { return server.IppTool(server.AdminPrinterUri("label"), "set-defaults.test", kDefaults); },
         [&](std::string& seen) {
             const RunResult run = server.IppTool(server.PrinterUri("label"), "expect-defaults.test", kDefaults, 10);
             seen = run.out;
             return run.status == 0;
         }},
        {"system_location", true,
         [&] {
             return server.IppTool(server.AdminSystemUri(), "set-system-location.test",
                                   {{"location", "Dispatch bench 3"}});
         },
         [&](std::string& seen) {
             const RunResult run =
                 server.IppTool(server.SystemUri(), "expect-system-location.test", {{"location", "Dispatch bench 3"}}, 10);
             seen = run.out;
             return run.status == 0;
         }},
        {"pause_printer", true,
         [&] {
             return server.IppTool(server.AdminPrinterUri("label"), "pause-printer.test",
                                   {{"operation", "Pause-Printer"}});
         },
         [&](std::string& seen) { return PrinterStateIs(server, "label", "stopped", seen); }},
        {"resume_printer", true,
         [&] {
             // A printer that was never paused is idle too. This check means something because the
             // entry before left the printer stopped, and that state came through a restart.
             return server.IppTool(server.AdminPrinterUri("label"), "pause-printer.test",
                                   {{"operation", "Resume-Printer"}});
         },
         [&](std::string& seen) { return PrinterStateIs(server, "label", "idle", seen); }},
        {"web_form_location", true, [&] { return PostWebLocation(server, "Web+bench+4"); },
         [&](std::string& seen) {
             const RunResult run =
                 server.IppTool(server.SystemUri(), "expect-system-location.test", {{"location", "Web bench 4"}}, 10);
             seen = run.out;
             return run.status == 0;
         }},
        {"web_printer_page_pause", true,
         [&] { return PostWebForm(server, "/label/", {{"action", "pause-printer"}}, "Printer paused."); },
         [&](std::string& seen) { return PrinterStateIs(server, "label", "stopped", seen); }},
        {"web_printer_page_resume", true,
         [&] { return PostWebForm(server, "/label/", {{"action", "resume-printer"}}, "Printer resuming."); },
         [&](std::string& seen) { return PrinterStateIs(server, "label", "idle", seen); }},
        {"web_printing_defaults", true,
         [&] {
             // 35 and 4 differ from the 20 and 3 in kDefaults, so falling back to the earlier
             // saved values would show.
             return PostWebForm(server, "/label/printing",
                                {{"print-darkness", "35"}, {"print-quality", "draft"}, {"vd-cut-label", "4"}},
                                "Changes saved.");
         },
         [&](std::string& seen) {
             std::string page;
             // The three lookups are made before they are combined, so the last one always runs
             // and fills the text shown on failure.
             const bool darkness = FormShows(server, "/label/printing", "print-darkness", "35", page);
             const bool quality = FormShows(server, "/label/printing", "print-quality", "draft", page);
             const bool cut = FormShows(server, "/label/printing", "vd-cut-label", "4", seen);
             return darkness && quality && cut;
         }},
        {"web_media", true,
         [&] {
             // Chosen when the change is made, not when the list is built, so that it reflects the
             // roll loaded at that moment.
             readySize = OtherReadySize(server);
             return PostWebForm(server, "/label/media",
                                {{"ready0-size", readySize}, {"ready0-tracking", "continuous"},
                                 {"ready0-type", "continuous"}},
                                "Changes saved.");
         },
         [&](std::string& seen) {
             std::string page;
             const bool size = FormShows(server, "/label/media", "ready0-size", readySize, page);
             const bool tracking = FormShows(server, "/label/media", "ready0-tracking", "continuous", page);
             const bool type = FormShows(server, "/label/media", "ready0-type", "continuous", seen);
             // An empty readySize means the form offered no other size. Without this test a blank
             // size field would compare equal and pass.
             return !readySize.empty() && size && tracking && type;
         }},
        // "added" is the third printer of a fresh server: ID 3.
        {"web_set_as_default", true,
         [&] { return PostWebForm(server, "/added/", {{"action", "set-as-default"}}, "Default printer set."); },
         [&](std::string& seen) { return DefaultPrinterIs(server, 3, seen); }},
        {"web_delete_printer", true, [&] { return PostWebForm(server, "/spare/delete", {}, ""); },
         [&](std::string& seen) {
             seen = PrinterNames(server);
             // That "label" is still listed shows the query worked; empty output from a failed
             // query would otherwise look like a successful deletion.
             return seen.find("label") != std::string::npos && seen.find("spare") == std::string::npos;
         }},
        {"delete_printer", true, [&] { return server.IppTool(server.AdminSystemUri(), "delete-printer.test", {{"id", "3"}}); },
         [&](std::string& seen) {
             seen = PrinterNames(server);
             return seen.find("label") != std::string::npos && seen.find("added") == std::string::npos;
         }},
        {"administrator_password", false,
         [&] {
             RunOptions input;
             input.input = std::string(kNewPassword) + "\n";
             // The namespace is needed: inside a test body a plain Run would find the private
             // member of testing::Test. The command writes the password file itself, and the
             // server meets the new password after its restart.
             return vdtest::Run(VD_QUILBY_BIN, {"passwd", "-o", "auth-file=" + server.AuthFile(), "admin"}, input);
         },
         [&](std::string& seen) {
             // Setting defaults needs the administrator, so its status tells whether a password is
             // accepted. The new one must work and the old one must be refused.
             const RunResult withNew = server.IppTool(LabelUriWith(server, kNewPassword), "set-defaults.test", kDefaults, 10);
             const RunResult withOld =
                 server.IppTool(LabelUriWith(server, QuilbyServer::kAdminPassword), "set-defaults.test", kDefaults, 10);
             seen = withNew.out + withOld.out;
             return withNew.status == 0 && withOld.status != 0;
         }},
    };
    using Clock = std::chrono::steady_clock;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Taken before the change, so that any difference seen later comes from it or from what
        // followed.
        const std::string before = ReadFile(server.StateFile());
        const RunResult made = change.make();
        // The second runs from the moment the client has its answer, not from the moment the
        // request was sent.
        const auto answered = Clock::now();
        // A change that was refused ends the whole test, since later entries build on it.
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        // How long the state file takes to change, for the record.
        if (change.inStateFile) {
            // Reads just the file and sends the server no request, which might itself set off the
            // save. The result is not checked: this wait serves the printed time, and the check
            // after the restart decides.
            WaitUntil([&] { return FileExists(server.StateFile()) && ReadFile(server.StateFile()) != before; }, 1000);
            std::printf("%s: saved after %lld ms\n", change.name,
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - answered).count()));
        }
        // An absolute time, so the wait above counts towards the second: if the save was seen
        // after 120 ms, about 880 ms are slept here.
        std::this_thread::sleep_until(answered + std::chrono::seconds(1));
        // Read before the kill, so a failure shows what was on disk at that point next to what the
        // restarted server reports.
        const std::string state = FileExists(server.StateFile()) ? ReadFile(server.StateFile()) : "";
        KillNow(server);
        ASSERT_TRUE(server.Start()) << "no restart after kill -9";
        std::string seen;
        // A lost change is recorded and the loop goes on to the next one, whereas a server that
        // does not restart ends the test above.
        EXPECT_TRUE(change.kept(seen)) << "the change is lost:\n" << seen << "\nstate file at the kill:\n" << state;
    }
}

}  // namespace
}  // namespace vdtest
