// Device listing without a DNS-SD daemon: PAPPL 1.3.1's DNS-SD listing
// aborts the server (an avahi assertion) when avahi-daemon does not answer,
// so the application asks the daemon first and lists the other kinds alone.
#pragma once

#include <pappl/pappl.h>

// Whether avahi-daemon answers on the system bus now.
bool DnsSdDaemonAnswers();

// The device kinds PAPPL may list now: every kind, or every kind but
// DNS-SD when its daemon does not answer.
pappl_devtype_t ListableDeviceTypes();

// The kinds of a device listing that can be listed now: types without
// DNS-SD when it is among them and its daemon does not answer. quilby's
// program puts every listing of PAPPL's through this (papploverride.cpp),
// the local socket's Find-Devices too.
pappl_devtype_t WithoutDnsSdUnlessItAnswers(pappl_devtype_t types);

// Narrows a PAPPL-Find-Devices request to the kinds that can be listed
// now: its smi55357-device-type values without DNS-SD when the daemon does
// not answer.
void LeaveOutDnsSdWithoutDaemon(pappl_client_t* client, ipp_t* request);
