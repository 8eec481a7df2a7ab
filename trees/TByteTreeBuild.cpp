// Build mode of a version-4 tree: over its budget the tree is written out as
// a partial tree "<name>$$k" (in a private folder made with mkdtemp beside
// the tree) and started again empty; EndUpdate joins the partial trees into
// it, one per pass, and removes them with their folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/Files.h"
#include "trees/TByteTree.h"
#include "trees/TPath4.h"

namespace vqtrees {

namespace {

constexpr int32_t kPartialBudget = 50000;
// Partial trees joined per pass.
constexpr int kJoinPass = 1;
constexpr const char* kExtensions[] = {".hsh", ".elm", ".ido"};

}  // namespace

// The folder is joined with the last part of the tree's name only: for "data/words" and folder
// "data/partAb12Cd", partial tree 0 is "data/partAb12Cd/words$$0". It depends on partialFolder_,
// so names must be formed before RemovePartials clears that field.
std::string TByteTree::PartialName(int k) const {
    const size_t slash = name_.rfind('/');
    const std::string base = slash == std::string::npos ? name_ : name_.substr(slash + 1);
    return partialFolder_ + "/" + base + "$$" + std::to_string(k);
}

// Build state 1 makes CheckMemory spill a non-temporary tree that goes over its budget. The
// display's stop value is reset here so that a request left from earlier work does not end the
// coming join.
void TByteTree::BeginUpdate(TDataClass4 dataClass) {
    buildState_ = 1;
    partials_ = 0;
    dataClass_ = dataClass;
    joinSlotMask_ = 15;
    if (display_) display_->SetAbortValue(0);
}

// The files are closed before the nodes are reset and before the renames, because the closed files
// themselves become the partial tree. With restart false the tree is left without files, and
// JoinPartials makes new ones when it finds fileState_ other than 2.
void TByteTree::SpillPartial(bool restart) {
    if (master_) master_->UnloadAll();
    CloseFiles();
    ResetNodes();
    // The folder is made at the first spill and reused by the later ones, until RemovePartials
    // clears its name.
    if (partialFolder_.empty()) {
        // Beside the tree, so the partial files are renamed, never copied.
        const size_t slash = name_.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string() : name_.substr(0, slash + 1);
        partialFolder_ = vqbase::MakePrivateFolder(parent, "part");
        if (partialFolder_.empty()) FailPath("Cannot create a folder like", parent + "partXXXXXX", errno);
    }
    for (const char* ext : kExtensions) {
        const std::string target = PartialName(partials_) + ext;
        ::unlink(target.c_str());
        if (::rename((name_ + ext).c_str(), target.c_str()) != 0)
            FailPath("Cannot rename", name_ + ext, errno);
    }
    // The number goes up only after all three files have been renamed, so partials_ counts
    // complete partial trees and is also the number of the next one.
    ++partials_;
    elementCount_ = 0;
    cursor_ = 0;
    readFromFiles_ = false;
    fileState_ = 0;
    if (!restart) return;
    buildState_ = 1;
    if (CreateFiles() != 0) FailPath("Cannot create", name_ + ".elm", errno);
}

// Whatever the tree holds now stays in it, and the partial trees are merged into that content.
// Without partial trees nothing is joined and the result is true.
bool TByteTree::EndUpdate() {
    bool complete = true;
    if (partials_ > 0) {
        if (master_) master_->UnloadAll();
        int k = 0;
        while (complete && k < partials_) {
            std::vector<std::string> names;
            // k advances inside the call, so both loops share it and each pass takes up where the
            // last one ended.
            for (int i = 0; i < kJoinPass && k < partials_; ++i) names.push_back(PartialName(k++));
            complete = JoinPartials(names, true);
        }
        if (!complete) DiscardFiles();
        // This runs after a stopped join too, when later partial trees were never opened. It loops
        // up to partials_, so that count may be set to 0 only afterwards.
        RemovePartials();
    }
    partials_ = 0;
    buildState_ = 0;
    return complete;
}

// Files that a join has already deleted simply make unlink fail, which is ignored. The folder has
// to be emptied before rmdir can remove it, and its name is cleared last because PartialName needs
// it.
void TByteTree::RemovePartials() {
    if (partialFolder_.empty()) return;
    for (int k = 0; k < partials_; ++k)
        for (const char* ext : kExtensions) ::unlink((PartialName(k) + ext).c_str());
    ::rmdir(partialFolder_.c_str());
    partialFolder_.clear();
}

// A stopped build: the tree's memory and files are given up unwritten.
void TByteTree::DiscardFiles() {
    if (master_) master_->UnloadAll();
    ResetNodes();
    elm_.Close();
    ido_.Close();
    fileState_ = 1;
    elementCount_ = 0;
    Log(Now() + " Destroying: " + name_);
    // The block files of a temporary tree are erased by being closed, and it has no N.hsh, so
    // there is nothing to unlink.
    if (IsTemporary()) return;
    for (const char* ext : kExtensions) ::unlink((name_ + ext).c_str());
}

bool TByteTree::JoinPartials(const std::vector<std::string>& names, bool del) {
    const int kept = buildState_;
    // State 2 sends CheckMemory to PushOutOld, so going over the budget during the join writes out
    // old leaves instead of spilling another partial tree. The former state is put back at the
    // end.
    buildState_ = 2;
    if (fileState_ != 2 && CreateFiles() != 0) FailPath("Cannot create", name_ + ".elm", errno);
    // Each record slot takes 5 bytes: a data size of 10 gives 2 slots, with references at offsets
    // 0 and 5.
    const int32_t slots = dataSize_ / 5;
    std::unique_ptr<TTreeData> target = dataClass_(*this, false, joinSlotMask_, slots);
    auto& path = static_cast<TPath4&>(*target->Path());
    std::vector<std::unique_ptr<TByteTree>> trees;
    std::vector<std::unique_ptr<TTreeData>> handles;
    int32_t total = 0;
    for (const std::string& name : names) {
        auto tree = std::make_unique<TByteTree>(kPartialBudget);
        // The data sizes must agree, since the references are copied below slot by slot at the
        // same offsets.
        if (tree->Open(name, true) != 0 || tree->DataSize() != dataSize_)
            throw EDiskBlocksError("Damaged partial tree \"" + name + "\"", name, 0);
        tree->SetScanOnce(true);
        total += tree->ElementCount();
        handles.push_back(dataClass_(*tree, true, joinSlotMask_, slots));
        handles.back()->Path()->First();
        // Moving the pointer leaves the tree object where it is, so the handle made on it stays
        // usable. Trees and handles are added in step and share the index m.
        trees.push_back(std::move(tree));
    }
    bool complete = false;
    // A stop request that is already pending skips the join and gives false; the partial trees are
    // still closed, or deleted with del.
    if (!display_ || display_->AbortValue() <= 0) {
        complete = true;
        if (display_) {
            display_->ShowProgress(0, total);
            display_->LogLine("Joining");
        }
        const int32_t step = display_ ? display_->ProgressStep() : 0;
        int previous = -1;
        int32_t count = 0;
        std::vector<TTreePath*> paths;
        for (auto& h : handles) paths.push_back(h->Path());
        int m = -1;
        while (path.PickMinimumKey(paths.data(), static_cast<int>(paths.size()), m)) {
            TTreeData& source = *handles[static_cast<size_t>(m)];
            auto& from = static_cast<TPath4&>(*source.Path());
            const int length = path.KeyBytesLength();
            // Keys of one length share one trie, so a change of length is the moment to write out
            // the former trie and free its leaves. For lengths 3, 3, 5, trie 3 is written before
            // the first key of length 5 goes in; the first key of all has no predecessor.
            if (previous >= 0 && length != previous) WriteOutRoot(previous);
            previous = length;
            const int inserted = path.Insert(path.KeyBytes(), length);
            // A new key takes over the references directly. Each one points into the partial
            // tree's own N.ido, so CopyReference has to move the record as well.
            if (inserted == 1) {
                const uint8_t* in = from.Data();
                uint8_t* out = path.Data();
                if (in && out) {
                    for (int s = 0; s < slots; ++s)
                        CopyReference(*trees[static_cast<size_t>(m)], in + 5 * s, out + 5 * s);
                    path.MarkDirty();
                }
            } else if (inserted == 0) {
                source.KeyToPosition();
                source.LoadRecord();
                target->KeyToPosition();
                target->LoadRecord();
                target->LoadSelectedRecords(source);
                target->UnloadRecord();
            }
            from.Next();
            ++count;
            // Progress and the stop request are looked at only every step keys: with a step of
            // 100, after keys 100, 200 and so on. Without a display step is 0 and the join cannot
            // be stopped.
            if (step > 0 && count % step == 0 && display_) {
                display_->ShowProgress(count, total);
                ShowState();
                display_->Tick();
                if (display_->AbortValue() > 0) {
                    display_->LogLine("aborted");
                    complete = false;
                    break;
                }
            }
        }
        if (display_) {
            display_->ShowProgress(count, total);
            ShowState();
        }
    }
    // The handles were made on the trees, so they go before the trees are closed and destroyed.
    handles.clear();
    for (auto& tree : trees) {
        if (del)
            tree->DeleteFiles();
        else
            tree->Close();
    }
    trees.clear();
    target.reset();
    buildState_ = kept;
    return complete;
}

}  // namespace vqtrees
