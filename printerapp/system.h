// The Printer Application's system: listeners, spool directory, state file
// and the model drivers, from the "server -o name=value" options.
#pragma once

#include <pappl/pappl.h>

#include <string>

// Where the system keeps its things; empty fields take the defaults.
struct SystemPlaces {
    std::string stateFile;   // state-file=
    std::string spoolDir;    // spool-directory=
    std::string listen;      // listen-hostname= (e.g. 127.0.0.1)
    int port = 0;            // server-port=
    std::string logFile;     // log-file=
    std::string logLevel;    // log-level=
    std::string authFile;    // auth-file= (default: quilby.passwd beside the state file)
};

// The places the options give, with the defaults for the rest.
SystemPlaces PlacesFromOptions(int numOptions, cups_option_t* options);

// papplMainloop's system callback.
pappl_system_t* SystemCallback(int numOptions, cups_option_t* options, void* data);
