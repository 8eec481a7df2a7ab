// Start-up and shut-down of the trainer's side of the database library.
#include "client/TDatabaseClient.h"

#include <stdexcept>

#include "chess/TNotaGlyphs.h"
#include "client/DbBinding.h"
#include "client/TBaseManager.h"
#include "vq41db.h"

namespace vqclient {
namespace {

// Brings the database library up for the one client allowed at a time and takes it down again.
// Callbacks are bound before Core_Startup; the type lists and the manager follow, as they need the
// started library. The constructor and the destructor share the alive flag, which keeps a second
// client out.
bool alive = false;

// Base type flags that admit a type to each list (0: every type).
constexpr std::array<int, 5> kListFlags = {16, 0, 2, 2, 0};

}  // namespace

TDatabaseClient::TDatabaseClient() {
    if (alive) throw std::logic_error("TDatabaseClient: one client per program");
    alive = true;
    BindLibrary();
    vqchess::InitNagGlyphs();
    RegisterProgressCallbacks(true);
    try {
        Core_Startup();
        PassProgramPath();
        const int types = Core_NBaseTypes();
        for (int type = 0; type < types; ++type) {
            const int flags = Core_BaseTypeFlags(type);
            const std::string extension = BaseTypeExtension(type);
            const std::string name = BaseTypeName(type);
            for (std::size_t i = 0; i < lists_.size(); ++i)
                if (kListFlags[i] == 0 || (flags & kListFlags[i])) lists_[i].AddFilter(type, extension, name);
        }
        SetClientClosing(false);
        manager_ = std::make_unique<TBaseManager>();
        SetBaseManager(manager_.get());
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the callbacks and the flag
        // are undone here; otherwise a second try would fail with the logic_error.
        RegisterProgressCallbacks(false);
        UnbindLibrary();
        alive = false;
        throw;
    }
}

TDatabaseClient::~TDatabaseClient() {
    SetClientClosing(true);
    // Withdrawn while the manager still exists.
    SetBaseManager(nullptr);
    manager_.reset();
    for (auto& list : lists_) list.Clear();
    RegisterProgressCallbacks(false);
    UnbindLibrary();
    alive = false;
}

}  // namespace vqclient
