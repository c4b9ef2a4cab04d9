// Add Printer: a name, a driver and a device (listed or typed), for the
// logged-in administrator.
#include "printerapp/addprinter.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "printerapp/devicelist.h"
#include "printerapp/driver.h"

namespace {

// What the client entered, kept as copies so that a refused form can be shown again with its
// values filled in.
struct AddPrinterForm {
    std::string name;
    std::string driver;
    std::string deviceUri;
    // Empty unless a listed device that reported an id was chosen; AddFromForm then passes nullptr
    // instead.
    std::string deviceId;
};

// Context for PutDeviceChoice. Both pointers are borrowed and need to last only for the
// papplDeviceList call.
struct DeviceChoices {
    pappl_client_t* client;
    const std::string* selected;
};

// Called by papplDeviceList for each device found; writes one option of the open select element.
// URI and device id travel together in the option's value, so that ReadForm gets the id back
// without listing the devices again. A null id leaves a trailing bar, which ReadForm turns into an
// empty id.
bool PutDeviceChoice(const char* info, const char* uri, const char* id, void* data)
{
    const auto* choices = static_cast<const DeviceChoices*>(data);
    const std::string value = std::string(uri) + "|" + (id != nullptr ? id : "");
    papplClientHTMLPrintf(choices->client, "<option value=\"%s\"%s>%s</option>", value.c_str(),
                          *choices->selected == uri ? " selected" : "", info);
    return false;  // go on listing
}

// The posted name need not come from the form's own list, so it is compared exactly with the
// drivers the application offers.
bool IsKnownDriver(const std::string& name)
{
    for (const pappl_pr_driver_t& driver : PaplDriverList()) {
        if (name == driver.name)
            return true;
    }
    return false;
}

// The form's fields: a listed device's "uri|device-id", else the typed URI.
AddPrinterForm ReadForm(int count, cups_option_t* form)
{
    // A field that was not posted reads as empty, since a std::string must not be built from
    // nullptr.
    auto value = [&](const char* name) {
        const char* text = cupsGetOption(name, count, form);
        return std::string(text != nullptr ? text : "");
    };
    AddPrinterForm fields{value("printer_name"), value("driver_name"), value("device_uri"), {}};
    const size_t bar = fields.deviceUri.find('|');
    if (bar != std::string::npos) {
        fields.deviceId = fields.deviceUri.substr(bar + 1);
        fields.deviceUri.resize(bar);
    }
    // The typed URI counts only when no device is selected, and is taken whole, without a split at
    // a bar.
    if (fields.deviceUri.empty())
        fields.deviceUri = value("device_uri_text");
    return fields;
}

// Turns the errno left by papplPrinterCreate into a banner text. The page passes the text through
// papplClientGetLocString, so it also serves as the key for a translation.
const char* CreateFailure(int error)
{
    switch (error) {
    case EEXIST:
        return "A printer with that name already exists.";
    case EIO:
        return "Unable to use that driver.";
    case EINVAL:
        return "Printer names must start with a letter or underscore and cannot contain special characters.";
    default:
        return "Unable to add the printer.";
    }
}

// Adds the printer of a valid form and sends the client to its page; the
// banner of what is wrong otherwise.
const char* AddFromForm(pappl_client_t* client, pappl_system_t* system, const AddPrinterForm& fields)
{
    // The checks stop at the first problem, so the banner names one at a time: name, then device,
    // then driver.
    if (fields.name.empty())
        return "Please enter a printer name.";
    if (fields.deviceUri.empty())
        return "Please select a device.";
    if (!IsKnownDriver(fields.driver))
        return "Please select a driver.";
    // Cleared so that a failure that sets no errno gets the general message and not one for a
    // stale error.
    errno = 0;
    pappl_printer_t* printer =
        papplPrinterCreate(system, 0, fields.name.c_str(), fields.driver.c_str(),
                           fields.deviceId.empty() ? nullptr : fields.deviceId.c_str(), fields.deviceUri.c_str());
    if (printer == nullptr)
        return CreateFailure(errno);
    // Setting the DNS-SD name advertises the printer, as PAPPL's page does.
    char dnssdName[256];
    // The daemon is asked first; without an answer the printer is still created, only this step is
    // skipped.
    if (DnsSdDaemonAnswers() && papplPrinterGetDNSSDName(printer, dnssdName, sizeof dnssdName) != nullptr)
        papplPrinterSetDNSSDName(printer, dnssdName);
    char path[1024];
    // From here on the response is sent. The nullptr returned next tells AddPrinterPage to write
    // no page after it.
    papplClientRespondRedirect(client, HTTP_STATUS_FOUND, papplPrinterGetPath(printer, nullptr, path, sizeof path));
    return nullptr;
}

// Writes the form with the values of fields: empty on a first visit, the refused entries after a
// failed post. The select elements stay open across calls, so the order of the prints is the
// structure of the page.
void PutAddPrinterForm(pappl_client_t* client, pappl_system_t* system, const AddPrinterForm& fields)
{
    // Also writes the hidden session token that papplClientIsValidForm checks when the form comes
    // back.
    papplClientHTMLStartForm(client, "/addprinter", false);
    papplClientHTMLPrintf(client,
                          "          <table class=\"form\">\n            <tbody>\n"
                          "              <tr><th><label for=\"printer_name\">%s:</label></th><td><input type=\"text\" "
                          "name=\"printer_name\" id=\"printer_name\" value=\"%s\" required></td></tr>\n"
                          "              <tr><th><label for=\"device_uri\">%s:</label></th><td><select "
                          "name=\"device_uri\" id=\"device_uri\"><option value=\"\">%s</option>",
                          papplClientGetLocString(client, "Name"), fields.name.c_str(),
                          papplClientGetLocString(client, "Device"),
                          papplClientGetLocString(client, "Device URI below"));
    // The bare URI is compared, without the id, so a typed URI that equals a listed one is
    // preselected too.
    DeviceChoices choices{client, &fields.deviceUri};
    // Lists the devices while the page is being written, so the client waits for the search to
    // end. The kinds are narrowed first, because a DNS-SD listing needs a daemon that answers.
    papplDeviceList(ListableDeviceTypes(), PutDeviceChoice, &choices, papplLogDevice, system);
    papplClientHTMLPrintf(client,
                          "</select></td></tr>\n"
                          "              <tr><th><label for=\"device_uri_text\">%s:</label></th><td><input "
                          "type=\"text\" name=\"device_uri_text\" id=\"device_uri_text\" "
                          "placeholder=\"socket://192.168.0.20:9100\" value=\"%s\"></td></tr>\n"
                          "              <tr><th><label for=\"driver_name\">%s:</label></th><td><select "
                          "name=\"driver_name\" id=\"driver_name\"><option value=\"\">%s</option>",
                          papplClientGetLocString(client, "Device URI"), fields.deviceUri.c_str(),
                          papplClientGetLocString(client, "Driver Name"),
                          papplClientGetLocString(client, "Select Driver"));
    for (const pappl_pr_driver_t& driver : PaplDriverList())
        papplClientHTMLPrintf(client, "<option value=\"%s\"%s>%s</option>", driver.name,
                              fields.driver == driver.name ? " selected" : "", driver.description);
    papplClientHTMLPrintf(client,
                          "</select></td></tr>\n"
                          "              <tr><th></th><td><input type=\"submit\" value=\"%s\"></td></tr>\n"
                          "            </tbody></table>\n          </form>\n",
                          papplClientGetLocString(client, "Add Printer"));
}

// Serves both methods: a GET goes straight to the form, a POST first tries to add the printer and
// falls through to the form with a banner when that fails.
bool AddPrinterPage(pappl_client_t* client, void* data)
{
    auto* system = static_cast<pappl_system_t*>(data);
    // On refusal PAPPL has already answered the client, so the request counts as handled.
    if (!papplClientHTMLAuthorize(client))
        return true;
    AddPrinterForm fields;
    const char* status = nullptr;
    if (papplClientGetMethod(client) == HTTP_STATE_POST) {
        cups_option_t* form = nullptr;
        const int count = papplClientGetForm(client, &form);
        if (count == 0) {
            status = "Invalid form data.";
        } else if (!papplClientIsValidForm(client, count, form)) {
            status = "Invalid form submission.";
        } else {
            fields = ReadForm(count, form);
            status = AddFromForm(client, system, fields);
        }
        // fields owns copies of the values, so the options can be freed before the form is drawn
        // again.
        cupsFreeOptions(count, form);
        if (status == nullptr)
            return true;  // redirected to the new printer
    }
    // The headers must go out before any HTML; length 0 stands for a body of unknown length, sent
    // in chunks.
    if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0))
        return false;
    papplClientHTMLHeader(client, "Add Printer", 0);
    papplClientHTMLPrintf(client,
                          "    <div class=\"content\">\n      <div class=\"row\">\n        <div class=\"col-12\">\n"
                          "          <h1 class=\"title\">%s</h1>\n",
                          papplClientGetLocString(client, "Add Printer"));
    if (status != nullptr)
        papplClientHTMLPrintf(client, "          <div class=\"banner\">%s</div>\n", papplClientGetLocString(client, status));
    PutAddPrinterForm(client, system, fields);
    papplClientHTMLPuts(client, "        </div>\n      </div>\n    </div>\n");
    papplClientHTMLFooter(client);
    return true;
}

}  // namespace

// The system is handed over as callback data and comes back as the data argument of
// AddPrinterPage.
void AddAddPrinterPage(pappl_system_t* system)
{
    papplSystemAddResourceCallback(system, "/addprinter", "text/html", AddPrinterPage, system);
}
