// The driver callback: one model's capabilities from its data files.
#include "printerapp/driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "common/params.h"
#include "common/rcfile.h"
#include "jobdriver/jobsettings.h"
#include "printerapp/job.h"
#include "printerapp/options.h"
#include "printerapp/labelpages.h"
#include "printerapp/labelpictures.h"
#include "printerapp/testpage.h"
#include "printerapp/webhome.h"
#include "printlang/printhead.h"

namespace {

// Margins PAPPL reports for every size: the die-cut labels' left and right
// (18 dots); the top and bottom differ per medium and are in media-ready.
constexpr int kSideMarginHmm = 152;

// Installed as data->delete_cb by DriverCallback, this is the other half of its printer.release():
// the record has one owner, and it is freed here. The strings behind data->media[] go with it, so
// those pointers must not be read afterwards.
void DeletePrinterModel(pappl_printer_t* printer, pappl_pr_driver_data_t* data)
{
    ForgetDeletedPrinterPictures(printer);
    delete static_cast<PrinterModel*>(data->extension);
    data->extension = nullptr;
}

// Sizes are copied as they stand, since Medium already holds hundredths of a millimetre, PAPPL's
// own unit. The source and type words written here must stay the same as those DriverCallback
// lists in data->source and data->type.
void FillMediaCol(const Medium& medium, pappl_media_col_t& col)
{
    // Fields not set below must read as zero, and the caller's struct may hold anything.
    std::memset(&col, 0, sizeof col);
    std::snprintf(col.size_name, sizeof col.size_name, "%s", medium.pwgName.c_str());
    std::snprintf(col.source, sizeof col.source, "main-roll");
    std::snprintf(col.type, sizeof col.type, "%s", medium.tape ? "continuous" : "labels");
    col.size_width = medium.widthHmm;
    col.size_length = medium.lengthHmm;
    col.left_margin = col.right_margin = kSideMarginHmm;
    col.top_margin = col.bottom_margin = 0;
    col.tracking = medium.tape ? PAPPL_MEDIA_TRACKING_CONTINUOUS : PAPPL_MEDIA_TRACKING_GAP;
}

// The model's defaults from its rc file, as IPP values.
struct ModelDefaults {
    std::string mediaKeyword;
    int quality = kQualityHigh;
    int darkness = 50;
    int speed = kSpeedFast;
    std::vector<std::string> vendor;  // in VendorOptions() order
};

// Returns false with defaults untouched when the rc file cannot be loaded; DriverCallback then
// refuses the driver, so the initial values of ModelDefaults are not offered in place of a model's
// own.
bool ReadModelDefaults(const std::string& model, ModelDefaults& defaults)
{
    const std::string rc = ModelRcPath(model);
    RcInfo settings;
    if (!LoadRcFile(rc.c_str(), &settings).Ok())
        return false;
    const ParamItem& media = settings.items[kParamMediaSize];
    // nSelect is an index into the listed sizes. With 5 items, 0 to 4 pick a listed keyword, while
    // -1 or 5 means a size outside the list, whose name is in szCustomMedia.
    if (media.nSelect >= 0 && media.nSelect < media.nItemCount)
        defaults.mediaKeyword = media.ppszRcValue[media.nSelect];
    else
        defaults.mediaKeyword = settings.szCustomMedia;
    defaults.quality = QualityOfSettings(settings);
    defaults.darkness = DarknessOfSettings(settings);
    defaults.speed = SpeedOfSettings(settings);
    // Values are appended, so vendor must be empty on entry. AddVendorAttributes pairs them with
    // VendorOptions() by position alone; both loops must walk the same list in the same order.
    for (const VendorOption& vendor : VendorOptions())
        defaults.vendor.push_back(VendorValueOfSettings(vendor, settings));
    return true;
}

// xxx-supported and xxx-default of every vendor attribute.
void AddVendorAttributes(pappl_pr_driver_data_t* data, ipp_t** driverAttrs, const ModelDefaults& defaults)
{
    // PAPPL may pass no attribute set yet. AddFixedAttributes relies on this one having been made,
    // so it has to run later.
    if (*driverAttrs == nullptr)
        *driverAttrs = ippNew();
    size_t i = 0;
    for (const VendorOption& vendor : VendorOptions()) {
        // data->vendor is a fixed array. An option beyond its end gets neither a name nor
        // attributes, which keeps the two in step.
        if (data->num_vendor >= PAPPL_MAX_VENDOR)
            break;
        // Only the pointer is kept, so ippName must outlive the driver data. The two names built
        // next may be temporary, because CUPS copies attribute names.
        data->vendor[data->num_vendor++] = vendor.ippName;
        const std::string supported = std::string(vendor.ippName) + "-supported";
        const std::string def = std::string(vendor.ippName) + "-default";
        const std::string& value = defaults.vendor[i++];
        if (vendor.option.kind == DriverOptionKind::Number) {
            ippAddRange(*driverAttrs, IPP_TAG_PRINTER, supported.c_str(), vendor.option.nMin, vendor.option.nMax);
            ippAddInteger(*driverAttrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, def.c_str(), std::atoi(value.c_str()));
        } else {
            // IPP_CONST_TAG makes CUPS keep pointers to the values instead of copies: they must be
            // static storage, as literals and kVendorSwitchValues are.
            ippAddStrings(*driverAttrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), supported.c_str(),
                          static_cast<int>(kVendorSwitchValues.size()), nullptr, kVendorSwitchValues.data());
            // Anything but exactly "on" is reported as "off", so the default is one of the two
            // keywords.
            ippAddString(*driverAttrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), def.c_str(), nullptr,
                         value == "on" ? "on" : "off");
        }
    }
}

