#pragma once

#include "platform/collation.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace pelamira::test {

// Sets LC_ALL, LC_COLLATE and LANG (nullopt unsets) and rebuilds the list comparison for them;
// puts the previous values and comparison back at the end of its life.
class LocaleEnvironment {
public:
    using Value = std::optional<std::string>;

    explicit LocaleEnvironment(Value lang)
        : LocaleEnvironment(std::nullopt, std::nullopt, std::move(lang))
    {
    }
    LocaleEnvironment(Value lcAll, Value lcCollate, Value lang)
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? Value(value) : std::nullopt);
        }
        apply({ std::move(lcAll), std::move(lcCollate), std::move(lang) });
    }
    ~LocaleEnvironment() { apply(saved_); }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
    static constexpr const char* kNames[] = { "LC_ALL", "LC_COLLATE", "LANG" };

    static void apply(const std::vector<Value>& values)
    {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i])
                ::setenv(kNames[i], values[i]->c_str(), 1);
            else
                ::unsetenv(kNames[i]);
        }
        Collation::resetForLocale();
    }

    std::vector<Value> saved_;
};

} // namespace pelamira::test
