// The Subset_ family over the subset factories. A subset inside a volume
// belongs to the volume's handles and is closed with it.
#include <cstring>

#include "db/core/TVolumeContainer.h"
#include "db/exports/ExportFrame.h"
#include "db/records/fields/TDbSubset.h"
#include "vq41db.h"

using namespace vqdb;

namespace {

// Every subset handle given out below is the object's own address under another type (see Add), so
// the compiler cannot tell a wrong handle from a right one. Passing the kind to Checked makes up
// for that, and the exports come through here before they touch the object.
TDbSubset& Subset(TDbSubsetHandle* subset) {
    return Checked<TDbSubset>(subset, THandleKind::Subset);
}

// The reference obtained here serves the volume exports both as the factory's argument and, by its
// address, as the owner recorded for the new subset.
TVolumeContainer& Volume(TDbVolume* volume) {
    return Checked<TVolumeContainer>(volume, THandleKind::Volume);
}

// Registered with each subset handle as the way to free it. A cast from void* adjusts nothing, so
// the pointer registered in Add must be exactly a TDbSubset*.
void DestroySubset(void* subset) {
    auto* s = static_cast<TDbSubset*>(subset);
    // Close has to run before delete, while the object is whole. It goes through RunInDestructor
    // here, whereas Subset_Destroy calls Close directly under RunExport.
    RunInDestructor([&] { s->Close(); });
    delete s;
}

// Turns a factory's unique_ptr into a bare handle. Temporary and file subsets are recorded with a
// null owner; the three volume exports pass the volume's address instead.
TDbSubsetHandle* Add(std::unique_ptr<TDbSubset> subset, const void* owner = nullptr) {
    // Registration precedes release: should AddHandle throw, the unique_ptr still frees the
    // subset.
    AddHandle(subset.get(), THandleKind::Subset, owner, DestroySubset);
    return reinterpret_cast<TDbSubsetHandle*>(subset.release());
}

}  // namespace

TDbSubsetHandle* Subset_CreateTmp(int count) {
    return RunExport("Subset_CreateTmp", nullptr, [&] { return Add(TDbSubset::CreateTmp(count)); });
}

TDbSubsetHandle* Subset_CreateTmpCopy(TDbSubsetHandle* subset) {
    return RunExport("Subset_CreateTmpCopy", nullptr,
                     [&] { return Add(TDbSubset::CreateTmpCopy(Subset(subset))); });
}

TDbSubsetHandle* Subset_CreateInAFile(int count, const char* fileName) {
    return RunExport("Subset_CreateInAFile", nullptr,
                     [&] { return Add(TDbSubset::CreateInAFile(count, InView(fileName))); });
}

TDbSubsetHandle* Subset_CreateCopyInAFile(TDbSubsetHandle* subset, const char* fileName) {
    return RunExport("Subset_CreateCopyInAFile", nullptr,
                     [&] { return Add(TDbSubset::CreateCopyInAFile(Subset(subset), InView(fileName))); });
}

TDbSubsetHandle* Subset_OpenInAFile(int count, const char* fileName) {
    return RunExport("Subset_OpenInAFile", nullptr,
                     [&] { return Add(TDbSubset::OpenInAFile(count, InView(fileName))); });
}

TDbSubsetHandle* Subset_OpenForOldBase(const char* fileName) {
    return RunExport("Subset_OpenForOldBase", nullptr,
                     [&] { return Add(TDbSubset::OpenForOldBase(InView(fileName))); });
}

TDbSubsetHandle* Subset_CreateInAVolume(int count, const char* name, int directory, TDbVolume* volume) {
    return RunExport("Subset_CreateInAVolume", nullptr, [&] {
        // The volume is needed twice, for the factory and as the owner, so it is resolved once up
        // front; a bad handle stops the call before anything is created.
        TVolumeContainer& v = Volume(volume);
        return Add(TDbSubset::CreateInAVolume(count, InView(name), directory, v), &v);
    });
}

TDbSubsetHandle* Subset_CreateCopyInAVolume(TDbSubsetHandle* subset, const char* name, int directory,
                                            TDbVolume* volume) {
    return RunExport("Subset_CreateCopyInAVolume", nullptr, [&] {
        // Source and volume are both resolved before the factory runs, so a bad handle of either
        // kind leaves no half-made copy behind.
        TDbSubset& source = Subset(subset);
        TVolumeContainer& v = Volume(volume);
        return Add(TDbSubset::CreateCopyInAVolume(source, InView(name), directory, v), &v);
    });
}

TDbSubsetHandle* Subset_OpenInAVolume(int count, const char* name, int directory, TDbVolume* volume) {
    return RunExport("Subset_OpenInAVolume", nullptr, [&] {
        TVolumeContainer& v = Volume(volume);
        return Add(TDbSubset::OpenInAVolume(count, InView(name), directory, v), &v);
    });
}

void Subset_Destroy(TDbSubsetHandle* subset) {
    RunExport("Subset_Destroy", [&] {
        // Null is accepted and does nothing, so a caller may destroy a handle it never filled.
        if (!subset) return;
        // The kind check and the IsDestroyable test both come before ForgetHandle, so a refused
        // handle stays registered.
        TDbSubset& s = Subset(subset);
        // A subset that a criterion or a base owns goes with its owner.
        if (!IsDestroyable(subset)) IllegalHandle();
        // This path deletes the subset itself, so the handle is taken off the register first;
        // DestroySubset must not run for the same object as well.
        ForgetHandle(subset);
        // The unique_ptr frees the subset even when Close throws, and the exception still travels
        // on to RunExport.
        const std::unique_ptr<TDbSubset> owned(&s);
        owned->Close();
    });
}

