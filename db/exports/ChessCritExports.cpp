// The chess criterion's accessors and the chess field's search export.
#include <cstdint>

#include "db/exports/ExportFrame.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/chess/TMatDiff.h"
#include "vq41db.h"

using namespace vqdb;

namespace {

// The field as the class an accessor needs; Error 7 for another class.
template <class T>
T& FieldAs(TDbFieldHandle* field) {
    // Two tests are needed: Checked proves that the handle is a field, the cast that it is of
    // class T. The pointer form of dynamic_cast gives null on a mismatch, so the error raised is
    // the module's own and not std::bad_cast.
    T* typed = dynamic_cast<T*>(&Checked<TDbField>(field, THandleKind::Field));
    if (!typed) IllegalHandle();
    return *typed;
}

TDbChessFieldCrit& Crit(TDbFieldHandle* criterion) {
    return FieldAs<TDbChessFieldCrit>(criterion);
}

// Wraps the accessors that return one number. The handle is resolved inside RunExport, so a bad
// one is handled there under the export's own name, and the cast to int lets bool and integer
// getters share this path.
template <class F>
int GetInt(const char* name, TDbFieldHandle* criterion, F&& get) {
    return RunExport(name, 0, [&] { return static_cast<int>(get(Crit(criterion))); });
}

// Serves every accessor without a return value, including getters such as ChessFieldCrit_GetPair
// that answer through pointers.
template <class F>
void Set(const char* name, TDbFieldHandle* criterion, F&& set) {
    RunExport(name, [&] { set(Crit(criterion)); });
}

}  // namespace

int ChessField_Find(TDbFieldHandle* field, TDbFieldHandle* criterion, int* first) {
    return RunExport("ChessField_Find", 0, [&] {
        TDbChessField& f = FieldAs<TDbChessField>(field);
        TDbChessFieldCrit& c = Crit(criterion);
        // A main-line match first; the flag comes back whatever happens.
        struct TRestore {
            // Held by reference, so the destructor puts the flag back on the caller's criterion
            // itself, also when Find throws. The saved value is read while restore is built,
            // before the flag is cleared below.
            TDbChessFieldCrit& c;
            bool saved;
            ~TRestore() { c.SetSearchInVariations(saved); }
        } restore{c, c.SearchInVariations()};
        c.SetSearchInVariations(false);
        // With the flag set on entry, the first pass looks at the main line only, and a second
        // pass with variations follows if it finds nothing. With the flag clear there is just this
        // one pass.
        std::int32_t found = f.Find(c);
        if (!found && restore.saved) {
            c.SetSearchInVariations(true);
            found = f.Find(c);
        }
        // FirstHit belongs to the latest Find, so it is read after the last pass. Without a match,
        // the host's variable is not written.
        if (found && first) *first = f.FirstHit();
        return found ? 1 : 0;
    });
}

int* ChessFieldCrit_GetNormalPos(TDbFieldHandle* criterion) {
    // The criterion's pointer is handed out as it is. Nothing is copied here and no handle is
    // registered for it, so the host has nothing to release.
    return RunExport("ChessFieldCrit_GetNormalPos", static_cast<int*>(nullptr),
                     [&] { return reinterpret_cast<int*>(Crit(criterion).NormalPos()); });
}

unsigned* ChessFieldCrit_GetAdvancedPos(TDbFieldHandle* criterion) {
    return RunExport("ChessFieldCrit_GetAdvancedPos", static_cast<unsigned*>(nullptr),
                     [&] { return reinterpret_cast<unsigned*>(Crit(criterion).AdvancedPos()); });
}

int* ChessFieldCrit_GetMaterial(TDbFieldHandle* criterion, int zone) {
    return RunExport("ChessFieldCrit_GetMaterial", static_cast<int*>(nullptr),
                     [&] { return reinterpret_cast<int*>(Crit(criterion).Material(zone)); });
}

void ChessFieldCrit_GetRestInfo(TDbFieldHandle* criterion, int* normal, int* advanced, int* alternative,
                                int* sides, int* variations) {
    Set("ChessFieldCrit_GetRestInfo", criterion, [&](TDbChessFieldCrit& c) {
        // All five values are fetched into locals first, so the host may pass null for those it
        // does not want.
        std::int32_t v[5];
        c.GetRestInfo(v[0], v[1], v[2], v[3], v[4]);
        int* out[5] = {normal, advanced, alternative, sides, variations};
        for (int i = 0; i < 5; ++i)
            if (out[i]) *out[i] = v[i];
    });
}

void ChessFieldCrit_SetRestInfo(TDbFieldHandle* criterion, int normal, int advancedA, int alternative,
                                int advancedB, int sides, int variations) {
    Set("ChessFieldCrit_SetRestInfo", criterion, [&](TDbChessFieldCrit& c) {
        // Takes six values where ChessFieldCrit_GetRestInfo gives five: advancedB sits fourth,
        // before sides. The values read there cannot be passed back position by position.
        c.SetRestInfo(normal, advancedA, alternative, advancedB, sides, variations);
    });
}

