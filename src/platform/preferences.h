#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelamira {

// The choices of the program's additions (the window's place, and later the grid's picture form,
// the burst gap ...), kept apart from the settings file, whose bytes stay as they were described.
// A text file of "key=value" lines; lines it does not understand are kept as they are.
class Preferences {
public:
    explicit Preferences(std::string path);

    // $XDG_CONFIG_HOME/pelamira/preferences.ini (~/.config/pelamira/... when unset).
    static std::string defaultPath();

    const std::string& path() const { return path_; }

    // Reads the file. A missing or unreadable file means the defaults: nothing is reported. So does
    // anything that is no regular file of at most kMaxBytes (a FIFO, a device, a link to one): the
    // file may be a link the user made (a shared set of settings), so a link to a file is followed.
    void load();
    // The lines of a preferences file's bytes (what load() keeps).
    void parse(const std::string& bytes);
    static constexpr std::size_t kMaxBytes = 1u << 20;
    // Writes the file whole through a temporary file, making its folder first. The file is read
    // again first and only the keys set or removed here since the last save are changed in it, so
    // that two windows closing one after the other keep each other's choices. Throws AppError when
    // it cannot be written; the old file then stays whole.
    void save();

    std::optional<std::string> value(const std::string& key) const;
    // nullopt when the key is missing or its value is not a whole decimal integer.
    std::optional<long long> integer(const std::string& key) const;
    // A key holding "=" or a line break, or a value holding a line break, is not stored: it would
    // read back as other keys.
    void set(const std::string& key, const std::string& value);
    void setInteger(const std::string& key, long long value);
    void remove(const std::string& key);

private:
    void apply(const std::string& key, const std::optional<std::string>& value);

    std::string path_;
    // What set() and remove() changed since the last save, in order (nullopt: removed).
    std::vector<std::pair<std::string, std::optional<std::string>>> changes_;
    // Lines in file order: a key with its value, or (empty key) a line kept as it is.
    std::vector<std::pair<std::string, std::string>> lines_;
};

} // namespace pelamira
