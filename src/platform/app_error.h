#pragma once

#include <stdexcept>
#include <string>

namespace pelamira {

// The one exception type of the program: its what() is the text the user sees.
class AppError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces the first "%s" of a message pattern with the argument.
std::string formatMessage(const std::string& pattern, const std::string& argument);

} // namespace pelamira
