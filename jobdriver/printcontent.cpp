// The choices of the page content setting.
#include "jobdriver/printcontent.h"

#include <array>

namespace {

// The first entry is the default, so reordering the table changes what DefaultPrintContent
// returns.
constexpr std::array<PrintContentChoice, 5> kChoices = {{
    {"auto", "Automatic", true},
    {"text", "Text", true},
    {"graphic", "Graphics", true},
    {"text-and-graphic", "Text and Graphics", true},
    {"photo", "Photo", false},
}};

}  // namespace

std::span<const PrintContentChoice> PrintContentChoices()
{
    return kChoices;
}

std::string_view DefaultPrintContent()
{
    return kChoices[0].pszKeyword;
}

const PrintContentChoice* FindPrintContent(std::string_view keyword)
{
    for (const PrintContentChoice& choice : kChoices) {
        // The whole keyword is compared by content and case, so "Text" finds nothing. The pointer
        // returned leads into the static table and stays valid.
        if (keyword == choice.pszKeyword)
            return &choice;
    }
    return nullptr;
}
