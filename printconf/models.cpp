// The models the settings tool supports, found by the model number that the
// tool's own program name carries.
#include <cstring>

#include "printconf/printconf.h"

namespace {

struct ModelEntry {
    const char* number;
    const char* name;
};

constexpr ModelEntry kModels[] = {
    {"7310", "kx7310e"},  {"7510", "kx7510e"},    {"7520", "kx7520em"}, {"7610", "kx7610e"},
    {"7620", "kx7620em"}, {"7650", "kx7650emvc"}, {"6130", "kx6130m"},  {"6020", "kx6020"},
};

}  // namespace

const char* FindModelByProgramName(const char* programName)
{
    if (programName == nullptr)
        return nullptr;
    for (const ModelEntry& model : kModels) {
        if (std::strstr(programName, model.number) != nullptr)
            return model.name;
    }
    return nullptr;
}
