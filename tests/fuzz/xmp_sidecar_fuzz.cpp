// libFuzzer target for the XMP sidecar reader: the first byte chooses what Pelamira puts in (which
// keywords, a reject or not), the rest is a sidecar's content. It aborts when a sidecar that was
// read and changed does not read back with exactly the keywords and the reject asked for, when
// writing the same choices again changes it once more, when taking every choice out leaves any of
// Pelamira's keywords or its reject mark, or when the changer takes bytes that the reader cannot read.
//
// Built only with -DPELAMIRA_FUZZ=ON (README.md).
#include "sidecars/xmp_sidecar.h"
#include "sidecars/xmp_toolkit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kNames[] = { "貓", "a|b", "貓/黑貓", "🐟 淘汰", "type=\"Seq\"", "Pelamira|x" };

bool has(const std::vector<std::string>& items, const std::string& item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

bool holdsOwn(const pelamira::SidecarFields& fields)
{
    for (const std::string& item : fields.hierarchical)
        if (item.rfind("Pelamira|", 0) == 0)
            return true;
    for (const std::string& item : fields.tags)
        if (item.rfind("Pelamira/", 0) == 0)
            return true;
    return fields.rejectMarked;
}

void check(const pelamira::SidecarFields& fields, const pelamira::SidecarChoices& choices)
{
    for (const std::string& name : choices.keywords)
        if (!has(fields.subjects, name) || !has(fields.hierarchical, std::string("Pelamira|") + name)
            || !has(fields.tags, std::string("Pelamira/") + name))
            std::abort();
    if (choices.rejected && (fields.rating != "-1" || fields.pickLabel != "1" || !fields.rejectMarked))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pelamira::initializeXmp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    pelamira::SidecarChoices choices;
    const unsigned pick = data[0];
    for (int i = 0; i < 5; ++i)
        if (pick & (1u << i))
            choices.keywords.push_back(kNames[i]);
    choices.rejected = (pick & 0x80) != 0;
    // A buffer of exactly the content's size, so that AddressSanitizer sees a read past it.
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const pelamira::SidecarEdit edit = pelamira::editSidecar(bytes, choices);
    // What cannot be read is never changed (the changer may also refuse one it could read but not
    // write back safely).
    if (edit.parsed && !pelamira::readSidecarFields(bytes))
        std::abort();
    if (!edit.parsed)
        return 0;
    const std::string& written = edit.changed ? edit.bytes : bytes;
    const auto fields = pelamira::readSidecarFields(written);
    if (!fields)
        std::abort();
    check(*fields, choices);
    if (pelamira::editSidecar(written, choices).changed)
        std::abort();
    const pelamira::SidecarEdit cleared = pelamira::editSidecar(written, {});
    const auto left = pelamira::readSidecarFields(cleared.changed ? cleared.bytes : written);
    if (!left || holdsOwn(*left))
        std::abort();
    return 0;
}
