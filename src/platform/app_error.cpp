/*
 * Splices the argument in as plain text, so a percent sign inside it is never interpreted.
 */
#include "platform/app_error.h"

namespace pelamira {

std::string formatMessage(const std::string& pattern, const std::string& argument)
{
    const auto at = pattern.find("%s");
    if (at == std::string::npos)
        return pattern;
    return pattern.substr(0, at) + argument + pattern.substr(at + 2);
}

} // namespace pelamira
