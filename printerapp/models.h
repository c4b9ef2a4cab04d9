// The printer models the Printer Application drives: one PAPPL driver per
// model, named like the model's folder, with the IEEE 1284 device ID that
// PAPPL matches against a USB printer's own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ModelDriver {
    std::string name;         // driver name = model folder, e.g. "kx7620em"
    std::string description;  // "Vandrel Quilby KX7620EM"
    std::string deviceId;     // "MFG:Vandrel;MDL:Quilby KX7620EM;CMD:VDQB1;..."
};

// Every model the suite installs, in the order of the build's model list.
const std::vector<ModelDriver>& ModelDrivers();

// The driver of a model name, or nullptr.
const ModelDriver* FindModelDriver(std::string_view name);

// The driver whose model a printer's device ID names (its MFG and MDL, or
// MANUFACTURER and MODEL keys), or nullptr.
const ModelDriver* MatchDeviceId(std::string_view deviceId);