// Attributes PAPPL 1.3.1 leaves out for a one-sided printer without
// colour management; their values say what the printer does.
void AddFixedAttributes(ipp_t* attrs)
{
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "pwg-raster-document-sheet-back", nullptr,
                 "normal");
    ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "print-rendering-intent-supported", nullptr,
                 "auto");
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "print-rendering-intent-default", nullptr,
                 "auto");
}

}  // namespace

void CreatePrinterCallback(pappl_printer_t* printer, void*)
{
    // One job at a time per printer: PAPPL 1.3.1 starts a raster job that
    // arrives while another job is pending a second time from its job
    // checker (see docs/printer-application.md). With one active job a
    // further Print-Job is answered server-error-busy and the client sends
    // it again later.
    papplPrinterSetMaxActiveJobs(printer, 1);
    AddPrinterHomePage(printer);

    // The printers report no levels: one roll of labels, level unknown.
    pappl_supply_t roll{};
    roll.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
    std::snprintf(roll.description, sizeof roll.description, "Label roll");
    roll.is_consumed = true;
    roll.level = -1;
    roll.type = PAPPL_SUPPLY_TYPE_OTHER;
    // PAPPL copies the supplies, so a local variable is enough.
    papplPrinterSetSupplies(printer, 1, &roll);
    AddLabelPages(printer);
}

const std::vector<pappl_pr_driver_t>& PaplDriverList()
{
    // Built on the first call and then kept for the life of the program. The entries point into
    // the strings of ModelDrivers(), so that list must not change or move once this has run.
    static const std::vector<pappl_pr_driver_t> list = [] {
        std::vector<pappl_pr_driver_t> drivers;
        for (const ModelDriver& model : ModelDrivers())
            drivers.push_back({model.name.c_str(), model.description.c_str(), model.deviceId.c_str(), nullptr});
        return drivers;
    }();
    return list;
}

