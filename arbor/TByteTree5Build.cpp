// Build mode of a version-5 tree: spilling the tree into temporary pairs when
// it holds more than its budget, and joining the pairs when the build ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "arbor/TByteTree5.h"
#include "base/Files.h"

namespace arbor {

namespace {

// Pairs joined at once; a build with more joins them in passes.
constexpr int kMaxJoinedPairs = 32;
constexpr int32_t kTemporaryBudget = 50000;

using vqtrees::FailPath;

void MovePair(const std::string& fromIndex, const std::string& fromElements, const std::string& toIndex,
              const std::string& toElements) {
    ::unlink(toIndex.c_str());
    ::unlink(toElements.c_str());
    if (::rename(fromElements.c_str(), toElements.c_str()) != 0)
        FailPath("Cannot rename", fromElements, errno);
    if (::rename(fromIndex.c_str(), toIndex.c_str()) != 0) FailPath("Cannot rename", fromIndex, errno);
}

}  // namespace

std::string TByteTree5::TemporaryName(const std::string& folder, const char* stem, int k) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05X", static_cast<unsigned>(k));
    return folder + stem + digits + ".tmp";
}

void TByteTree5::BeginBuild(TDataClass dataClass) {
    buildState_ = 1;
    temporaryNumber_ = 0;
    dataClass_ = dataClass;
    joinSlotMask_ = 0x0F;
    SetPlainRecords(elementCount_ == 0);
    plainPairs_.clear();
    SetPackerKeys(elementCount_ == 0);
    packerPairs_.clear();
    lengthMarks_ = useLengthMarks_ && elementCount_ == 0;
    markPairs_.clear();
    // A stop request left from an earlier build does not stop this one.
    if (display_) display_->SetAbortValue(0);
}

void TByteTree5::CheckBuildBudget() {
    if (buildState_ == 1 && budget_ < bytesHeld_) SpillToTemporary(true);
}

void TByteTree5::SpillToTemporary(bool restart) {
    if (buildState_ != 1) return;
    if (treeData_) treeData_->UnloadAll();
    // The pair is private to the build: its pages keep the key length marks.
    marksOnDisk_ = true;
    try {
        CloseFiles();
    } catch (...) {
        marksOnDisk_ = false;
        throw;
    }
    marksOnDisk_ = false;
    FreeMemory();
    if (spillFolder_.empty()) {
        // Beside the tree, so the spilled files are renamed, never copied.
        const size_t slash = name_.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string() : name_.substr(0, slash + 1);
        const std::string folder = vqbase::MakePrivateFolder(parent, "spill");
        if (folder.empty()) FailPath("Cannot create a folder like", parent + "spillXXXXXX", errno);
        spillFolder_ = folder + "/";
    }
    MovePair(indexFileName_, elementFileName_, TemporaryName(spillFolder_, "hsh", temporaryNumber_),
             TemporaryName(spillFolder_, "elm", temporaryNumber_));
    const int32_t number = temporaryNumber_ + 1;
    plainPairs_.resize(static_cast<size_t>(number));
    plainPairs_[static_cast<size_t>(temporaryNumber_)] = PlainRecords();
    packerPairs_.resize(static_cast<size_t>(number));
    packerPairs_[static_cast<size_t>(temporaryNumber_)] = PackerKeys();
    markPairs_.resize(static_cast<size_t>(number));
    markPairs_[static_cast<size_t>(temporaryNumber_)] = lengthMarks_;
    ResetCounters();
    // The tree stays in build mode either way, so a close still joins the pairs.
    buildState_ = 1;
    temporaryNumber_ = number;
    if (!restart) return;
    if (CreateFiles() != 0) FailPath("Cannot create", elementFileName_, errno);
    SetPlainRecords(true);
    SetPackerKeys(true);
    lengthMarks_ = useLengthMarks_;
    // The tree's own files hold an empty tree that opens as one.
    Flush(false);
}

bool TByteTree5::JoinTemporaryTrees(const std::string& folder, int first, int n, bool final) {
    const int keptState = buildState_;
    buildState_ = 2;
    std::vector<std::unique_ptr<TByteTree5>> trees;
    std::vector<std::unique_ptr<vqtrees::TTreeData>> data;
    std::vector<vqtrees::TTreeData*> sources;
    int32_t total = 0;
    bool packerKeys = true;
    for (int k = first; k < first + n; ++k) {
        auto tree = std::make_unique<TByteTree5>(kTemporaryBudget);
        tree->SetSplitThreshold(splitThreshold_);
        if (tree->OpenTemporary(folder, k, true) != 0)
            throw vqtrees::EDiskBlocksError(
                "Damaged temporary tree \"" + TemporaryName(folder, "hsh", k) + "\"",
                TemporaryName(folder, "hsh", k), 0);
        total += tree->ElementCount();
        tree->SetPlainRecords(static_cast<size_t>(k) < plainPairs_.size() &&
                              plainPairs_[static_cast<size_t>(k)]);
        tree->SetPackerKeys(static_cast<size_t>(k) < packerPairs_.size() &&
                            packerPairs_[static_cast<size_t>(k)]);
        packerKeys = packerKeys && tree->PackerKeys();
        tree->lengthMarks_ = static_cast<size_t>(k) < markPairs_.size() && markPairs_[static_cast<size_t>(k)];
        // The sources are only read: their data objects never write back.
        data.push_back(dataClass_(*tree, true, joinSlotMask_, 1));
        tree->SetScanOnce(true);
        sources.push_back(data.back().get());
        trees.push_back(std::move(tree));
    }
    bool complete = false;
    if (!display_ || display_->AbortValue() <= 0) {
        if (display_) {
            display_->ShowProgress(0, total);
            display_->ShowStep("Joining");
        }
        std::unique_ptr<vqtrees::TTreeData> target = dataClass_(*this, false, joinSlotMask_, 0);
        target->SetDisplay(display_);
        complete = final ? target->JoinFrom(sources.data(), n)
                         : target->vqtrees::TTreeData::JoinFrom(sources.data(), n);
    }
    // A pass holds the sources' keys.
    if (!final) SetPackerKeys(packerKeys);
    for (size_t i = 0; i < trees.size(); ++i) {
        data[i].reset();
        trees[i]->DestroyFiles();
        trees[i].reset();
    }
    buildState_ = keptState;
    return complete;
}

