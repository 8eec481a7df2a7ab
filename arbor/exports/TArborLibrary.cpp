// The tree library's lasting objects, the host binding and the direct trees.
#include "arbor/exports/TArborLibrary.h"

#include <dlfcn.h>

#include "arbor/CPSTables.h"

namespace arbor {

namespace {

constexpr uint32_t kDirectKinds[2] = {0x3041, 0x7041};

}  // namespace

TArborLibrary::TArborLibrary()
    : unpacker_(1, GetUnpackTableFileName(1)),
      packer_(1, GetPackTableFileName(1)),
      line_(vqchess::kTreeBuild) {
    // The main program's own exports; nothing is loaded.
    if (void* host = ::dlopen(nullptr, RTLD_NOW)) {
        openHost_ = reinterpret_cast<ARBOR_MessageOpenHost>(::dlsym(host, "MessageOpenHost"));
        tickHost_ = reinterpret_cast<ARBOR_MessageTickHost>(::dlsym(host, "MessageTickHost"));
        ::dlclose(host);
    }
    joinDisplay_.SetTickFunction([this](int32_t done, int32_t total) { return Tick(done, total); });
}

TArborLibrary::~TArborLibrary() {
    // Direct trees still open are closed as they stand; the handlers close
    // their own trees.
    for (auto& [data, tree] : directTrees_) {
        delete data;
        tree->Close();
    }
    directTrees_.clear();
}

bool TArborLibrary::FindKind(const void* handle, TKind& kind) const {
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return false;
    kind = it->second;
    lastHandle_ = handle;
    lastKind_ = kind;
    return true;
}

void TArborLibrary::Announce(const std::string& text) const {
    if (openHost_) openHost_(text.c_str(), 1);
}

void TArborLibrary::ReportError(const std::string& text) const {
    if (openHost_) openHost_(text.c_str(), 0);
}

int32_t TArborLibrary::Tick(int32_t done, int32_t total) const {
    return tickHost_ ? tickHost_(done, total) : 0;
}

TBookData5* TArborLibrary::CreateDirectTree(const std::string& name, int32_t budget, int32_t kind) {
    if (name.empty()) return nullptr;
    auto tree = std::make_unique<TByteTree5>(budget);
    tree->SetExtensions("hsh", "elm");
    if (!tree->CreateTree(name)) return nullptr;
    TBookHandler5::PrepareParams(*tree, kind == 0 || kind == 1 ? kDirectKinds[kind] : 0);
    auto data = std::make_unique<TBookData5>(*tree, false);
    tree->AttachTreeData(data.get());
    data->BeginUpdate();
    directTrees_[data.get()] = std::move(tree);
    // The host holds the handle until CloseDirectTree.
    TBookData5* handle = data.release();
    Register(handle, TKind::DirectTree);
    return handle;
}

int32_t TArborLibrary::CloseDirectTree(TBookData5* data) {
    const auto it = directTrees_.find(data);
    if (it == directTrees_.end()) return 0;
    Unregister(data);
    std::unique_ptr<TBookData5> handle(data);  // back from the host
    std::unique_ptr<TByteTree5> tree = std::move(it->second);
    directTrees_.erase(it);
    bool complete = true;
    try {
        data->UnloadRecord();
        if (tree->BuildState() == 1) {
            joinDisplay_.SetAbortValue(0);
            data->SetDisplay(&joinDisplay_);
            Announce(kDirectTreeLastPass);
            complete = tree->EndBuild();
            data->SetDisplay(nullptr);
        }
    } catch (const std::exception& e) {
        ReportError(e.what());
        complete = false;
    } catch (...) {
        complete = false;
    }
    handle.reset();
    if (complete) {
        tree->Close();
    } else {
        // Nothing of a tree whose last pass did not end may look complete.
        tree->DestroyFiles();
    }
    return complete ? 1 : 0;
}

}  // namespace arbor
