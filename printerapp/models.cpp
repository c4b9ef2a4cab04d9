// The model drivers: names from the build's model list, device IDs made
// from the model name the way the printers report it.
#include "printerapp/models.h"

#include <cctype>

namespace {

// Builds the driver list from the comma-separated VD_MODEL_LIST and finds drivers in it by name or
// by a printer's device ID. ModelDrivers makes the list once, and both searches return pointers
// into it. Device IDs are compared in upper case on both sides, which is what Upper is for,
// whereas FindModelDriver needs the exact spelling.
std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::vector<ModelDriver> BuildDrivers()
{
    std::vector<ModelDriver> drivers;
    std::string_view list = VD_MODEL_LIST;
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        const std::string upper = Upper(name);
        drivers.push_back({std::string(name), "Vandrel Quilby " + upper,
                           "MFG:Vandrel;MDL:Quilby " + upper + ";CMD:VDQB1;CLS:PRINTER;DES:Vandrel Quilby " + upper +
                               ";"});
        // The last name has no comma after it and leaves an empty list, which ends the loop. A
        // trailing comma does the same and adds no nameless driver.
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return drivers;
}

// The value of one key of a device ID ("KEY:value;"), or an empty view.
std::string_view DeviceIdValue(std::string_view deviceId, std::string_view key)
{
    size_t start = 0;
    while (start < deviceId.size()) {
        size_t end = deviceId.find(';', start);
        // The last pair may lack its semicolon; the rest of the text is then taken whole.
        std::string_view pair = deviceId.substr(start, end == std::string_view::npos ? end : end - start);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        size_t colon = pair.find(':');
        // Only the ID's key is converted, so callers must pass theirs in upper case. The value is
        // a view into deviceId and keeps any further colons.
        if (colon != std::string_view::npos && Upper(pair.substr(0, colon)) == key)
            return pair.substr(colon + 1);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return {};
}

}  // namespace

const std::vector<ModelDriver>& ModelDrivers()
{
    // Built on the first call and never changed afterwards, so pointers to its elements stay valid
    // while the program runs.
    static const std::vector<ModelDriver> drivers = BuildDrivers();
    return drivers;
}

const ModelDriver* FindModelDriver(std::string_view name)
{
    for (const ModelDriver& driver : ModelDrivers()) {
        if (driver.name == name)
            return &driver;
    }
    return nullptr;
}

const ModelDriver* MatchDeviceId(std::string_view deviceId)
{
    std::string_view maker = DeviceIdValue(deviceId, "MFG");
    if (maker.empty())
        maker = DeviceIdValue(deviceId, "MANUFACTURER");
    std::string_view model = DeviceIdValue(deviceId, "MDL");
    // A missing key and an empty value look the same here, so either one leads to the long form of
    // the key.
    if (model.empty())
        model = DeviceIdValue(deviceId, "MODEL");
    if (Upper(maker) != "VANDREL")
        return nullptr;
    const std::string wanted = Upper(model);
    for (const ModelDriver& driver : ModelDrivers()) {
        const std::string upper = Upper(driver.name);
        // The whole model text has to match, with or without the family name. For a driver named
        // "ab1", both "Quilby AB1" and "ab1" fit, but "AB12" does not.
        if (wanted == "QUILBY " + upper || wanted == upper)
            return &driver;
    }
    return nullptr;
}
