// Home pages of the system and of each printer, with administration forms
// for a logged-in administrator only.
#include "printerapp/webhome.h"

#include <string>
#include <string_view>

namespace {

// Builds the web home pages and carries out the actions posted from them. PrinterHome answers a
// login request first, then a POST, and then draws the page, so that the page shows the state
// after the action; SystemHome lists the printers through the same PutPrinterStatus. Each form
// carries a hidden action name that DoPrinterAction compares with its own list, so a name has to
// be changed in both places. The two Add functions register the pages and pass the system or the
// printer as the callback's data.
constexpr int kJobsShown = 20;
constexpr const char* kLoginOption = "login";

// Whether the client sent credentials that the authorization callback
// takes. A visitor without any is not asked (and nothing is logged).
bool IsLoggedIn(pappl_client_t* client)
{
    const char* authorization = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_AUTHORIZATION);
    // HTTP_STATUS_CONTINUE is PAPPL's answer for an accepted client; another status, such as 401,
    // counts as not logged in. The order matters: without credentials the authorization call is
    // not made.
    return authorization != nullptr && *authorization != '\0' && papplClientIsAuthorized(client) == HTTP_STATUS_CONTINUE;
}

std::string PrinterPath(pappl_printer_t* printer)
{
    char path[1024];
    papplPrinterGetPath(printer, nullptr, path, sizeof path);
    // Callers add the slash themselves: a printer at /print/label has its home page at
    // /print/label/ and its settings at /print/label/config.
    return path;
}

const char* PrinterStateText(ipp_pstate_t state)
{
    switch (state) {
    case IPP_PSTATE_IDLE:
        return "Idle";
    case IPP_PSTATE_PROCESSING:
        return "Printing";
    // Covers the stopped state and also a value outside the enumeration.
    default:
        return "Stopped";
    }
}

void PutActionForm(pappl_client_t* client, const std::string& action, const char* name, const char* label)
{
    // StartForm writes the opening tag and the hidden session value that papplClientIsValidForm
    // checks on the POST; the closing tag is written below. Only the label is translated, since
    // the action name is compared as it stands.
    papplClientHTMLStartForm(client, action.c_str(), false);
    papplClientHTMLPrintf(client,
                          "<input type=\"hidden\" name=\"action\" value=\"%s\"><input type=\"submit\" value=\"%s\"></form>",
                          name, papplClientGetLocString(client, label));
}

// The forms of the printer's actions, each posting to its home page.
void PutPrinterActions(pappl_client_t* client, pappl_printer_t* printer)
{
    // The trailing slash matters: this is the path under which AddPrinterHomePage registers the
    // page that takes the POST.
    const std::string home = PrinterPath(printer) + "/";
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    // Read once, so that a change between the two tests below cannot show both the hold and the
    // release form, or neither. A printer limited to one active job gets neither form.
    const bool holding = papplPrinterIsHoldingNewJobs(printer);
    if (!holding && papplPrinterGetMaxActiveJobs(printer) != 1)
        PutActionForm(client, home, "hold-new-jobs", "Hold New Jobs");
    if (data.testpage_cb != nullptr)
        PutActionForm(client, home, "print-test-page", "Print Test Page");
    if (holding && papplPrinterGetMaxActiveJobs(printer) != 1)
        PutActionForm(client, home, "release-held-new-jobs", "Release Held New Jobs");
    // A printer told to pause while printing is not stopped until its job lets go, so until then
    // it still gets the pause form.
    if (papplPrinterGetState(printer) == IPP_PSTATE_STOPPED)
        PutActionForm(client, home, "resume-printer", "Resume Printing");
    else
        PutActionForm(client, home, "pause-printer", "Pause Printing");
    if (papplPrinterGetID(printer) != papplSystemGetDefaultPrinterID(papplPrinterGetSystem(printer)))
        PutActionForm(client, home, "set-as-default", "Set as Default");
}

