// What the tree library keeps from its first call to its unloading: the
// working position and game line, the compact packer and unpacker, the join
// display, the U-tree and full-tree handlers with the direct trees, the
// registry of live handles, and the host's two progress callbacks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "arbor.h"
#include "arbor/CompactPositionCode.h"
#include "arbor/TBookData5.h"
#include "arbor/TFullDllData.h"
#include "arbor/TJoinDisplay.h"
#include "arbor/TTreeHandler.h"
#include "chess/ObjPos.h"
#include "chess/TLine.h"

namespace arbor {

inline constexpr const char* kDirectTreeLastPass = "Building Direct Tree, pass 2 of 2 ...";

class TArborLibrary {
public:
    enum class TKind { UTree, FullTree, DirectTree };

    // Binds the host callbacks of the main program (either may be missing).
    TArborLibrary();
    ~TArborLibrary();
    TArborLibrary(const TArborLibrary&) = delete;
    TArborLibrary& operator=(const TArborLibrary&) = delete;

    // Made at the first call, freed when the library is unloaded.
    static TArborLibrary& Instance() {
        static TArborLibrary library;
        return library;
    }

    // Handles: registered when made, looked up by every export. The last
    // handle found is kept for the next look-up until any handle changes.
    void Register(void* handle, TKind kind) {
        handles_[handle] = kind;
        lastHandle_ = nullptr;
    }
    void Unregister(void* handle) {
        handles_.erase(handle);
        lastHandle_ = nullptr;
    }
    // The kind of a live handle; false for an unknown one.
    bool KindOf(const void* handle, TKind& kind) const {
        if (handle && handle == lastHandle_) {
            kind = lastKind_;
            return true;
        }
        return FindKind(handle, kind);
    }

    // A direct tree: its own tree and its handle, kept until it is closed.
    TBookData5* CreateDirectTree(const std::string& name, int32_t budget, int32_t kind);
    // 1 when the tree was written completely, 0 when its join was stopped.
    int32_t CloseDirectTree(TBookData5* data);

    // Tells the host that a building pass starts; asks it about progress.
    void Announce(const std::string& text) const;
    // Tells the host of an error: the message with 0 for the pass flag.
    void ReportError(const std::string& text) const;
    int32_t Tick(int32_t done, int32_t total) const;

    vqchess::ObjPos& Position() { return position_; }
    vqchess::TLine& Line() { return line_; }
    TCPSPackingPosition& Packer() { return packer_; }
    TCPSUnpackingPosition& Unpacker() { return unpacker_; }
    TJoinDisplay& JoinDisplay() { return joinDisplay_; }
    TFullTreeHandler& FullHandler() { return fullHandler_; }
    TUTreeHandler& UHandler() { return uHandler_; }
    int8_t* Board() { return board_; }

private:
    bool FindKind(const void* handle, TKind& kind) const;

    ARBOR_MessageOpenHost openHost_ = nullptr;
    ARBOR_MessageTickHost tickHost_ = nullptr;
    TUTreeHandler uHandler_;
    TFullTreeHandler fullHandler_;
    TJoinDisplay joinDisplay_;
    TCPSUnpackingPosition unpacker_;
    TCPSPackingPosition packer_;
    vqchess::TLine line_;
    vqchess::ObjPos position_;
    std::map<TBookData5*, std::unique_ptr<TByteTree5>> directTrees_;
    std::map<const void*, TKind> handles_;
    mutable const void* lastHandle_ = nullptr;
    mutable TKind lastKind_ = TKind::UTree;
    int8_t board_[128] = {};
};

}  // namespace arbor
