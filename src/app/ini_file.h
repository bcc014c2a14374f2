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

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    std::int32_t readInteger(const std::string& section, const std::string& key,
                             std::int32_t defaultValue) const;
    // Throw AppError "Could not create directory "%s"", "Unable to create file "%s"" or
    // "Stream write error"; a failed write leaves the old file whole.
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, std::int32_t value);

private:
    std::string fileName_;
    // implementation detail: the model members are added by the implementation
};

} // namespace pelamira
