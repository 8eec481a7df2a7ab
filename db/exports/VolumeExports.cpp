// The Volume_ family: volume containers, searches of their folders and the
// files inside them. A volume owns its searches, files and subsets: closing
// it closes them first, so that none outlives its host file.
#include <algorithm>

#include "db/core/TArray.h"
#include "db/core/TVolumeContainer.h"
#include "db/core/TVolumeEntryFile.h"
#include "db/exports/ExportFrame.h"
#include "vq41db.h"

using namespace vqdb;

namespace {

// Turns the opaque handle back into the C++ object. This helper and the two below differ only in
// the type and the handle kind they ask for, so the kind given here must match the one used in
// AddHandle.
TVolumeContainer& Volume(TDbVolume* volume) {
    return Checked<TVolumeContainer>(volume, THandleKind::Volume);
}

TVolumeFind& Search(TDbVolumeSearch* search) {
    return Checked<TVolumeFind>(search, THandleKind::VolumeSearch);
}

TArray& File(TDbVolumeFile* file) {
    return Checked<TArray>(file, THandleKind::VolumeFile);
}

// Registered with AddHandle as a plain function over void*. The cast is right only because
// AddVolume registers the very TVolumeContainer pointer that it hands out.
void DestroyVolume(void* volume) {
    delete static_cast<TVolumeContainer*>(volume);
}

void DestroySearch(void* search) {
    delete static_cast<TVolumeFind*>(search);
}

// Used when the file goes through the handle table, for example because its volume closes. Close
// runs inside RunInDestructor here, while Volume_CloseFile calls it directly.
void DestroyFile(void* file) {
    auto* array = static_cast<TArray*>(file);
    RunInDestructor([&] { array->Close(); });
    delete array;
}

// The handle is registered while the unique_ptr still owns the volume, so an exception from
// AddHandle frees it. A volume has no parent, hence the nullptr.
TDbVolume* AddVolume(std::unique_ptr<TVolumeContainer> volume) {
    AddHandle(volume.get(), THandleKind::Volume, nullptr, DestroyVolume);
    return reinterpret_cast<TDbVolume*>(volume.release());
}

// Naming the volume as parent ties the file to it, so that closing the volume can reach the file
// first.
TDbVolumeFile* AddFile(TVolumeContainer& volume, std::unique_ptr<TArray> file) {
    AddHandle(file.get(), THandleKind::VolumeFile, &volume, DestroyFile);
    return reinterpret_cast<TDbVolumeFile*>(file.release());
}

// A byte count of a block transfer: at most 65535; Error 14 below 0.
std::uint32_t BlockCount(const void* buffer, int count) {
    // A negative count is refused before the buffer is looked at. A null buffer passes only with
    // count 0, and a count of 70000 becomes 65535.
    if (count < 0) FatalError(Err::RamSizeLessThanZero);
    if (!buffer && count > 0) IllegalHandle();
    return static_cast<std::uint32_t>(std::min(count, 65535));
}

}  // namespace

TDbVolume* Volume_Create(const char* fileName) {
    return RunExport("Volume_Create", nullptr, [&] {
        return AddVolume(std::make_unique<TVolumeContainer>(InView(fileName), 0, true));
    });
}

TDbVolume* Volume_Open(const char* fileName) {
    return RunExport("Volume_Open", nullptr, [&] {
        return AddVolume(std::make_unique<TVolumeContainer>(InView(fileName), 0, false));
    });
}

void Volume_Close(TDbVolume* volume) {
    RunExport("Volume_Close", [&] {
        // Called for the check alone: the result is dropped, and ReleaseHandle is reached only
        // with a handle accepted as a volume.
        Volume(volume);
        ReleaseHandle(volume);
    });
}

void Volume_Update(TDbVolume* volume) {
    RunExport("Volume_Update", [&] { Volume(volume).Update(); });
}

void Volume_CreateEntry(TDbVolume* volume, const char* name, int flags, int directory) {
    RunExport("Volume_CreateEntry", [&] {
        // The C interface carries flags as int. The cast keeps the bit pattern, so -1 arrives as
        // 0xFFFFFFFF.
        Volume(volume).CreateEntry(InView(name), static_cast<std::uint32_t>(flags), directory);
    });
}

void Volume_DeleteFile(TDbVolume* volume, const char* name, int kindFlags, int directory) {
    RunExport("Volume_DeleteFile", [&] {
        Volume(volume).DeleteEntries(InView(name), static_cast<std::uint32_t>(kindFlags), directory);
    });
}

int Volume_ChangeDir(TDbVolume* volume, const char* name, int directory) {
    return RunExport("Volume_ChangeDir", 0,
                     [&] { return Volume(volume).ChangeDir(InView(name), directory); });
}

void Volume_MoveRename(TDbVolume* volume, const char* oldName, int kindFlags, int oldDirectory,
                       const char* newName, int newDirectory) {
    RunExport("Volume_MoveRename", [&] {
        // The container takes the new name and directory first, the export the old ones. Both
        // pairs have the same types, so a swap would still compile.
        Volume(volume).MoveRename(InView(newName), newDirectory, InView(oldName),
                                  static_cast<std::uint32_t>(kindFlags), oldDirectory);
    });
}

void Volume_ChangeDirEntryPos(TDbVolume* volume, const char* beforeName, int beforeFlags, const char* name,
                              int flags, int directory) {
    RunExport("Volume_ChangeDirEntryPos", [&] {
        Volume(volume).ChangeDirEntryPos(InView(beforeName), static_cast<std::uint32_t>(beforeFlags),
                                         InView(name), static_cast<std::uint32_t>(flags), directory);
    });
}

