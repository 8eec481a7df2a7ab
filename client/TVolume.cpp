// Volumes and their files.
#include "client/TVolume.h"

#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

#include "chess/CommonX.h"
#include "client/DbBinding.h"
#include "client/EDBEngine.h"
#include "client/TRecord.h"

namespace vqclient {
namespace {

// Gives access to a volume, a library file holding folders and files, and keeps an in-memory
// listing of its current folder. Changing folder, deleting and updating all end in Relist, which
// rebuilds that listing from a library search, so positions and entries taken from it last only
// until the next rebuild. Opening falls back to creating a new volume, after the old file has been
// renamed. TVolumeFile looks its name up in the listing, then reads through a handle of its own,
// closed in its destructor.
bool Exists(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

// Moves a file that a new volume would replace out of the way.
void MoveAside(const std::string& name) {
    if (!Exists(name)) return;
    const std::string bad = FreeBadName(name);
    if (std::rename(name.c_str(), bad.c_str()) != 0)
        throw std::runtime_error("cannot rename \"" + name + "\" to \"" + bad + "\"");
}

}  // namespace

std::string FreeBadName(const std::string& name) {
    std::string candidate = name + ".bad";
    // For "a.vol" this tries "a.vol.bad", then "a.vol.bad1", "a.vol.bad2" and so on until a name
    // is free.
    for (int i = 1; Exists(candidate); ++i) candidate = name + ".bad" + std::to_string(i);
    return candidate;
}

TVolume::TVolume(const std::string& fileName, bool foldersFirst, bool makeNew) : foldersFirst_(foldersFirst) {
    bool create = makeNew || !Exists(fileName);
    if (!create) {
        try {
            handle_ = Volume_Open(fileName.c_str());
        } catch (const EDBEngine&) {
            // A file the library refuses is treated like a missing one, except that MoveAside
            // keeps it under another name.
            create = true;
        }
    }
    if (create) {
        MoveAside(fileName);
        handle_ = Volume_Create(fileName.c_str());
        Update();
    }
    SetCurrentDir(0);
    // SetCurrentDir lists only when the folder changes, so a volume already at the root still
    // needs this call.
    Relist();
    fileName_ = fileName;
}

TVolume::~TVolume() {
    listing_.clear();
    if (handle_) {
        TDbVolume* h = handle_;
        ShowLibraryErrors([h] { Volume_Close(h); });
    }
}

void TVolume::Update() {
    Volume_Update(handle_);
    Relist();
}

std::int32_t TVolume::ChangeDir(const std::string& name) {
    SetCurrentDir(Volume_ChangeDir(handle_, name.c_str(), currentDir_));
    return currentDir_;
}

std::int32_t TVolume::GoRoot() {
    SetCurrentDir(0);
    return 0;
}

void TVolume::MakeFolder(const std::string& name) {
    Volume_CreateEntry(handle_, name.c_str(), 1, currentDir_);
}

void TVolume::DeleteFile(const std::string& name, std::int32_t kind) {
    Volume_DeleteFile(handle_, name.c_str(), kind, currentDir_);
    Update();
}

// Ignores letter case by Windows-1251 rules and returns the first match, or -1. The flags must
// match too, so a folder and a file of the same name are told apart.
std::int32_t TVolume::IndexOf(const std::string& name, std::int32_t fileFlags) const {
    const std::string upper = vqchess::UpperCase1251(name);
    for (std::int32_t i = 0; i < Count(); ++i) {
        const TFileInfo& e = listing_[static_cast<std::size_t>(i)];
        if (e.FileFlags == fileFlags && vqchess::UpperCase1251(e.Name) == upper) return i;
    }
    return -1;
}

void TVolume::SetCurrentDir(std::int32_t folder) {
    // Staying in the same folder costs no new search; use Update to force a fresh listing.
    if (folder == currentDir_) return;
    currentDir_ = folder;
    Relist();
}

TDbVolumeSearch* TVolume::FindFirst(std::int32_t kindMask) {
    return Volume_FindFirst(handle_, kindMask, currentDir_);
}

TDbVolumeSearch* TVolume::FindNext(TDbVolumeSearch* search) {
    return Volume_FindNext(handle_, search);
}

void TVolume::FindClose(TDbVolumeSearch* search) {
    if (search) Volume_FindClose(handle_, search);
}

void TVolume::Relist() {
    listing_.clear();
    folderCount_ = 0;
    // Appends to the listing, so the order of the calls below is the order of the entries.
    auto collect = [&](std::int32_t mask) {
        for (TDbVolumeSearch* s = FindFirst(mask); s; s = FindNext(s)) {
            TFileInfo e;
            e.Name = LibraryText(Volume_GetFileName(s));
            e.FileFlags = Volume_GetFileFlags(s);
            e.Flags = Volume_GetFlags(s);
            e.Size = Volume_GetFileSize(s);
            listing_.push_back(std::move(e));
        }
    };
    if (foldersFirst_) {
        collect(1);
        // Taken between the two searches, when only folders are listed: with 2 folders and 3 files
        // it is 2, and the files start at position 2.
        folderCount_ = Count();
        collect(2);
    } else {
        collect(0);
        // Folders and files come mixed here, so folders have to be counted one by one.
        for (const TFileInfo& e : listing_)
            if (e.FileFlags == 1) ++folderCount_;
    }
}

TVolumeFile::TVolumeFile(TVolume& volume, const std::string& name)
    : volume_(volume), folder_(volume.CurrentDir()) {
    const std::int32_t i = volume.IndexOf(name, 2);
    // An unknown name is no error: the handle stays null, and ReadBlock then returns 0 and leaves
    // the buffer alone.
    if (i < 0) return;
    info_ = volume.Entry(i);
    // The entry as listed: the library matches names exactly.
    handle_ = Volume_OpenFile(volume.Handle(), info_.Name.c_str(), folder_);
}

TVolumeFile::~TVolumeFile() {
    if (handle_) {
        TDbVolumeFile* h = handle_;
        // The library error is shown here rather than leaving the destructor as an exception.
        ShowLibraryErrors([h] { Volume_CloseFile(h); });
    }
}

std::int32_t TVolumeFile::ReadBlock(void* buffer, std::int32_t size) {
    if (!handle_) return 0;
    Volume_BlockReadFile(handle_, buffer, size);
    return size;
}

}  // namespace vqclient
