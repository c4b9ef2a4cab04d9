// Checks of a job request before PAPPL takes it: the vendor attributes'
// values, which PAPPL 1.3.1 passes on to the job unchecked.
#pragma once

#include <pappl/pappl.h>

// Whether the operation makes or checks a job (Print-Job, Create-Job,
// Validate-Job).
bool IsJobCreation(ipp_op_t op);

// Answers every vendor attribute of the request whose value the job would
// refuse as client-error-attributes-or-values-not-supported, the attribute
// in the unsupported group. PAPPL keeps the highest status of a response,
// so its own answer cannot turn the request back into a success. Returns
// whether any value was refused.
bool RefuseUnsupportedVendorValues(pappl_client_t* client, ipp_t* request);
