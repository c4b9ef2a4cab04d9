// Vendor attributes of a job request against the ranges the job applies.
#include "printerapp/jobcheck.h"

#include "printerapp/options.h"

bool IsJobCreation(ipp_op_t op)
{
    return op == IPP_OP_PRINT_JOB || op == IPP_OP_CREATE_JOB || op == IPP_OP_VALIDATE_JOB;
}

bool RefuseUnsupportedVendorValues(pappl_client_t* client, ipp_t* request)
{
    bool refused = false;
    for (const VendorOption& vendor : VendorOptions()) {
        // IPP_TAG_ZERO matches any value type, so an attribute sent with an unexpected type is
        // still found and checked.
        ipp_attribute_t* attr = ippFindAttribute(request, vendor.ippName, IPP_TAG_ZERO);
        // An attribute the request leaves out is not refused.
        if (attr == nullptr || IsSupportedVendorValue(vendor, attr))
            continue;
        papplClientRespondIPPUnsupported(client, attr);
        // No early return: one response lists every refused attribute.
        refused = true;
    }
    return refused;
}