// The printer's state line and, for an administrator, its forms; a visitor
// gets a link that asks for the login instead.
void PutPrinterStatus(pappl_client_t* client, pappl_printer_t* printer, bool manage, bool linked)
{
    const std::string path = PrinterPath(printer);
    const ipp_pstate_t state = papplPrinterGetState(printer);
    const int active = papplPrinterGetNumberOfActiveJobs(printer);
    // linked is set for the list on the system page, where each printer needs a heading that leads
    // to its own page; on the printer's own page the heading is just "Status". The delete link
    // appears only in the list and only for an administrator.
    if (linked && manage)
        papplClientHTMLPrintf(client,
                              "          <h2 class=\"title\"><a href=\"%s/\">%s</a> <a class=\"btn\" "
                              "href=\"%s/delete\">%s</a></h2>\n",
                              path.c_str(), papplPrinterGetName(printer), path.c_str(),
                              papplClientGetLocString(client, "Delete"));
    else if (linked)
        papplClientHTMLPrintf(client, "          <h2 class=\"title\"><a href=\"%s/\">%s</a></h2>\n", path.c_str(),
                              papplPrinterGetName(printer));
    else
        papplClientHTMLPrintf(client, "          <h1 class=\"title\">%s</h1>\n", papplClientGetLocString(client, "Status"));
    // The sentence is put together in pieces up to the full stop below, for example "Printing, 1
    // job, default printer." The untranslated state keyword serves as the image's class.
    papplClientHTMLPrintf(client, "          <p><img class=\"%s\" src=\"%s/icon-md.png\">%s, %d %s",
                          ippEnumString("printer-state", static_cast<int>(state)), path.c_str(),
                          papplClientGetLocString(client, PrinterStateText(state)), active,
                          active == 1 ? "job" : "jobs");
    if (papplPrinterGetID(printer) == papplSystemGetDefaultPrinterID(papplPrinterGetSystem(printer)))
        papplClientHTMLPuts(client, ", default printer");
    if (papplPrinterIsHoldingNewJobs(printer))
        papplClientHTMLPuts(client, ", holding new jobs");
    papplClientHTMLPuts(client, ".</p>\n          <div class=\"btn\">");
    // The visitor's link ends in "?login", which HandleLoginRequest recognises through the same
    // constant.
    if (manage)
        PutPrinterActions(client, printer);
    else
        papplClientHTMLPrintf(client, "<a class=\"btn\" href=\"%s/?%s\">%s</a>", path.c_str(), kLoginOption,
                              papplClientGetLocString(client, "Log In to Manage"));
    papplClientHTMLPuts(client, "</div>\n");
}

void PutJobRow(pappl_job_t* job, void* data)
{
    // PutJobs passes the client as the iteration's data.
    auto* client = static_cast<pappl_client_t*>(data);
    const char* name = papplJobGetName(job);
    const char* user = papplJobGetUsername(job);
    // The name and the user may be null, which %s must not get. Both can come from whoever sent
    // the job; papplClientHTMLPrintf escapes inserted strings for HTML, which papplClientHTMLPuts
    // does not do.
    papplClientHTMLPrintf(client, "              <tr><td>%d</td><td>%s</td><td>%s</td><td>%d</td><td>%s</td></tr>\n",
                          papplJobGetID(job), name != nullptr ? name : "", user != nullptr ? user : "",
                          papplJobGetImpressionsCompleted(job),
                          ippEnumString("job-state", static_cast<int>(papplJobGetState(job))));
}

void PutJobs(pappl_client_t* client, pappl_printer_t* printer, bool manage)
{
    const std::string path = PrinterPath(printer);
    papplClientHTMLPrintf(client, "          <h1 class=\"title\"><a href=\"%s/jobs\">%s</a>", path.c_str(),
                          papplClientGetLocString(client, "Jobs"));
    // Offered only while there is something to cancel; finished jobs in the history do not count
    // as active.
    if (manage && papplPrinterGetNumberOfActiveJobs(printer) > 0)
        papplClientHTMLPrintf(client, " <a class=\"btn\" href=\"%s/cancelall\">%s</a>", path.c_str(),
                              papplClientGetLocString(client, "Cancel All Jobs"));
    papplClientHTMLPuts(client, "</h1>\n");
    // Returns before the table starts, so an empty history gives one line of text and no empty
    // table.
    if (papplPrinterGetNumberOfJobs(printer) == 0) {
        papplClientHTMLPrintf(client, "          <p>%s</p>\n", papplClientGetLocString(client, "No jobs in history."));
        return;
    }
    papplClientHTMLPuts(client, "          <table class=\"list\" summary=\"Jobs\">\n"
                                "            <thead><tr><th>Job #</th><th>Name</th><th>Owner</th><th>Pages</th>"
                                "<th>Status</th></tr></thead>\n            <tbody>\n");
    // Job positions count from 1. With 25 jobs the table gets 20 rows, and the heading's link
    // leads to the printer's jobs page.
    papplPrinterIterateAllJobs(printer, PutJobRow, client, 1, kJobsShown);
    papplClientHTMLPuts(client, "            </tbody>\n          </table>\n");
}

