// The "Printed Labels" page and its pictures: PAPPL resource callbacks that
// ask for the administrator's login (PAPPL's authorization callback) before
// they show anything.
#include "printerapp/labelpages.h"

#include <cstdio>
#include <ctime>

#include "printerapp/labelpictures.h"

namespace {

// Both names are relative to the printer's own path. The picture's name is used for the
// registration and for each image's address, so the two stay in step only through this constant.
constexpr const char* kPagePath = "labels";
constexpr const char* kPicturePath = "label.png";
// Pictures are shown at half their size: one dot of 300 dpi is 1/600 inch
// on screen, about the label's real size on a 96 dpi screen at 150 %.
constexpr int kShownPercent = 50;

std::string PrinterPath(pappl_printer_t* printer, const char* subpath)
{
    // papplPrinterGetPath writes into this buffer. The returned string is a copy, so callers may
    // take its c_str() only while that string lives.
    char path[1024];
    papplPrinterGetPath(printer, subpath, path, sizeof path);
    return path;
}

// The share of length in total, in percent, for CSS.
double Percent(int length, int total)
{
    // 100.0 keeps the fraction: 150 of 600 dots gives 25.0. A negative length stays negative, and
    // an empty total gives 0 instead of a division by zero.
    return total > 0 ? 100.0 * length / total : 0.0;
}

// The medium's frame lies over the image in percent of the picture, so it fits at any shown size:
// on a picture 600 dots wide, shown at 300 pixels, a medium of 300 dots at left 150 gets left 25 %
// and width 50 %. For die-cut labels OutlineOf can give a negative top; the frame then starts
// above the image, in the figure's margin.
void ShowPicture(pappl_client_t* client, pappl_printer_t* printer, int jobId, const LabelPicture& picture)
{
    const MediumOutline& m = picture.medium;
    papplClientHTMLPrintf(client,
                          "<figure class=\"vd-label\" style=\"display:inline-block;margin:24px 16px;\">"
                          "<div style=\"position:relative;display:inline-block;\">"
                          "<img id=\"label-%d-%d\" class=\"vd-label-picture\" src=\"%s?job=%d&amp;label=%d\" "
                          "width=\"%d\" height=\"%d\" alt=\"Label %d of job %d\" "
                          "style=\"display:block;background:#fff;outline:1px solid #ddd;\">"
                          "<div class=\"vd-medium\" title=\"The medium\" style=\"position:absolute;left:%.3f%%;"
                          "top:%.3f%%;width:%.3f%%;height:%.3f%%;border:1px dashed #c00;box-sizing:border-box;"
                          "pointer-events:none;\"></div></div>"
                          "<figcaption style=\"margin-top:24px;\">Label %d: %d x %d dots</figcaption></figure>\n",
                          jobId, picture.number, PrinterPath(printer, kPicturePath).c_str(), jobId, picture.number,
                          picture.width * kShownPercent / 100, picture.height * kShownPercent / 100, picture.number,
                          jobId, Percent(m.left, picture.width), Percent(m.top, picture.height),
                          Percent(m.width, picture.width), Percent(m.height, picture.height), picture.number,
                          picture.width, picture.height);
}

void ShowJob(pappl_client_t* client, pappl_printer_t* printer, const PictureJob& kept)
{
    // The job can leave PAPPL's history after KeptPictures has pruned, so a null job is normal
    // here: the heading then shows the number alone.
    pappl_job_t* job = papplPrinterFindJob(printer, kept.jobId);
    const char* name = job != nullptr ? papplJobGetName(job) : nullptr;
    papplClientHTMLPrintf(client, "<h2 class=\"title\" id=\"job-%d\">Job %d", kept.jobId, kept.jobId);
    if (name != nullptr && *name != '\0') {
        papplClientHTMLPuts(client, " &ldquo;");
        // The job's name is outside text and must be escaped. The quotes around it are entities
        // and go out through Puts, since escaping would show them literally.
        papplClientHTMLEscape(client, name, 0);
        papplClientHTMLPuts(client, "&rdquo;");
    }
    papplClientHTMLPrintf(client, "%s</h2>\n<p>%d label%s", kept.testLabel ? " (test label)" : "", kept.labelCount,
                          kept.labelCount == 1 ? "" : "s");
    // labelCount counts every sheet of the stream, while labels holds at most kKeptLabelsPerJob of
    // them.
    if (kept.labelCount > static_cast<int>(kept.labels.size()))
        papplClientHTMLPrintf(client, "; pictures of the first %d", static_cast<int>(kept.labels.size()));
    papplClientHTMLPuts(client, ".</p>\n<div>\n");
    for (const LabelPicture& picture : kept.labels)
        ShowPicture(client, printer, kept.jobId, picture);
    papplClientHTMLPuts(client, "</div>\n");
}

bool ServeLabelsPage(pappl_client_t* client, void* data)
{
    auto* printer = static_cast<pappl_printer_t*>(data);
    // A refused client has already been answered by the authorization call, so true tells PAPPL
    // that the request is dealt with.
    if (!papplClientHTMLAuthorize(client))
        return true;
    // Fetched before any HTML goes out. KeptPictures returns copies and releases the printer's
    // folder lock, so a slow browser does not hold up jobs that keep their pictures.
    const std::vector<PictureJob> jobs = KeptPictures(printer);
    papplClientHTMLPrinterHeader(client, printer, "Printed Labels", 0, nullptr, nullptr);
    papplClientHTMLPrintf(client,
                          "<p>The labels of the last %d jobs as the printer got them, newest first, and the last "
                          "test label: black where the printer puts a dot, across the whole print head. The dashed "
                          "line is the medium. The pictures go with the job's history.</p>\n",
                          kKeptPictureJobs);
    if (jobs.empty())
        papplClientHTMLPuts(client, "<p id=\"no-labels\">No job has printed since the server started.</p>\n");
    for (const PictureJob& kept : jobs)
        ShowJob(client, printer, kept);
    papplClientHTMLPrinterFooter(client);
    return true;
}

bool ServeLabelPicture(pappl_client_t* client, void* data)
{
    auto* printer = static_cast<pappl_printer_t*>(data);
    // Checked here as well, because a picture's address can be requested without opening the page.
    if (!papplClientHTMLAuthorize(client))
        return true;
    int jobId = 0, label = 0;
    const char* query = papplClientGetOptions(client);
    // The null test must come before the parser, as a string_view cannot be built from a null
    // pointer.
    if (papplClientGetMethod(client) != HTTP_STATE_GET || query == nullptr || !ParsePictureQuery(query, jobId, label))
        return papplClientRespond(client, HTTP_STATUS_BAD_REQUEST, nullptr, nullptr, 0, 0);
    // The whole picture is read before the status is sent: an empty result can still become a 404,
    // and the length is known for the header.
    const std::vector<uint8_t> png = LabelPictureBytes(printer, jobId, label);
    if (png.empty())
        return papplClientRespond(client, HTTP_STATUS_NOT_FOUND, nullptr, nullptr, 0, 0);
    if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "image/png", 0, png.size()))
        return false;
    http_t* http = papplClientGetHTTP(client);
    // The header is out by now, so a failed write can only be reported by returning false.
    return httpWrite2(http, reinterpret_cast<const char*>(png.data()), png.size()) >= 0 && httpFlushWrite(http) >= 0;
}

}  // namespace

