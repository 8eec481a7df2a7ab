// Tree handlers: the table of open trees, opening, creating and closing.
#include "arbor/TTreeHandler.h"

#include "arbor/FileLookup.h"
#include "arbor/TFullDllData.h"

namespace arbor {

// Keeps the table of open trees and hands out handles on them. OpenTree and CreateTree first
// resolve a name to the full name of its index file, then let Share clone a handle when that name
// is in the table, and otherwise make a tree that Attach enters with its master handle. Closing
// goes the other way: IndexOf finds the tree through its list of handles, and the tree is closed
// before Remove drops its entry. The derived handlers at the end supply the handle classes.
TTreeHandler::~TTreeHandler() {
    while (!trees_.empty()) {
        TByteTree5& tree = *trees_.back().tree;
        auto* data = dynamic_cast<vqtrees::TTreeData*>(tree.TreeData());
        if (data) {
            // This removes the tree's entry as well, since IndexOf finds the master handle, so
            // both branches shorten the table and the loop ends.
            CloseAllData(data);
        } else {
            tree.Close();
            trees_.pop_back();
        }
    }
}

bool TTreeHandler::Resolve(const std::string& name, int n, bool mustExist, std::string& fullName,
                           std::string& treeName, std::string& indexExtension,
                           std::string& elementExtension) const {
    const size_t slash = name.rfind('/');
    const std::string folder = FolderOf(name);
    const std::string base = BaseOf(name);
    const std::string canonical = CanonicalFolder(folder);
    indexExtension = IndexExtension(n);
    elementExtension = ElementExtension(n);
    treeName = name;
    std::string index = base + "." + indexExtension;
    if (mustExist) {
        index = FindFile(folder, index);
        const std::string element = FindFile(folder, base + "." + elementExtension);
        // Both files must be found with the same spelling of the base name, because one treeName
        // has to serve for both. For "data/sales" with n = 1, an index file found as "SALES.FH1"
        // needs an element file starting with "SALES"; treeName then becomes "data/SALES" and
        // indexExtension "FH1".
        if (index.empty() || element.empty() || index.compare(0, base.size(), element, 0, base.size()) != 0)
            return false;
        treeName = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) +
                   index.substr(0, base.size());
        indexExtension = index.substr(base.size() + 1);
        elementExtension = element.substr(base.size() + 1);
    }
    // This is the key that Share compares, so it is built from the canonical folder and the
    // spelling found on disk. A folder that already ends in a slash, such as the root, gets no
    // second one.
    fullName = canonical + (canonical.ends_with('/') ? "" : "/") + index;
    return true;
}

vqtrees::TTreeData* TTreeHandler::Share(const std::string& fullName, bool readOnly) {
    for (const TEntry& e : trees_) {
        if (e.fullName != fullName) continue;
        auto* attached = dynamic_cast<vqtrees::TTreeData*>(e.tree->TreeData());
        if (!attached) return nullptr;
        lastResult_ = 0;
        // The clone joined the tree's list of handles, which frees it.
        return NewClone(*attached, readOnly).release();
    }
    return nullptr;
}

vqtrees::TTreeData* TTreeHandler::Attach(std::unique_ptr<TByteTree5> tree, const std::string& fullName,
                                         bool readOnly) {
    std::unique_ptr<vqtrees::TTreeData> data = NewData(*tree, readOnly);
    if (!data) {
        tree->Close();
        return nullptr;
    }
    tree->AttachTreeData(data.get());
    // The master handle now heads the tree's list of handles, which frees it.
    vqtrees::TTreeData* master = data.release();
    trees_.push_back({std::move(tree), fullName});
    return master;
}

vqtrees::TTreeData* TTreeHandler::OpenTree(int32_t budget, const std::string& name, int n, bool readOnly) {
    lastResult_ = 0;
    if (name.empty()) {
        lastResult_ = 1;
        return nullptr;
    }
    std::string fullName, treeName, indexExtension, elementExtension;
    if (!Resolve(name, n, true, fullName, treeName, indexExtension, elementExtension)) {
        lastResult_ = 1;
        return nullptr;
    }
    // Sharing comes before the limit is checked, so with 32 trees open a further handle on one of
    // them can still be given. A new tree is then refused with lastResult_ still 0, which tells a
    // full table from missing files.
    if (vqtrees::TTreeData* shared = Share(fullName, readOnly)) return shared;
    if (static_cast<int>(trees_.size()) >= kMaxTrees) return nullptr;
    auto tree = std::make_unique<TByteTree5>(budget);
    tree->SetExtensions(indexExtension, elementExtension);
    lastResult_ = tree->OpenTree(treeName, readOnly);
    if (lastResult_ != 0) return nullptr;
    return Attach(std::move(tree), fullName, readOnly);
}

