// Binding the engine library's entries.
#include "engines/TigerFunctionTable.h"

#include <filesystem>

#include "engines/EngineDebug.h"

namespace vqengines {

bool LoadTigerLibrary(const std::string& path, TigerFunctionTable& table, std::string& message) {
    // Clearing drops the handle without unloading, so a table that still holds a library must go
    // through FreeTigerLibrary first.
    table = TigerFunctionTable{};
    vqplatform::TModuleHandle module = vqplatform::LoadLibrary(path);
    if (!module) {
        std::error_code ec;
        // Only picks the wording of the message; with the error code passed in, a failed lookup
        // counts as not found instead of throwing.
        const bool exists = std::filesystem::exists(vqplatform::ResolveLibraryPath(path), ec);
        message = "Tiger DLL " + path + (exists ? " cannot be loaded" : " is not found");
        DebugLine(message + ": " + vqplatform::LastLibraryError());
        return false;
    }
    // Addresses are gathered here first, so a missing entry leaves no half-filled table.
    void* entries[kTigerEntryNames.size()] = {};
    for (std::size_t i = 0; i < kTigerEntryNames.size(); ++i) {
        entries[i] = vqplatform::GetProcAddress(module, kTigerEntryNames[i]);
        if (!entries[i]) {
            const std::string name = vqplatform::UndecoratedName(kTigerEntryNames[i]);
            message = i == 4 ? name + " not found" : name + " is not found";
            DebugLine(message + ": " + vqplatform::LastLibraryError());
            vqplatform::FreeLibrary(module);
            return false;
        }
    }
    table.Module = module;
    std::size_t i = 0;
// Each expansion takes the next address. The names array comes from the same list, which keeps
// slot and member in step.
#define VQ_TIGER_BIND(name, decorated) table.name = reinterpret_cast<decltype(table.name)>(entries[i++]);
    VQ_TIGER_ENTRIES(VQ_TIGER_BIND)
#undef VQ_TIGER_BIND
    message.clear();
    return true;
}

void FreeTigerLibrary(TigerFunctionTable& table) {
    if (table.Module && !vqplatform::FreeLibrary(table.Module))
        DebugLine("Tiger DLL could not be unloaded: " + vqplatform::LastLibraryError());
    // Cleared even when unloading fails, so a second call does nothing.
    table = TigerFunctionTable{};
}

}  // namespace vqengines