bool TByteTree5::EndBuild() {
    bool complete = true;
    int pairs = temporaryNumber_;
    // Intermediate passes join runs of 32 consecutive pairs into one pair
    // each, keeping every key and the order of the numbers.
    while (complete && pairs > kMaxJoinedPairs) {
        int groups = 0;
        std::vector<bool> plainGroups;
        std::vector<bool> packerGroups;
        std::vector<bool> markGroups;
        for (int first = 0; first < pairs && complete; first += kMaxJoinedPairs, ++groups) {
            const int n = pairs - first < kMaxJoinedPairs ? pairs - first : kMaxJoinedPairs;
            TByteTree5 pass(budget_);
            pass.SetSplitThreshold(splitThreshold_);
            pass.SetExtensions("hsh", "elm");
            pass.CreateTree(spillFolder_ + "pass");
            // The data class reads its record kind from the parameter block.
            pass.params_ = params_;
            pass.dataClass_ = dataClass_;
            pass.joinSlotMask_ = joinSlotMask_;
            pass.plainPairs_ = plainPairs_;
            pass.packerPairs_ = packerPairs_;
            pass.markPairs_ = markPairs_;
            pass.useLengthMarks_ = useLengthMarks_;
            pass.lengthMarks_ = useLengthMarks_;
            pass.marksOnDisk_ = true;
            pass.SetPlainRecords(true);
            pass.AttachDisplay(display_);
            complete = pass.JoinTemporaryTrees(spillFolder_, first, n, false);
            pass.AttachDisplay(nullptr);
            if (display_) display_->SetTree(this);
            plainGroups.push_back(pass.PlainRecords());
            packerGroups.push_back(pass.PackerKeys());
            markGroups.push_back(pass.lengthMarks_);
            pass.Close();
            MovePair(pass.IndexFileName(), pass.ElementFileName(), TemporaryName(spillFolder_, "hsh", groups),
                     TemporaryName(spillFolder_, "elm", groups));
            if (!complete) {
                // The pairs after this run are still there.
                for (int k = first + n; k < pairs; ++k) {
                    ::unlink(TemporaryName(spillFolder_, "hsh", k).c_str());
                    ::unlink(TemporaryName(spillFolder_, "elm", k).c_str());
                }
            }
        }
        pairs = groups;
        plainPairs_ = std::move(plainGroups);
        packerPairs_ = std::move(packerGroups);
        markPairs_ = std::move(markGroups);
    }
    if (complete && pairs > 0) complete = JoinTemporaryTrees(spillFolder_, 0, pairs, true);
    if (!complete) {
        for (int k = 0; k < pairs; ++k) {
            ::unlink(TemporaryName(spillFolder_, "hsh", k).c_str());
            ::unlink(TemporaryName(spillFolder_, "elm", k).c_str());
        }
        DiscardFiles();
    }
    temporaryNumber_ = 0;
    RemoveSpillFolder();
    buildState_ = 0;
    return complete;
}

// A stopped build: the tree's memory and files are given up unwritten.
void TByteTree5::DiscardFiles() {
    if (treeData_) treeData_->UnloadAll();
    FreeMemory();
    if (elements_.IsOpen()) elements_.Close();
    fileState_ = 1;
    Log(Now() + " Destroying: " + name_);
    BuildFileNames();
    ::unlink(indexFileName_.c_str());
    ::unlink(elementFileName_.c_str());
}

void TByteTree5::RemoveSpillFolder() {
    if (spillFolder_.empty()) return;
    for (int k = 0; k < temporaryNumber_; ++k) {
        ::unlink(TemporaryName(spillFolder_, "hsh", k).c_str());
        ::unlink(TemporaryName(spillFolder_, "elm", k).c_str());
    }
    ::unlink((spillFolder_ + "pass.hsh").c_str());
    ::unlink((spillFolder_ + "pass.elm").c_str());
    ::rmdir(spillFolder_.c_str());
    spillFolder_.clear();
}

}  // namespace arbor
