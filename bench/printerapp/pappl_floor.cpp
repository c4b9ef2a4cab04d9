// The floor under any PAPPL Printer Application: a server with one printer
// whose driver takes the same 8-bit grey raster as quilby and does nothing
// with its lines (it writes a few bytes to its file: device per job). What
// it costs per job is PAPPL's own work: HTTP and IPP, the raster decode (and
// the PNG decode of image jobs), the job's bookkeeping and log, and the
// state it saves after each change. Not a test; the bench beside LPrint
// runs it.
//
//   vdbench_pappl_floor PORT FOLDER
//
// It listens on 127.0.0.1:PORT only and keeps everything in FOLDER: spool/,
// log (level info), state (saved through the save callback) and the
// printer "label" writing one file per job into device/.
#include <pappl/pappl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kDpi = 300;
constexpr const char* kLabel = "oe_4x6-label_4x6in";

bool StartJob(pappl_job_t*, pappl_pr_options_t*, pappl_device_t*)
{
    return true;
}

bool StartPage(pappl_job_t*, pappl_pr_options_t*, pappl_device_t*, unsigned)
{
    return true;
}

bool WriteLine(pappl_job_t*, pappl_pr_options_t*, pappl_device_t*, unsigned, const unsigned char*)
{
    return true;
}

bool EndPage(pappl_job_t*, pappl_pr_options_t*, pappl_device_t*, unsigned)
{
    return true;
}

bool EndJob(pappl_job_t*, pappl_pr_options_t*, pappl_device_t* device)
{
    static const char kEnd[] = "end\n";
    return papplDeviceWrite(device, kEnd, sizeof kEnd - 1) == static_cast<ssize_t>(sizeof kEnd - 1);
}

void FillLabel(pappl_media_col_t& col)
{
    col = {};
    std::snprintf(col.size_name, sizeof col.size_name, "%s", kLabel);
    std::snprintf(col.source, sizeof col.source, "main-roll");
    std::snprintf(col.type, sizeof col.type, "labels");
    col.size_width = 10160;
    col.size_length = 15240;
    col.tracking = PAPPL_MEDIA_TRACKING_GAP;
}

bool DriverCallback(pappl_system_t*, const char*, const char*, const char*, pappl_pr_driver_data_t* data, ipp_t**,
                    void*)
{
    data->rstartjob_cb = StartJob;
    data->rstartpage_cb = StartPage;
    data->rwriteline_cb = WriteLine;
    data->rendpage_cb = EndPage;
    data->rendjob_cb = EndJob;
    std::snprintf(data->make_and_model, sizeof data->make_and_model, "Floor label printer");
    data->ppm = 10;
    data->kind = static_cast<pappl_kind_t>(PAPPL_KIND_LABEL | PAPPL_KIND_ROLL);
    data->format = "application/octet-stream";
    data->color_supported = static_cast<pappl_color_mode_t>(PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME);
    data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
    data->raster_types = static_cast<pappl_raster_type_t>(PAPPL_PWG_RASTER_TYPE_BLACK_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8);
    data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
    data->sides_supported = PAPPL_SIDES_ONE_SIDED;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->num_resolution = 1;
    data->x_resolution[0] = data->y_resolution[0] = kDpi;
    data->x_default = data->y_default = kDpi;
    data->num_media = 1;
    data->media[0] = kLabel;
    data->num_source = 1;
    data->source[0] = "main-roll";
    FillLabel(data->media_default);
    data->media_ready[0] = data->media_default;
    data->num_type = 1;
    data->type[0] = "labels";
    data->tracking_supported = PAPPL_MEDIA_TRACKING_GAP;
    data->darkness_supported = 101;
    data->darkness_default = 50;
    data->darkness_configured = 50;
    return true;
}

struct StatePath {
    std::string path;
};

bool SaveState(pappl_system_t* system, void* data)
{
    return papplSystemSaveState(system, static_cast<StatePath*>(data)->path.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vdbench_pappl_floor PORT FOLDER\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string folder = argv[2];
    const std::string spool = folder + "/spool", log = folder + "/log";
    static StatePath state{folder + "/state"};
    pappl_system_t* system =
        papplSystemCreate(static_cast<pappl_soptions_t>(PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE |
                                                        PAPPL_SOPTIONS_NO_TLS),
                          "Floor", port, "_print", spool.c_str(), log.c_str(), PAPPL_LOGLEVEL_INFO, nullptr, false);
    if (system == nullptr || !papplSystemAddListeners(system, "127.0.0.1"))
        return 1;
    static pappl_pr_driver_t driver = {"floor", "Floor label printer", "MFG:Floor;MDL:Label;", nullptr};
    papplSystemSetPrinterDrivers(system, 1, &driver, nullptr, nullptr, DriverCallback, nullptr);
    papplSystemSetFooterHTML(system, "Floor");
    papplSystemSetSaveCallback(system, SaveState, &state);
    const std::string uri = "file://" + folder + "/device?ext=prn";
    if (papplPrinterCreate(system, 0, "label", "floor", driver.device_id, uri.c_str()) == nullptr)
        return 1;
    papplSystemRun(system);
    papplSystemDelete(system);
    return 0;
}