int ChessFieldCrit_GetLength(TDbFieldHandle* criterion) {
    return GetInt("ChessFieldCrit_GetLength", criterion,
                  [](TDbChessFieldCrit& c) { return c.Lengths().GetLength(); });
}

void ChessFieldCrit_SetLength(TDbFieldHandle* criterion, int length) {
    Set("ChessFieldCrit_SetLength", criterion, [&](TDbChessFieldCrit& c) { c.Lengths().SetLength(length); });
}

void ChessFieldCrit_GetPair(TDbFieldHandle* criterion, int i, int* upper, int* lower) {
    Set("ChessFieldCrit_GetPair", criterion, [&](TDbChessFieldCrit& c) {
        std::int32_t hi = 0, lo = 0;
        // The upper bound comes first, in this call and in SetPair. Swapping the two would still
        // compile, since both are integers.
        c.Lengths().GetPair(i, hi, lo);
        if (upper) *upper = hi;
        if (lower) *lower = lo;
    });
}

void ChessFieldCrit_SetPair(TDbFieldHandle* criterion, int i, int upper, int lower) {
    Set("ChessFieldCrit_SetPair", criterion,
        [&](TDbChessFieldCrit& c) { c.Lengths().SetPair(i, upper, lower); });
}

int ChessFieldCrit_GetNVariations(TDbFieldHandle* criterion) {
    return GetInt("ChessFieldCrit_GetNVariations", criterion,
                  [](TDbChessFieldCrit& c) { return c.NVariations(); });
}

void ChessFieldCrit_SetNVariations(TDbFieldHandle* criterion, int n) {
    Set("ChessFieldCrit_SetNVariations", criterion, [&](TDbChessFieldCrit& c) { c.SetNVariations(n); });
}

int ChessFieldCrit_GetStartPos(TDbFieldHandle* criterion) {
    return GetInt("ChessFieldCrit_GetStartPos", criterion, [](TDbChessFieldCrit& c) { return c.StartPos(); });
}

void ChessFieldCrit_SetStartPos(TDbFieldHandle* criterion, int flag) {
    // Any nonzero flag counts as set, so 2 and -1 both become true. ChessFieldCrit_SetAnyCom does
    // the same.
    Set("ChessFieldCrit_SetStartPos", criterion, [&](TDbChessFieldCrit& c) { c.SetStartPos(flag != 0); });
}

int ChessFieldCrit_GetAnyCom(TDbFieldHandle* criterion) {
    return GetInt("ChessFieldCrit_GetAnyCom", criterion, [](TDbChessFieldCrit& c) { return c.AnyCom(); });
}

void ChessFieldCrit_SetAnyCom(TDbFieldHandle* criterion, int flag) {
    Set("ChessFieldCrit_SetAnyCom", criterion, [&](TDbChessFieldCrit& c) { c.SetAnyCom(flag != 0); });
}

void ChessFieldCrit_SetEventList(TDbFieldHandle* criterion, const void* list, int depends) {
    Set("ChessFieldCrit_SetEventList", criterion, [&](TDbChessFieldCrit& c) {
        // A null list clears the event list, and depends is then ignored.
        if (list)
            c.SetEventList(static_cast<const std::uint8_t*>(list), depends != 0);
        else
            c.ClearEventList();
        // Runs after both branches, so the criterion is prepared anew for a cleared list as well
        // as for a new one.
        c.Prepare();
    });
}

const void* ChessFieldCrit_GetEventList(TDbFieldHandle* criterion) {
    return RunExport("ChessFieldCrit_GetEventList", static_cast<const void*>(nullptr),
                     [&] { return static_cast<const void*>(Crit(criterion).EventList()); });
}

void ChessFieldCrit_SetMatDiff(TDbFieldHandle* criterion, const int* ranges) {
    Set("ChessFieldCrit_SetMatDiff", criterion, [&](TDbChessFieldCrit& c) {
        if (ranges)
            c.SetMatDiff(ranges, ranges + TMatDiff::kKinds);
        else
            c.ClearMatDiff();
    });
}

void ChessFieldCrit_SetMirrors(TDbFieldHandle* criterion, int mode) {
    // The cast keeps the bits of mode, so a negative value arrives as a large unsigned one: -1
    // becomes 4294967295.
    Set("ChessFieldCrit_SetMirrors", criterion,
        [&](TDbChessFieldCrit& c) { c.SetMirrorMode(static_cast<std::uint32_t>(mode)); });
}

void ChessFieldCrit_Copy(TDbFieldHandle* source, TDbFieldHandle* destination) {
    RunExport("ChessFieldCrit_Copy", [&] {
        // Both handles are resolved before the assignment, so a bad one leaves the destination as
        // it was.
        TDbChessFieldCrit& from = Crit(source);
        TDbChessFieldCrit& to = Crit(destination);
        to.Assign(from);
        // Prepare comes after Assign so that it works on the copied values, not on those the
        // destination held before.
        to.Prepare();
    });
}