vqtrees::TTreeData* TTreeHandler::CreateTree(int32_t budget, const std::string& name, int n,
                                             int32_t argument) {
    if (name.empty()) return nullptr;
    std::string fullName, treeName, indexExtension, elementExtension;
    // Without mustExist no file is looked up and the result is always true, so it needs no check.
    Resolve(name, n, false, fullName, treeName, indexExtension, elementExtension);
    if (vqtrees::TTreeData* shared = Share(fullName, false)) return shared;
    if (static_cast<int>(trees_.size()) >= kMaxTrees) return nullptr;
    auto tree = std::make_unique<TByteTree5>(budget);
    tree->SetExtensions(indexExtension, elementExtension);
    if (!tree->CreateTree(treeName)) return nullptr;
    PrepareNewTree(*tree, argument);
    return Attach(std::move(tree), fullName, false);
}

int TTreeHandler::IndexOf(const vqtrees::TTreeData* data) const {
    if (!data) return -1;
    for (size_t i = 0; i < trees_.size(); ++i) {
        auto* master = dynamic_cast<vqtrees::TTreeData*>(trees_[i].tree->TreeData());
        // The pointer asked for is only compared, never read, so a handle of another handler just
        // gives -1.
        for (const vqtrees::TTreeData* d = master; d; d = d->NextClone())
            if (d == data) return static_cast<int>(i);
    }
    return -1;
}

TByteTree5* TTreeHandler::TreeOf(const vqtrees::TTreeData* data) const {
    const int i = IndexOf(data);
    return i < 0 ? nullptr : trees_[static_cast<size_t>(i)].tree.get();
}

void TTreeHandler::Remove(int index) {
    // The last entry fills the gap, so the order is not kept and an index found earlier may name
    // another tree afterwards: removing 1 of 4 entries at index 1 puts entry 3 there.
    trees_[static_cast<size_t>(index)] = std::move(trees_.back());
    trees_.pop_back();
}

void TTreeHandler::CloseAllData(vqtrees::TTreeData* data) {
    const int i = IndexOf(data);
    if (i < 0) return;
    TByteTree5& tree = *trees_[static_cast<size_t>(i)].tree;
    // The reference to the tree was taken first because data may not be used after this call. The
    // tree itself lives until Remove destroys its entry, so Close has to come before that.
    vqtrees::TTreeData::FreeClones(data);
    tree.Close();
    Remove(i);
}

void TTreeHandler::CloseData(vqtrees::TTreeData* data) {
    const int i = IndexOf(data);
    if (i < 0) return;
    TByteTree5& tree = *trees_[static_cast<size_t>(i)].tree;
    // IndexOf must run before this, as it finds the tree by looking for the handle in the list. If
    // the tree still has a handle afterwards, it stays open for the others.
    delete data;
    if (tree.TreeData()) return;
    tree.Close();
    Remove(i);
}

std::unique_ptr<vqtrees::TTreeData> TFullTreeHandler::NewData(TByteTree5& tree, bool readOnly) {
    return std::make_unique<TFullDllData>(tree, readOnly);
}

std::unique_ptr<vqtrees::TTreeData> TFullTreeHandler::NewClone(vqtrees::TTreeData& data, bool readOnly) {
    return static_cast<TFullDllData&>(data).CreateClone(readOnly);
}

std::unique_ptr<vqtrees::TTreeData> TUTreeHandler::NewData(TByteTree5& tree, bool readOnly) {
    return std::make_unique<TDllData>(tree, readOnly);
}

std::unique_ptr<vqtrees::TTreeData> TUTreeHandler::NewClone(vqtrees::TTreeData& data, bool readOnly) {
    return static_cast<TFullDllData&>(data).CreateClone(readOnly);
}

}  // namespace arbor