// Prints the driver's test label as an ordinary job; returns the banner.
const char* PrintTestLabel(pappl_client_t* client, pappl_printer_t* printer)
{
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    char buffer[1024];
    // The callback writes the label file and returns its path, which may lie in buffer; buffer
    // therefore has to last until the job is created below. A driver without the callback ends in
    // the same banner as a failed write.
    const char* file = data.testpage_cb != nullptr ? data.testpage_cb(printer, buffer, sizeof buffer) : nullptr;
    if (file == nullptr)
        return "Unable to create test print job.";
    const char* user = papplClientGetUsername(client);
    // A client without a user name prints as "admin", so that the job still has an owner.
    if (papplJobCreateWithFile(printer, user != nullptr && *user != '\0' ? user : "admin", "image/png", "Test Page", 0,
                               nullptr, file) == nullptr)
        return "Unable to create test print job.";
    return "Test page printed.";
}

// Carries out one action of the printer's forms; returns the banner.
const char* DoPrinterAction(pappl_client_t* client, pappl_printer_t* printer, std::string_view action)
{
    if (action == "hold-new-jobs") {
        papplPrinterHoldNewJobs(printer);
        return "Holding new jobs.";
    }
    if (action == "release-held-new-jobs") {
        papplPrinterReleaseHeldNewJobs(printer, papplClientGetUsername(client));
        return "Released held new jobs.";
    }
    if (action == "pause-printer") {
        papplPrinterPause(printer);
        // An idle printer stops at once, but one in the middle of a job stays in its processing
        // state for now, and the banner says which of the two happened.
        return papplPrinterGetState(printer) == IPP_PSTATE_STOPPED ? "Printer paused." : "Printer pausing.";
    }
    if (action == "resume-printer") {
        papplPrinterResume(printer);
        return "Printer resuming.";
    }
    if (action == "set-as-default") {
        papplSystemSetDefaultPrinterID(papplPrinterGetSystem(printer), papplPrinterGetID(printer));
        return "Default printer set.";
    }
    if (action == "print-test-page")
        return PrintTestLabel(client, printer);
    // Reached without changing anything. Like the other banners this is a string literal: it needs
    // no freeing and serves as the key for the translation in PrinterHome.
    return "Unknown action.";
}

// The banner of a POST from a logged-in administrator.
const char* HandlePrinterPost(pappl_client_t* client, pappl_printer_t* printer)
{
    cups_option_t* form = nullptr;
    const int count = papplClientGetForm(client, &form);
    const char* status = nullptr;
    // Gives null when the form is empty or has no such field. The value belongs to form and is not
    // used until the checks below have passed.
    const char* action = cupsGetOption("action", count, form);
    // The order decides which banner appears, and the action runs only after the form's session
    // value has been checked, so a form that was not made for this server's pages is refused.
    if (count == 0)
        status = "Invalid form data.";
    else if (!papplClientIsValidForm(client, count, form))
        status = "Invalid form submission.";
    else if (action == nullptr)
        status = "Missing action.";
    else
        status = DoPrinterAction(client, printer, action);
    // Only now may the options go, because action points into them. status stays valid, being a
    // literal.
    cupsFreeOptions(count, form);
    return status;
}

// "?login": asks for the login (401) or, once given, returns to the page.
bool HandleLoginRequest(pappl_client_t* client, const std::string& page)
{
    const char* options = papplClientGetOptions(client);
    // The whole text after the question mark has to be "login"; "login&x=1" is treated as an
    // ordinary visit.
    if (options == nullptr || std::string_view(options) != kLoginOption)
        return false;
    // When the login is missing or wrong, papplClientHTMLAuthorize has already sent the answer.
    // The redirect leads to the address without "?login", so a later reload shows the plain page.
    if (papplClientHTMLAuthorize(client))
        papplClientRespondRedirect(client, HTTP_STATUS_FOUND, page.c_str());
    // True means that an answer has been sent in either case, and the caller must write nothing
    // more.
    return true;
}

