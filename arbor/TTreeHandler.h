// Tree handlers: each opens and creates the version-5 trees of its kind and
// keeps a table of at most 32 open trees, so that a tree opened twice is
// shared by two handles. Trees are told apart by the canonical path of their
// index file (found exactly, else case-insensitively).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arbor/TByteTree5.h"
#include "trees/TTreeData.h"

namespace arbor {

class TTreeHandler {
public:
    static constexpr int kMaxTrees = 32;

    TTreeHandler() = default;
    virtual ~TTreeHandler();
    TTreeHandler(const TTreeHandler&) = delete;
    TTreeHandler& operator=(const TTreeHandler&) = delete;

    // A handle on the tree, or nil: LastResult() is then 1 (files missing) or
    // 2 (files of another kind); an empty name or a full table also give nil.
    vqtrees::TTreeData* OpenTree(int32_t budget, const std::string& name, int n, bool readOnly);
    // A handle on a new tree (not built yet), or on the open tree of that
    // name; nil for an empty name or a full table.
    vqtrees::TTreeData* CreateTree(int32_t budget, const std::string& name, int n, int32_t argument);
    // Frees every handle over the data's tree and closes the tree.
    void CloseAllData(vqtrees::TTreeData* data);
    // Frees the handle; the last handle of a tree closes the tree.
    void CloseData(vqtrees::TTreeData* data);

    int LastResult() const { return lastResult_; }
    int OpenCount() const { return static_cast<int>(trees_.size()); }
    // The tree of a handle of this handler, nil when it has none here.
    TByteTree5* TreeOf(const vqtrees::TTreeData* data) const;

protected:
    // The data class: a new master handle over the tree, and a clone of one.
    virtual std::unique_ptr<vqtrees::TTreeData> NewData(TByteTree5&, bool) { return nullptr; }
    virtual std::unique_ptr<vqtrees::TTreeData> NewClone(vqtrees::TTreeData&, bool) { return nullptr; }
    virtual std::string IndexExtension(int) const { return {}; }
    virtual std::string ElementExtension(int) const { return {}; }
    virtual void PrepareNewTree(TByteTree5&, int32_t) {}

private:
    struct TEntry {
        std::unique_ptr<TByteTree5> tree;
        std::string fullName;
    };

    // The canonical name of the tree's index file and the name and
    // extensions under which its files exist; false when a file is missing.
    bool Resolve(const std::string& name, int n, bool mustExist, std::string& fullName, std::string& treeName,
                 std::string& indexExtension, std::string& elementExtension) const;
    vqtrees::TTreeData* Share(const std::string& fullName, bool readOnly);
    vqtrees::TTreeData* Attach(std::unique_ptr<TByteTree5> tree, const std::string& fullName, bool readOnly);
    int IndexOf(const vqtrees::TTreeData* data) const;
    void Remove(int index);

    std::vector<TEntry> trees_;
    int lastResult_ = 0;
};

class TFullTreeHandler : public TTreeHandler {
protected:
    std::unique_ptr<vqtrees::TTreeData> NewData(TByteTree5& tree, bool readOnly) override;
    std::unique_ptr<vqtrees::TTreeData> NewClone(vqtrees::TTreeData& data, bool readOnly) override;
    std::string IndexExtension(int n) const override { return "fh" + std::to_string(n); }
    std::string ElementExtension(int n) const override { return "fe" + std::to_string(n); }
};

class TUTreeHandler : public TTreeHandler {
protected:
    std::unique_ptr<vqtrees::TTreeData> NewData(TByteTree5& tree, bool readOnly) override;
    std::unique_ptr<vqtrees::TTreeData> NewClone(vqtrees::TTreeData& data, bool readOnly) override;
    std::string IndexExtension(int n) const override { return "uh" + std::to_string(n); }
    std::string ElementExtension(int n) const override { return "ue" + std::to_string(n); }
};

}  // namespace arbor