// Zero means "not seen yet", which works because PictureNumber returns 0 for whatever is not a
// plain positive number. "job=12&label=3" gives 12 and 3; "job=1&job=2" fails at the second job,
// whose field is already set. After false the outputs may hold one parsed number.
bool ParsePictureQuery(std::string_view query, int& jobId, int& label)
{
    jobId = label = 0;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // Without a further "&" the rest becomes empty, which ends the loop after this pair.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            return false;
        const std::string_view name = pair.substr(0, eq);
        // An unknown name also binds to label here; the next condition tests the name first, so
        // nothing is stored for it.
        int& field = name == "job" ? jobId : label;
        if ((name != "job" && name != "label") || field != 0 || (field = PictureNumber(pair.substr(eq + 1))) == 0)
            return false;
    }
    return jobId > 0 && label > 0;
}

void AddLabelPages(pappl_printer_t* printer)
{
    pappl_system_t* system = papplPrinterGetSystem(printer);
    const std::string page = PrinterPath(printer, kPagePath);
    papplSystemAddResourceCallback(system, page.c_str(), "text/html", ServeLabelsPage, printer);
    papplSystemAddResourceCallback(system, PrinterPath(printer, kPicturePath).c_str(), "image/png", ServeLabelPicture,
                                   printer);
    // Combining the flags with | yields an integer, which C++ does not convert back to the enum by
    // itself.
    papplPrinterAddLink(printer, "Printed Labels", page.c_str(),
                        static_cast<pappl_loptions_t>(PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_STATUS));
}