// Looks up the model, loads its media and rc defaults into a PrinterModel, then describes the
// printer in data. Every failure returns before data is touched, and until the release at the end
// the unique_ptr frees the record on the way out.
bool DriverCallback(pappl_system_t* system, const char* driverName, const char*, const char*,
                    pappl_pr_driver_data_t* data, ipp_t** driverAttrs, void*)
{
    const ModelDriver* model = FindModelDriver(driverName != nullptr ? driverName : "");
    if (model == nullptr) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "No driver named \"%s\".", driverName ? driverName : "");
        return false;
    }
    auto printer = std::make_unique<PrinterModel>();
    printer->driver = model;
    if (LoadModelMedia(model->name, printer->media) != 0) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to read the media of %s from %s.", model->name.c_str(),
                 ModelRcPath(model->name).c_str());
        return false;
    }
    ModelDefaults defaults;
    if (!ReadModelDefaults(model->name, defaults)) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to read the settings %s.", ModelRcPath(model->name).c_str());
        return false;
    }

    SetJobCallbacks(data);
    data->testpage_cb = TestPageCallback;
    data->delete_cb = DeletePrinterModel;
    std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", model->description.c_str());
    data->ppm = 10;
    data->kind = static_cast<pappl_kind_t>(PAPPL_KIND_LABEL | PAPPL_KIND_ROLL);
    data->format = kDriverFormat;
    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->has_supplies = true;
    data->color_supported = static_cast<pappl_color_mode_t>(PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME);
    data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
    data->content_default = PAPPL_CONTENT_AUTO;
    data->quality_default = static_cast<ipp_quality_t>(defaults.quality);
    data->scaling_default = PAPPL_SCALING_AUTO;
    // 8-bit grey only: the print filter does the halftoning.
    data->raster_types = static_cast<pappl_raster_type_t>(PAPPL_PWG_RASTER_TYPE_BLACK_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8);
    data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
    data->duplex = PAPPL_DUPLEX_NONE;
    data->sides_supported = PAPPL_SIDES_ONE_SIDED;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->num_resolution = 1;
    data->x_resolution[0] = data->y_resolution[0] = kHeadDotsPerInch;
    data->x_default = data->y_default = kHeadDotsPerInch;
    data->left_right = kSideMarginHmm;
    data->bottom_top = 0;

    // Die-cut labels and tapes, then the tape's range of lengths.
    int minTape = 0, maxTape = 0;
    // Finds the narrowest and widest tape; 0 stands for none seen yet. Widths 2900, 1200, 6200
    // give minTape 2900, 1200, 1200 and maxTape 2900, 2900, 6200. A model without tapes leaves
    // both at 0 and gets no roll range.
    for (const Medium& medium : printer->media) {
        if (medium.tape) {
            minTape = minTape == 0 ? medium.widthHmm : std::min(minTape, medium.widthHmm);
            maxTape = std::max(maxTape, medium.widthHmm);
        }
    }
    // All names must be in the vector before the loop below takes their c_str(): a later push_back
    // could move the strings and leave data->media pointing at freed memory.
    for (const Medium& medium : printer->media)
        printer->names.push_back(medium.pwgName);
    if (minTape > 0) {
        // "roll_" takes the place of the first three characters of PwgMediaName's result, so this
        // depends on its prefix being exactly three long. The pair spans narrowest and shortest to
        // widest and longest.
        printer->names.push_back(PwgMediaName("min", minTape, kTapeMinLengthHmm).replace(0, 3, "roll_"));
        printer->names.push_back(PwgMediaName("max", maxTape, kTapeMaxLengthHmm).replace(0, 3, "roll_"));
    }
    data->num_media = 0;
    for (const std::string& name : printer->names) {
        // The roll range was added last, so it is the first to be left out when the catalogue
        // fills PAPPL's array.
        if (data->num_media >= PAPPL_MAX_MEDIA)
            break;
        data->media[data->num_media++] = name.c_str();
    }
    const Medium* ready = nullptr;
    for (const Medium& medium : printer->media) {
        if (medium.keyword == defaults.mediaKeyword)
            ready = &medium;
    }
    // The rc file's keyword may match no medium, a custom size for one. The first of the catalogue
    // then stands in, which needs LoadModelMedia to have delivered at least one.
    if (ready == nullptr)
        ready = &printer->media.front();
    data->num_source = 1;
    data->source[0] = "main-roll";
    FillMediaCol(*ready, data->media_default);
    // media_ready runs parallel to source: entry 0 is what lies in "main-roll". It is copied only
    // after FillMediaCol has filled the default.
    data->media_ready[0] = data->media_default;
    data->num_type = 2;
    data->type[0] = "labels";
    data->type[1] = "continuous";
    data->tracking_supported =
        static_cast<pappl_media_tracking_t>(PAPPL_MEDIA_TRACKING_CONTINUOUS | PAPPL_MEDIA_TRACKING_GAP);
    data->speed_supported[0] = kSpeedQuality;
    data->speed_supported[1] = kSpeedFast;
    data->speed_default = defaults.speed;
    // A count of levels, not the highest one: 101 levels are 0 to 100, one per percent.
    data->darkness_supported = 101;
    data->darkness_default = defaults.darkness;
    data->darkness_configured = 50;
    data->identify_supported = PAPPL_IDENTIFY_ACTIONS_NONE;
    data->identify_default = PAPPL_IDENTIFY_ACTIONS_NONE;
    // AddVendorAttributes appends at num_vendor, so the count must start from zero.
    data->num_vendor = 0;
    AddVendorAttributes(data, driverAttrs, defaults);
    AddFixedAttributes(*driverAttrs);
    // Ownership passes to PAPPL's driver data here, after the last step that uses the record;
    // DeletePrinterModel takes it back. The job callbacks find the model through this pointer.
    data->extension = printer.release();
    return true;
}

// Only the device ID decides; a missing one is matched as an empty string. The returned pointer is
// the model's own name, the same string PaplDriverList publishes, so the caller must not free it.
const char* AutoAddCallback(const char*, const char*, const char* deviceId, void*)
{
    const ModelDriver* model = MatchDeviceId(deviceId != nullptr ? deviceId : "");
    return model != nullptr ? model->name.c_str() : nullptr;
}
