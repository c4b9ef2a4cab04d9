// Which device kinds can be listed, and Find-Devices narrowed to them.
#include "printerapp/devicelist.h"

#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kDeviceTypeAttribute = "smi55357-device-type";

struct PollDeleter {
    void operator()(AvahiSimplePoll* poll) const { avahi_simple_poll_free(poll); }
};
struct ClientDeleter {
    void operator()(AvahiClient* client) const { avahi_client_free(client); }
};

// Avahi's client takes a state callback; here the state is read once after creation instead, so
// changes are ignored.
void IgnoreClientState(AvahiClient*, AvahiClientState, void*) {}

// The Find-Devices keywords and the kinds each one names.
struct DeviceTypeKeyword {
    const char* keyword;
    unsigned types;
};
// Some keywords cover several kinds, so their bits overlap with those of the single ones.
// LeaveOutDnsSdWithoutDaemon also uses the table in reverse, from bits to keywords.
constexpr DeviceTypeKeyword kDeviceTypeKeywords[] = {
    {"all", PAPPL_DEVTYPE_ALL},
    {"dns-sd", PAPPL_DEVTYPE_DNS_SD},
    {"local", PAPPL_DEVTYPE_LOCAL},
    {"network", PAPPL_DEVTYPE_NETWORK},
    {"other-local", PAPPL_DEVTYPE_CUSTOM_LOCAL},
    {"other-network", PAPPL_DEVTYPE_CUSTOM_NETWORK},
    {"snmp", PAPPL_DEVTYPE_SNMP},
    {"usb", PAPPL_DEVTYPE_USB},
};

// The kinds a request names; an unknown keyword is left for PAPPL to refuse.
bool RequestedTypes(ipp_attribute_t* attr, unsigned& types)
{
    // A request without the attribute asks for every kind.
    if (attr == nullptr) {
        types = PAPPL_DEVTYPE_ALL;
        return true;
    }
    types = 0;
    for (int i = 0; i < ippGetCount(attr); ++i) {
        const char* value = ippGetString(attr, i, nullptr);
        const std::string_view keyword = value != nullptr ? value : "";
        bool known = false;
        for (const DeviceTypeKeyword& entry : kDeviceTypeKeywords) {
            if (keyword == entry.keyword) {
                types |= entry.types;
                known = true;
            }
        }
        // types may be half filled at this point; the caller must not use it after false.
        if (!known)
            return false;
    }
    return true;
}

}  // namespace

// Makes a short-lived client on each call, so the answer holds for this moment only and is not
// cached.
bool DnsSdDaemonAnswers()
{
    // Declared before the client so that it is destroyed after it: the client works on this poll
    // until it is freed.
    std::unique_ptr<AvahiSimplePoll, PollDeleter> poll(avahi_simple_poll_new());
    if (!poll)
        return false;
    int error = 0;
    // Without AVAHI_CLIENT_NO_FAIL the client is made only when the daemon
    // answers on the bus.
    std::unique_ptr<AvahiClient, ClientDeleter> client(
        avahi_client_new(avahi_simple_poll_get(poll.get()), static_cast<AvahiClientFlags>(0), IgnoreClientState,
                         nullptr, &error));
    return client && avahi_client_get_state(client.get()) == AVAHI_CLIENT_S_RUNNING;
}

pappl_devtype_t ListableDeviceTypes()
{
    if (DnsSdDaemonAnswers())
        return PAPPL_DEVTYPE_ALL;
    return static_cast<pappl_devtype_t>(PAPPL_DEVTYPE_ALL & ~PAPPL_DEVTYPE_DNS_SD);
}

pappl_devtype_t WithoutDnsSdUnlessItAnswers(pappl_devtype_t types)
{
    // The cheap bit test comes first, so the daemon is contacted only when DNS-SD was asked for.
    if ((types & PAPPL_DEVTYPE_DNS_SD) == 0 || DnsSdDaemonAnswers())
        return types;
    return static_cast<pappl_devtype_t>(types & ~PAPPL_DEVTYPE_DNS_SD);
}

// Rewrites the request in place, so it has to run before PAPPL reads the device types. The request
// stays untouched when a keyword is unknown, DNS-SD is not asked for or the daemon answers.
void LeaveOutDnsSdWithoutDaemon(pappl_client_t* client, ipp_t* request)
{
    ipp_attribute_t* attr = ippFindAttribute(request, kDeviceTypeAttribute, IPP_TAG_ZERO);
    unsigned types = 0;
    if (!RequestedTypes(attr, types) || (types & PAPPL_DEVTYPE_DNS_SD) == 0 || DnsSdDaemonAnswers())
        return;
    types &= ~static_cast<unsigned>(PAPPL_DEVTYPE_DNS_SD);
    std::vector<const char*> keywords;
    for (const DeviceTypeKeyword& entry : kDeviceTypeKeywords) {
        // The single kinds whose keyword names nothing else.
        const bool single = (entry.types & (entry.types - 1)) == 0;
        // A single bit shares nothing with the number one below it: 4 & 3 is 0, but 6 & 5 is 4.
        // Combined keywords such as "all" are thus skipped, as they would bring DNS-SD back in.
        if (single && (types & entry.types) == entry.types)
            keywords.push_back(entry.keyword);
    }
    // Only DNS-SD asked for: a kind without devices, so that nothing is found.
    if (keywords.empty())
        keywords.push_back("other-network");
    // The old attribute goes first; otherwise the request would hold two of that name and a lookup
    // would find the old one.
    if (attr != nullptr)
        ippDeleteAttribute(request, attr);
    // IPP_CONST_TAG makes CUPS keep the string pointers without copying. That works because the
    // keywords are literals; the vector itself is needed only during the call.
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_CONST_TAG(IPP_TAG_KEYWORD), kDeviceTypeAttribute,
                  static_cast<int>(keywords.size()), nullptr, keywords.data());
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "No DNS-SD daemon answers: devices are listed without DNS-SD.");
}
