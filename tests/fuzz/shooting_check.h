#pragma once

// What every shooting data must be, however its file was damaged: each number within a camera's
// range (a missing value is no value, never 0), each text cleaned and bounded, and its line valid
// UTF-8 without control characters, showing no number as zero. Aborts otherwise. (A text may hold
// the line's separator itself: a camera may be named anything.)
#include "formats/shooting_data.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace pelamira::fuzz {

inline bool validUtf8(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
            : lead >= 0xF0 && lead <= 0xF4                                        ? 4
                                                                                  : 0;
        if (length == 0 || at + length > text.size())
            return false;
        for (std::size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
                return false;
        at += length;
    }
    return true;
}

inline void checkText(const std::string& text)
{
    if (text.size() > kMaxFieldBytes || !validUtf8(text) || cleanField(text) != text)
        std::abort();
}

inline void checkShooting(const ShootingData& data)
{
    checkText(data.make);
    checkText(data.model);
    checkText(data.lens);
    if ((data.focalLength && !plausibleFocalLength(*data.focalLength))
        || (data.focalLength35 && !plausibleFocalLength(*data.focalLength35))
        || (data.fNumber && !plausibleFNumber(*data.fNumber))
        || (data.exposureTime && !plausibleExposureTime(*data.exposureTime)) || (data.iso && !plausibleIso(*data.iso))
        || (data.exposureBias && !plausibleBias(*data.exposureBias)))
        std::abort();
    const std::string line = shootingLine(data);
    if (!validUtf8(line) || line.size() > 20 * kMaxFieldBytes)
        std::abort();
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            std::abort();
    // No number is shown as zero.
    const std::string focal = focalText(data.focalLength, data.focalLength35);
    if (apertureText(data.fNumber) == "f/0" || isoText(data.iso) == "ISO 0"
        || shutterText(data.exposureTime) == "0 s" || shutterText(data.exposureTime) == "1/0 s"
        || biasText(data.exposureBias) == "+0 EV" || biasText(data.exposureBias) == "-0 EV"
        || focal.rfind("0 mm", 0) == 0 || focal.find("等效 0 mm") != std::string::npos)
        std::abort();
}

} // namespace pelamira::fuzz
