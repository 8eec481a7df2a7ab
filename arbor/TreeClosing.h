// The last pass of a U-tree or full-tree build and the close of its handle:
// the library's close exports call these with the join display and the
// host's pass announcement.
#pragma once

#include <functional>
#include <string>

#include "arbor/TFullDllData.h"
#include "arbor/TTreeHandler.h"

namespace arbor {

inline constexpr const char* kUTreeLastPass = "Building Velmarquistovan 5.0 Tree, pass 3 of 3 ...";
inline constexpr const char* kFullTreeLastPass = "Building Velmarquistovan 5.0 Tree, pass 2 of 2 ...";

using TAnnounce = std::function<void(const std::string& text)>;

// For a tree being built: the last part goes to a temporary pair too and all
// pairs are joined into the empty tree, keeping only keys with two numbers or
// more. Then the handle is closed. False when the join was stopped: the
// tree's files and its temporary pairs are gone.
bool CloseUTreeData(TUTreeHandler& handler, TDllData* data, vqtrees::TTreeDisplay* joinDisplay,
                    const TAnnounce& announce);
// For a full tree being built: when it spilled, the last part is spilled too
// and all pairs are joined into the empty tree in their order, so that every
// list keeps the order its numbers were added in. Then the handle is closed.
bool CloseFullTreeData(TFullTreeHandler& handler, TFullDllData* data, vqtrees::TTreeDisplay* joinDisplay,
                       const TAnnounce& announce);

}  // namespace arbor
