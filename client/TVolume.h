// Volumes of the database library as the trainer uses them: TVolume is one
// open volume with a current folder and a cached listing of it, TVolumeFile
// reads one of its files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vq41db.h"

namespace vqclient {

// One entry of a volume listing.
struct TFileInfo {
    std::string Name;
    std::int32_t FileFlags = 0;  // 1 folder, 2 file
    std::int32_t Size = 0;       // bytes; 0 for a folder
    std::int32_t Flags = 0;      // the user flags
};

// The first free name of name + ".bad", ".bad1", ".bad2", …
std::string FreeBadName(const std::string& name);

class TVolume {
public:
    // Opens the volume, or makes a new one when makeNew is set, when the file
    // does not exist or when the library cannot open it. A file that is in
    // the way is never overwritten: it is renamed to FreeBadName first.
    TVolume(const std::string& fileName, bool foldersFirst, bool makeNew);
    // Library errors while closing are shown, never thrown.
    ~TVolume();
    TVolume(const TVolume&) = delete;
    TVolume& operator=(const TVolume&) = delete;

    TDbVolume* Handle() const { return handle_; }
    const std::string& FileName() const { return fileName_; }
    std::int32_t CurrentDir() const { return currentDir_; }
    std::int32_t Count() const { return static_cast<std::int32_t>(listing_.size()); }
    std::int32_t FolderCount() const { return folderCount_; }
    bool FoldersFirst() const { return foldersFirst_; }
    // A copy of listing entry i.
    TFileInfo Entry(std::int32_t i) const { return listing_.at(static_cast<std::size_t>(i)); }

    void Update();
    // Into the sub-folder of that name ("" the parent); a missing one gives
    // the root. The current folder.
    std::int32_t ChangeDir(const std::string& name);
    std::int32_t GoRoot();
    // Makes a folder in the current one; the listing is not refreshed.
    void MakeFolder(const std::string& name);
    void DeleteFile(const std::string& name, std::int32_t kind);
    // The first entry whose name equals name ignoring case and whose file
    // flags equal fileFlags; -1 when none.
    std::int32_t IndexOf(const std::string& name, std::int32_t fileFlags) const;
    void SetCurrentDir(std::int32_t folder);

    TDbVolumeSearch* FindFirst(std::int32_t kindMask);
    TDbVolumeSearch* FindNext(TDbVolumeSearch* search);
    void FindClose(TDbVolumeSearch* search);

    void Relist();

private:
    TDbVolume* handle_ = nullptr;
    std::string fileName_;
    std::int32_t currentDir_ = 0;
    std::vector<TFileInfo> listing_;
    std::int32_t folderCount_ = 0;
    bool foldersFirst_;
};

class TVolumeFile {
public:
    // Opens the file of that name in the volume's current folder when the
    // listing holds it; otherwise the handle stays 0 and nothing may be read.
    TVolumeFile(TVolume& volume, const std::string& name);
    ~TVolumeFile();
    TVolumeFile(const TVolumeFile&) = delete;
    TVolumeFile& operator=(const TVolumeFile&) = delete;

    TDbVolumeFile* Handle() const { return handle_; }
    const TFileInfo& Info() const { return info_; }
    std::int32_t Folder() const { return folder_; }
    // The first size bytes of the file.
    std::int32_t ReadBlock(void* buffer, std::int32_t size);

private:
    TDbVolumeFile* handle_ = nullptr;
    TVolume& volume_;
    std::int32_t folder_;
    TFileInfo info_;
};

}  // namespace vqclient