bool PrinterHome(pappl_client_t* client, void* data)
{
    auto* printer = static_cast<pappl_printer_t*>(data);
    const std::string path = PrinterPath(printer);
    if (HandleLoginRequest(client, path + "/"))
        return true;
    // Stays null for a GET, and then no banner is drawn.
    const char* status = nullptr;
    if (papplClientGetMethod(client) == HTTP_STATE_POST) {
        // Every action changes the printer: the login first, as on the
        // other pages that change things (PAPPL answers 401 itself).
        if (!papplClientHTMLAuthorize(client))
            return true;
        status = HandlePrinterPost(client, printer);
    }
    // Decides only what is displayed; a POST has passed its own login check above.
    const bool manage = IsLoggedIn(client);
    // Read after the action, so a test page that has just begun to print already makes the page
    // reload every 10 seconds. 0 means no reload.
    const int refresh = papplPrinterGetState(printer) == IPP_PSTATE_PROCESSING ? 10 : 0;
    papplClientHTMLPrinterHeader(client, printer, nullptr, refresh, nullptr, nullptr);
    papplClientHTMLPuts(client, "      <div class=\"row\">\n        <div class=\"col-6\">\n");
    PutPrinterStatus(client, printer, manage, false);
    if (status != nullptr)
        papplClientHTMLPrintf(client, "          <div class=\"banner\">%s</div>\n", papplClientGetLocString(client, status));
    papplClientHTMLPrintf(client, "          <h1 class=\"title\">%s <a class=\"btn\" href=\"%s/config\">%s</a></h1>\n",
                          papplClientGetLocString(client, "Configuration"), path.c_str(),
                          papplClientGetLocString(client, "Change"));
    papplClientHTMLPuts(client, "        </div>\n        <div class=\"col-6\">\n");
    PutJobs(client, printer, manage);
    papplClientHTMLPrinterFooter(client);
    return true;
}

// Carries the client and the login result through the iterator's single data pointer, so the
// credentials are checked once per page and not once per printer.
struct HomeVisit {
    pappl_client_t* client;
    bool manage;
};

void PutPrinterOfSystem(pappl_printer_t* printer, void* data)
{
    const auto* visit = static_cast<const HomeVisit*>(data);
    PutPrinterStatus(visit->client, printer, visit->manage, true);
}

bool SystemHome(pappl_client_t* client, void* data)
{
    auto* system = static_cast<pappl_system_t*>(data);
    if (HandleLoginRequest(client, "/"))
        return true;
    if (papplClientGetMethod(client) == HTTP_STATE_POST) {
        // The printers' forms post to their own pages; this page has none.
        return papplClientRespond(client, HTTP_STATUS_METHOD_NOT_ALLOWED, nullptr, nullptr, 0, 0);
    }
    HomeVisit visit{client, IsLoggedIn(client)};
    // The status line and headers have to go out before any HTML. If that fails the page is given
    // up.
    if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0))
        return false;
    papplClientHTMLHeader(client, nullptr, 0);
    papplClientHTMLPrintf(client,
                          "      <div class=\"content\">\n      <div class=\"row\">\n        <div class=\"col-6\">\n"
                          "          <h1 class=\"title\">%s <a class=\"btn\" href=\"/config\">%s</a></h1>\n"
                          "        </div>\n        <div class=\"col-6\">\n"
                          "          <h1 class=\"title\">%s <a class=\"btn\" href=\"/addprinter\">%s</a></h1>\n",
                          papplClientGetLocString(client, "Configuration"), papplClientGetLocString(client, "Change"),
                          papplClientGetLocString(client, "Printers"), papplClientGetLocString(client, "Add Printer"));
    // visit lives on this stack frame, which is enough because the iteration is over when the call
    // returns.
    papplSystemIteratePrinters(system, PutPrinterOfSystem, &visit);
    papplClientHTMLPuts(client, "        </div>\n      </div>\n      </div>\n");
    papplClientHTMLFooter(client);
    return true;
}

}  // namespace

void AddSystemHomePage(pappl_system_t* system)
{
    papplSystemAddResourceCallback(system, "/", "text/html", SystemHome, system);
}

void AddPrinterHomePage(pappl_printer_t* printer)
{
    // Has to match the address used by the action forms and by the redirect after a login,
    // including the slash at the end.
    const std::string path = PrinterPath(printer) + "/";
    papplSystemAddResourceCallback(papplPrinterGetSystem(printer), path.c_str(), "text/html", PrinterHome, printer);
}
