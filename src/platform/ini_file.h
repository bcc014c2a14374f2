#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelamira {

// The settings file: INI text read once into memory; every write rewrites the whole file.
class IniFile {
public:
    // Reads the file when it exists. Throws AppError "Unable to open file "%s"" when it exists
    // but cannot be read.
    explicit IniFile(std::string fileName);

    const std::string& fileName() const { return fileName_; }

    // A value holding a NUL byte reads as missing: the default is returned.
    std::string readString(
        const std::string& section, const std::string& key, const std::string& defaultValue) const;
    std::int32_t readInteger(
        const std::string& section, const std::string& key, std::int32_t defaultValue) const;
    // Throw AppError "Could not create directory "%s"", "Unable to create file "%s"" or
    // "Stream write error"; a failed write leaves the old file whole.
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, std::int32_t value);

private:
    struct Entry {
        std::string name;
        std::string value;
        // A comment line is written back as itself; an entry appended under a name that begins
        // with ";" is not one and keeps its value.
        bool comment = false;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        // The comments before the first header. Only this flag tells it apart from a first
        // section headed "[;...]", whose header must survive a rewrite.
        bool leadingComments = false;
    };

    void load(const std::string& bytes);
    std::string render() const;
    const Section* findSection(const std::string& name) const;
    Section* findSection(const std::string& name);

    std::string fileName_;
    std::vector<Section> sections_;
    bool hasByteOrderMark_ = false;
};

} // namespace pelamira
