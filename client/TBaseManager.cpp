// The table of open bases and their closing.
#include "client/TBaseManager.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "client/DbBinding.h"
#include "client/TBase.h"
#include "client/TChessGameCrit.h"
#include "client/TClientHooks.h"
#include "client/TRecord.h"
#include "client/TVQState.h"

namespace vqclient {
namespace {

// Holds the open bases in one vector, so an index from Add is good only until an earlier entry is
// closed. Every removal, the destructor's too, goes through CloseBase. The closing flag is kept
// here and copied to the application state when there is one. While either is set, CloseBase sends
// no messages.
TBaseManager* manager = nullptr;
bool closing = false;

}  // namespace

TBaseManager* BaseManager() {
    return manager;
}

void SetBaseManager(TBaseManager* m) {
    manager = m;
}

bool ClientClosing() {
    const TVQState* state = TVQState::Global();
    return closing || (state && state->Closing);
}

void SetClientClosing(bool value) {
    closing = value;
    if (TVQState* state = TVQState::Global()) state->Closing = value;
}

TBaseManager::TBaseManager() : defaultCriterion_(NewDefaultChessCriterion()) {}

TBaseManager::~TBaseManager() {
    while (!entries_.empty()) {
        // The front base goes last: the inner loop first closes the embedded bases whose parent it
        // is. It runs downwards because CloseBase erases the entry, which shifts only higher
        // indexes.
        TBase* base = entries_.front().Base.get();
        if (base && !base->IsEmbedded())
            for (std::int32_t i = Count() - 1; i > 0; --i)
                if (entries_[static_cast<std::size_t>(i)].Base &&
                    entries_[static_cast<std::size_t>(i)].Base->IsEmbedded() &&
                    entries_[static_cast<std::size_t>(i)].Base->Parent() == base)
                    CloseBase(i, true);
        CloseBase(0, true);
    }
}

std::int32_t TBaseManager::Add(std::unique_ptr<TBase> base) {
    entries_.push_back(TBaseEntry{std::move(base), {}});
    return Count() - 1;
}

void TBaseManager::CloseBase(std::int32_t index, bool keepFileDate) {
    // The entry leaves the table before any message or window callback runs, so those no longer
    // find it there.
    TBaseEntry entry = std::move(entries_.at(static_cast<std::size_t>(index)));
    entries_.erase(entries_.begin() + index);
    if (!ClientClosing()) SendMainWindowMessage(kMsgBaseClosing, 0, 0);
    for (auto& window : entry.Windows) {
        window->Closing = true;
        if (window->OnClose) ShowLibraryErrors([&] { window->OnClose(*window, 2); });
        window.reset();
    }
    if (entry.Base) {
        struct stat st {};
        bool dated = false;
        std::string mainFile;
        // The date is read before the base is freed, as its destructor may write, and put back
        // afterwards. UTIME_OMIT leaves the access time alone.
        if (keepFileDate) {
            mainFile = entry.Base->FileStem() + BaseTypeExtension(entry.Base->BaseType());
            dated = ::stat(mainFile.c_str(), &st) == 0;
        }
        entry.Base.reset();
        if (dated) {
            const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
            ::utimensat(AT_FDCWD, mainFile.c_str(), times, 0);
        }
    }
    if (!ClientClosing()) SendMainWindowMessage(kMsgBaseClosed, 0, 0);
}

}  // namespace vqclient
