// An engine library's description file (its INIT block) and the settings
// file's override from outside: the 16-bit lead gives the description's
// length, the rest is the settings file; both are written and loaded as an
// engine's start loads them (section "Mine"), and each item of the block is
// read as a number, compiled into a small buffer and decoded as
// hexadecimal. Promises: no fault, leak or hang; nothing is written past a
// buffer; loaded data has the size the block's third item gives (0 without
// one) and never more than the largest allowed.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "TempFile.h"
#include "engines/GeniusInitData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqfuzz::TInput in(data, size);
    const std::vector<std::uint8_t> description = in.Bytes(in.Take<std::uint16_t>());
    const std::vector<std::uint8_t> settings = in.Rest();
    const std::string descriptionFile =
        vqfuzz::WriteInputFile("genius.eng", description.data(), description.size());
    const std::string iniFile = vqfuzz::WriteInputFile("Engines.ini", settings.data(), settings.size());

    const std::string text(description.begin(), description.end());
    const std::vector<std::string> items = vqengines::ReadInitItems(text);
    for (const std::string& item : items) {
        vqengines::InitNumber(item);
        vqengines::ReadBinaryDigits(item);
        std::vector<std::uint8_t> buffer(item.size() % 17);
        vqengines::CompileInitData(item, buffer);
        std::vector<std::uint8_t> hex(item.size() / 2);
        vqengines::HexToBytes(item, hex);
    }

    const auto loaded = vqengines::LoadInitData(descriptionFile, "Mine", iniFile);
    if (loaded) {
        const long long asked = items.size() > 2 ? vqengines::InitNumber(items[2]) : 0;
        if (static_cast<long long>(loaded->Data.size()) != asked)
            vqfuzz::Broken("loaded data is not of the size the block gives");
        if (static_cast<long long>(loaded->Data.size()) > vqengines::kGeniusMaxInitData)
            vqfuzz::Broken("loaded data above the largest allowed");
    }
    vqengines::ReadInitOverride(iniFile, "Mine");
    return 0;
}
