// Closing the handles of U and full trees at the end of a build.
#include "arbor/TreeClosing.h"

namespace arbor {

namespace {

// Ends a tree that is still being built, then gives its handle back to the handler that owns it.
// Both closers share one last pass, which runs only in build state 1; a tree in another state goes
// straight to the close.
bool FinishBuild(TFullDllData& data, bool spillLast, vqtrees::TTreeDisplay* joinDisplay,
                 const TAnnounce& announce, const char* text) {
    TByteTree5& tree = data.Tree();
    if (tree.BuildState() != 1) return true;
    data.ResetPath();
    if (spillLast) tree.SpillToTemporary(false);
    if (joinDisplay) joinDisplay->SetAbortValue(0);
    data.SetDisplay(joinDisplay);
    if (announce) announce(text);
    return tree.EndBuild();
}

}  // namespace

bool CloseUTreeData(TUTreeHandler& handler, TDllData* data, vqtrees::TTreeDisplay* joinDisplay,
                    const TAnnounce& announce) {
    if (!data) return true;
    const bool complete = FinishBuild(*data, true, joinDisplay, announce, kUTreeLastPass);
    // The display is the caller's, so it is detached before the handler closes the data. The
    // handle is closed whether the join ended or was stopped.
    data->SetDisplay(nullptr);
    handler.CloseData(data);
    return complete;
}

bool CloseFullTreeData(TFullTreeHandler& handler, TFullDllData* data, vqtrees::TTreeDisplay* joinDisplay,
                       const TAnnounce& announce) {
    if (!data) return true;
    const bool complete =
        FinishBuild(*data, data->Tree().TemporaryNumber() > 0, joinDisplay, announce, kFullTreeLastPass);
    data->SetDisplay(nullptr);
    handler.CloseData(data);
    return complete;
}

}  // namespace arbor
