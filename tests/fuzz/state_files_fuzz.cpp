// libFuzzer target for the readers of the state folder's files and the preferences: the first
// byte chooses the reader, the rest is the file's content, copied into a buffer of exactly its
// size so that AddressSanitizer sees a read past it.
//
//   0  a state record (records/<key>, recovery copies' record): what parses renders to bytes that
//      parse to the same record
//   1  burst facts (bursts/<key>): the same round trip
//   2  a place (places/<key>): a name is found only for the folder the bytes name, and holds no NUL
//   3  preferences.ini: every key read back as a text and as a number without trouble
//   4  a recovery copy (the selection file's format): no line holds a line break
//
// Built only with -DPELAMIRA_FUZZ=ON (README.md).
#include "bursts/burst_facts.h"
#include "photos/select_list.h"
#include "photos/state_record.h"
#include "photos/state_store.h"
#include "platform/preferences.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

void checkRecord(std::string_view bytes)
{
    const auto record = pelamira::StateRecord::parse(bytes);
    if (!record)
        return;
    const auto again = pelamira::StateRecord::parse(record->render());
    if (!again || !(*again == *record))
        std::abort();
}

void checkFacts(std::string_view bytes)
{
    const auto facts = pelamira::BurstFacts::parse(bytes);
    if (!facts)
        return;
    const std::string rendered = facts->render();
    const auto again = pelamira::BurstFacts::parse(rendered);
    if (!again || again->size() != facts->size() || again->folder() != facts->folder() || again->render() != rendered)
        std::abort();
}

void checkPlace(const std::string& bytes)
{
    const std::size_t apart = bytes.find('\0');
    const std::string folder = apart == std::string::npos ? "/photos" : bytes.substr(0, apart);
    if (const auto name = pelamira::StateStore::parsePlace(bytes, folder)) {
        if (name->empty() || name->find('\0') != std::string::npos)
            std::abort();
    }
    if (pelamira::StateStore::parsePlace(bytes, folder + "/other"))
        std::abort();
}

void checkPreferences(const std::string& bytes)
{
    pelamira::Preferences preferences("/nonexistent/preferences.ini");
    preferences.parse(bytes);
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(at, end - at);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos && equals > 0) {
            const std::string key = line.substr(0, equals);
            if (!preferences.value(key))
                std::abort(); // a key of the file is always found
            (void)preferences.integer(key);
        }
        at = end + 1;
    }
}

void checkSelection(const std::string& bytes)
{
    for (const std::string& line : pelamira::selectFileLines(bytes)) {
        if (line.find_first_of("\r\n") != std::string::npos)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t length = size - 1;
    std::unique_ptr<char[]> exact(new char[length == 0 ? 1 : length]);
    if (length > 0)
        std::memcpy(exact.get(), data + 1, length);
    const std::string_view view(exact.get(), length);
    switch (data[0] % 5) {
    case 0:
        checkRecord(view);
        break;
    case 1:
        checkFacts(view);
        break;
    case 2:
        checkPlace(std::string(view));
        break;
    case 3:
        checkPreferences(std::string(view));
        break;
    default:
        checkSelection(std::string(view));
        break;
    }
    return 0;
}
