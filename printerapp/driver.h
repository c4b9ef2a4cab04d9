// PAPPL's driver callback: the capabilities, media and defaults of one
// model's printer, and the per-printer record the job callbacks read.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

#include "printerapp/media.h"
#include "printerapp/models.h"

// The printers' own document format: what the print filter sends them.
constexpr const char* kDriverFormat = "application/vnd.vandrel-qb1";

// What a printer of a model carries: its model and media catalogue.
struct PrinterModel {
    const ModelDriver* driver = nullptr;
    std::vector<Medium> media;
    std::vector<std::string> names;  // storage of the media names PAPPL points at
};

// The list of drivers for papplMainloop (one per model).
const std::vector<pappl_pr_driver_t>& PaplDriverList();

// papplMainloop's driver callback.
bool DriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri, const char* deviceId,
                    pappl_pr_driver_data_t* data, ipp_t** driverAttrs, void* cbData);

// Called for each new printer: its supplies.
void CreatePrinterCallback(pappl_printer_t* printer, void* data);

// papplMainloop's auto-add callback: the driver of a device ID, or nullptr.
const char* AutoAddCallback(const char* deviceInfo, const char* deviceUri, const char* deviceId, void* cbData);