void Subset_Update(TDbSubsetHandle* subset) {
    RunExport("Subset_Update", [&] { Subset(subset).Update(); });
}

void Subset_CopySubset(TDbSubsetHandle* destination, TDbSubsetHandle* source) {
    RunExport("Subset_CopySubset", [&] {
        // Resolved on its own line so that the destination is checked before the source; a bad
        // handle of either leaves the destination unchanged.
        TDbSubset& to = Subset(destination);
        to.CopyFrom(Subset(source));
    });
}

// A single record is handled as a range of length one: record 5 becomes IncludeRange(5, 1).
// Exclude and Toggle do likewise, so whatever the range methods do at the limits holds for single
// records too.
void Subset_Include(TDbSubsetHandle* subset, int record) {
    RunExport("Subset_Include", [&] { Subset(subset).IncludeRange(record, 1); });
}

void Subset_Exclude(TDbSubsetHandle* subset, int record) {
    RunExport("Subset_Exclude", [&] { Subset(subset).ExcludeRange(record, 1); });
}

void Subset_Toggle(TDbSubsetHandle* subset, int record) {
    RunExport("Subset_Toggle", [&] { Subset(subset).ToggleRange(record, 1); });
}

void Subset_IncludeRange(TDbSubsetHandle* subset, int first, int count) {
    RunExport("Subset_IncludeRange", [&] { Subset(subset).IncludeRange(first, count); });
}

void Subset_ExcludeRange(TDbSubsetHandle* subset, int first, int count) {
    RunExport("Subset_ExcludeRange", [&] { Subset(subset).ExcludeRange(first, count); });
}

void Subset_ToggleRange(TDbSubsetHandle* subset, int first, int count) {
    RunExport("Subset_ToggleRange", [&] { Subset(subset).ToggleRange(first, count); });
}

int Subset_Item(TDbSubsetHandle* subset, int record) {
    return RunExport("Subset_Item", 0, [&] { return Subset(subset).Item(record); });
}

void Subset_Expand(TDbSubsetHandle* subset, int records) {
    RunExport("Subset_Expand", [&] { Subset(subset).Expand(records); });
}

int Subset_CurLength(TDbSubsetHandle* subset) {
    return RunExport("Subset_CurLength", 0, [&] { return Subset(subset).CurLength(); });
}

int Subset_MaxLength(TDbSubsetHandle* subset) {
    return RunExport("Subset_MaxLength", 0, [&] { return Subset(subset).MaxLength(); });
}

int Subset_BaseNum(TDbSubsetHandle* subset, int n) {
    return RunExport("Subset_BaseNum", -1, [&] { return Subset(subset).BaseNum(n); });
}

int Subset_SeqAccessInitBase(TDbSubsetHandle* subset, int record) {
    return RunExport("Subset_SeqAccessInitBase", -1, [&] { return Subset(subset).SeqInitBase(record); });
}

int Subset_SeqAccessInitSet(TDbSubsetHandle* subset, int n) {
    return RunExport("Subset_SeqAccessInitSet", -1, [&] { return Subset(subset).SeqInitSet(n); });
}

// The call takes nothing but the handle, so the position of the walk has to be kept behind it. Two
// walks at the same time therefore need two handles.
int Subset_SeqNext(TDbSubsetHandle* subset) {
    return RunExport("Subset_SeqNext", -1, [&] { return Subset(subset).SeqNext(false); });
}

int Subset_SeqNextExclude(TDbSubsetHandle* subset) {
    return RunExport("Subset_SeqNextExclude", -1, [&] { return Subset(subset).SeqNext(true); });
}

void Subset_SeqStop(TDbSubsetHandle* subset) {
    RunExport("Subset_SeqStop", [&] { Subset(subset).SeqStop(); });
}

void Subset_Intersect(TDbSubsetHandle* subset, TDbSubsetHandle* other) {
    RunExport("Subset_Intersect", [&] {
        // The first handle is the object the operation is called on, the second its argument. Join
        // and Subtract keep this order, and for Subtract swapping the two would change the result.
        TDbSubset& s = Subset(subset);
        s.Intersect(Subset(other));
    });
}

void Subset_Join(TDbSubsetHandle* subset, TDbSubsetHandle* other) {
    RunExport("Subset_Join", [&] {
        TDbSubset& s = Subset(subset);
        s.Join(Subset(other));
    });
}

void Subset_Subtract(TDbSubsetHandle* subset, TDbSubsetHandle* other) {
    RunExport("Subset_Subtract", [&] {
        TDbSubset& s = Subset(subset);
        s.Subtract(Subset(other));
    });
}

int Subset_GetCommentLength(TDbSubsetHandle* subset) {
    // The terminating zero is not counted. The braces of int{...} reject a narrowing conversion at
    // compile time.
    return RunExport("Subset_GetCommentLength", 0, [&] { return int{Subset(subset).GetComment().Length()}; });
}

// No buffer size is passed, so the caller must supply one byte more than Subset_GetCommentLength
// returns, with the comment unchanged in between: for a length of 5, six bytes are written.
void Subset_GetComment(TDbSubsetHandle* subset, char* out) {
    RunExport("Subset_GetComment", [&] {
        const TString comment = Subset(subset).GetComment();
        if (!out) IllegalHandle();
        std::memcpy(out, comment.Text(), comment.Length());
        // The text is copied by length, so the terminator is added by hand; for an empty comment
        // it is the only byte written.
        out[comment.Length()] = 0;
    });
}

void Subset_SetComment(TDbSubsetHandle* subset, const char* text) {
    RunExport("Subset_SetComment", [&] { Subset(subset).SetComment(InText(text)); });
}