void Volume_SetFlags(TDbVolume* volume, int userFlags, const char* name, int kindFlags, int directory) {
    RunExport("Volume_SetFlags", [&] {
        Volume(volume).SetFlags(static_cast<std::uint32_t>(userFlags), InView(name),
                                static_cast<std::uint32_t>(kindFlags), directory);
    });
}

TDbVolumeSearch* Volume_FindFirst(TDbVolume* volume, int wantedFlags, int directory) {
    return RunExport("Volume_FindFirst", nullptr, [&] {
        TVolumeContainer& v = Volume(volume);
        std::unique_ptr<TVolumeFind> find = v.FindFirst(static_cast<std::uint32_t>(wantedFlags), directory);
        // Registered under the volume before release, as in AddFile, so an exception here still
        // frees the search.
        AddHandle(find.get(), THandleKind::VolumeSearch, &v, DestroySearch);
        return reinterpret_cast<TDbVolumeSearch*>(find.release());
    });
}

TDbVolumeSearch* Volume_FindNext(TDbVolume* volume, TDbVolumeSearch* search) {
    return RunExport("Volume_FindNext", nullptr, [&] {
        TVolumeContainer& v = Volume(volume);
        // Ownership moves from the handle table to this pointer, so ForgetHandle must drop the
        // entry without destroying the object. FindNext consumes the search and gives one back,
        // which is registered as a new handle. Callers must go on with the returned handle and not
        // with the one they passed in.
        std::unique_ptr<TVolumeFind> find(&Search(search));
        ForgetHandle(search);
        find = v.FindNext(std::move(find));
        AddHandle(find.get(), THandleKind::VolumeSearch, &v, DestroySearch);
        return reinterpret_cast<TDbVolumeSearch*>(find.release());
    });
}

void Volume_FindClose(TDbVolume* volume, TDbVolumeSearch* search) {
    RunExport("Volume_FindClose", [&] {
        // The volume is checked even when the search is null, which otherwise ends the call
        // quietly.
        Volume(volume);
        if (!search) return;
        Search(search);
        ReleaseHandle(search);
    });
}

const char* Volume_GetFileName(TDbVolumeSearch* search) {
    return RunExport("Volume_GetFileName", nullptr, [&] { return ResultText(Search(search).name); });
}

int Volume_GetFileFlags(TDbVolumeSearch* search) {
    // The low 16 bits of the flags; Volume_GetFlags gives the bits above them. Flags of 0x12345678
    // answer 0x5678 here and 0x1234 there.
    return RunExport("Volume_GetFileFlags", 0,
                     [&] { return static_cast<int>(Search(search).flags & 0xFFFF); });
}

int Volume_GetFlags(TDbVolumeSearch* search) {
    return RunExport("Volume_GetFlags", 0, [&] { return static_cast<int>(Search(search).flags >> 16); });
}

int Volume_GetFileSize(TDbVolumeSearch* search) {
    return RunExport("Volume_GetFileSize", 0, [&] {
        const TVolumeFind& find = Search(search);
        // sizeOrId is a size only for files. Entries of another kind answer 0, so that an id is
        // not taken for a length.
        return (find.flags & kVolumeKinds) == kVolumeKindFile ? find.sizeOrId : 0;
    });
}

TDbVolumeFile* Volume_OpenFile(TDbVolume* volume, const char* name, int directory) {
    return RunExport("Volume_OpenFile", nullptr, [&] {
        TVolumeContainer& v = Volume(volume);
        // The size -1 asks Open for an existing entry, whereas Volume_CreateFile passes the wanted
        // size through the same function.
        auto file = std::make_unique<TArray>(TVolumeEntryFile::Open(-1, InView(name), v, directory), 1);
        return AddFile(v, std::move(file));
    });
}

TDbVolumeFile* Volume_CreateFile(TDbVolume* volume, const char* name, int size, int directory) {
    return RunExport("Volume_CreateFile", nullptr, [&] {
        TVolumeContainer& v = Volume(volume);
        // Without this test a size of -1 would reach Open with the meaning it has in
        // Volume_OpenFile.
        if (size < 0) FatalError(Err::RamSizeLessThanZero);
        auto file = std::make_unique<TArray>(TVolumeEntryFile::Open(size, InView(name), v, directory), 1);
        // Flushed before the handle exists: if this throws, the unique_ptr frees the array and no
        // handle is left behind.
        file->File().Flush();
        return AddFile(v, std::move(file));
    });
}

void Volume_CloseFile(TDbVolumeFile* file) {
    RunExport("Volume_CloseFile", [&] {
        if (!file) return;
        TArray& array = File(file);
        // The handle goes first and the unique_ptr takes over, so the array is deleted even if
        // Close throws, and no entry in the table points to it.
        ForgetHandle(file);
        const std::unique_ptr<TArray> owned(&array);
        owned->Close();
    });
}

void Volume_BlockReadFile(TDbVolumeFile* file, void* buffer, int count) {
    RunExport("Volume_BlockReadFile", [&] {
        TArray& array = File(file);
        // The position passed is 0 on each call, here and in Volume_BlockWriteFile, so nothing
        // carries over from one call to the next.
        array.File().ReadAt(0, buffer, BlockCount(buffer, count));
    });
}

void Volume_BlockWriteFile(TDbVolumeFile* file, const void* buffer, int count) {
    RunExport("Volume_BlockWriteFile", [&] {
        TArray& array = File(file);
        array.File().WriteAt(0, buffer, BlockCount(buffer, count));
    });
}
