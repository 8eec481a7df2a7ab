// Library lists and the pattern of a new base.
#include "client/TLibs.h"

#include "client/DbBinding.h"

namespace vqclient {

// Turns the user's choices for a new base into a record pattern and a list of library sub-bases.
// The list and its entries copy deeply, so each list owns its patterns. BuildNewBasePattern feeds
// a builder that appends fields and libraries at growing positions in lists of fixed size, and
// Finish returns copies cut to the counts used. The order of the Add calls is therefore the order
// of the fields in the base.
TLibInfo::TLibInfo(const TLibInfo& other)
    : Name(other.Name), Pattern(other.Pattern ? std::make_unique<TRecordPattern>(*other.Pattern) : nullptr) {}

// Every position gets an empty entry, so Items can dereference it before SetItem has filled it.
TLibs::TLibs(std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) items_.push_back(std::make_unique<TLibInfo>());
}

// A negative or too large count means the whole list.
TLibs::TLibs(const TLibs& other, std::int32_t count) {
    if (count < 0 || count > other.Count()) count = other.Count();
    for (std::int32_t i = 0; i < count; ++i) items_.push_back(std::make_unique<TLibInfo>(other.Items(i)));
}

// The entry is replaced as a whole, so a reference taken earlier from Items(i) dangles afterwards.
// A position past the end throws.
void TLibs::SetItem(std::int32_t i, const TLibInfo& info) {
    items_.at(static_cast<std::size_t>(i)) = std::make_unique<TLibInfo>(info);
}

// An exact, case-sensitive comparison; the first match wins.
std::int32_t TLibs::IndexOf(const std::string& name) const {
    for (std::int32_t i = 0; i < Count(); ++i)
        if (Items(i).Name == name) return i;
    return -1;
}

namespace {

// Fills the pattern and the library list from position 0.
class TNewBaseBuilder {
public:
    // Room for the largest choice: at most 14 fields, from White to Moves, and 5 libraries
    // (Players, Events, Places, Sources, Remarks). A new kind of field or library must still fit.
    TNewBaseBuilder() : pattern_(15), libs_(6) {}

    static TFieldInfo Field(std::uint8_t meaning, std::uint8_t storageType, const std::string& subtype = {},
                            std::int32_t flags = 0) {
        TFieldInfo f;
        f.Name = ClientMeaningName(meaning);
        f.Meaning = meaning;
        f.StorageType = storageType;
        f.Subtype = subtype;
        f.Flags = flags;
        return f;
    }

    void Add(const TFieldInfo& f) { pattern_.SetField(fields_++, f); }

    void AddLibrary(const std::string& name, const TRecordPattern& pattern) {
        TLibInfo lib;
        lib.Name = name;
        lib.Pattern = std::make_unique<TRecordPattern>(pattern);
        libs_.SetItem(libCount_++, lib);
    }

    // A library-reference field to library L; L is added, keyed by its one
    // field of libraryMeaning, when it is not in the list yet.
    void AddReference(std::uint8_t meaning, const std::string& library, std::uint8_t libraryMeaning) {
        // Searches a copy cut to the libraries added so far, leaving out the empty entries behind
        // them.
        if (TLibs(libs_, libCount_).IndexOf(library) < 0) {
            TRecordPattern p(1);
            p.SetField(0, Field(libraryMeaning, stString, {}, 2));
            AddLibrary(library, p);
        }
        Add(Field(meaning, stLibRef, library));
    }

    // With no optional field chosen fields_ is 4: White, Black, Annotator and Moves.
    TNewBasePattern Finish() {
        return {std::make_unique<TRecordPattern>(pattern_, fields_),
                std::make_unique<TLibs>(libs_, libCount_)};
    }

private:
    TRecordPattern pattern_;
    TLibs libs_;
    std::int32_t fields_ = 0;
    std::int32_t libCount_ = 0;
};

}  // namespace

TNewBasePattern BuildNewBasePattern(const TNewBaseParams& params) {
    TNewBaseBuilder b;
    const bool libraries = params.LibraryKind == 0;
    // Players goes in before the first reference to it. AddReference would otherwise find no such
    // library and add one with the name field alone, without rating, title and the rest.
    if (libraries) {
        TRecordPattern players(6);
        players.SetField(0, b.Field(kMeaningName, stString, {}, 2));
        players.SetField(1, b.Field(kMeaningELO, stInt, "2u"));
        players.SetField(2, b.Field(kMeaningChessTitle, stString));
        players.SetField(3, b.Field(kMeaningFideId, stInt, "4u"));
        players.SetField(4, b.Field(kMeaningBirthday, stDate, "F"));
        players.SetField(5, b.Field(kMeaningSex, stSex));
        b.AddLibrary("Players", players);
    }
    for (std::uint8_t m : {kMeaningWhite, kMeaningBlack}) {
        if (libraries)
            b.AddReference(m, "Players", kMeaningName);
        else
            b.Add(b.Field(m, stString));
    }
    const std::string eloSubtype = LibraryText(Core_GetFieldSubtypeStr(stInt, 3));
    if (params.WhiteELO) b.Add(b.Field(kMeaningWhiteELO, stInt, eloSubtype));
    if (params.BlackELO) b.Add(b.Field(kMeaningBlackELO, stInt, eloSubtype));
    if (params.Result) b.Add(b.Field(kMeaningResult, stResult));
    if (params.Date)
        b.Add(
            b.Field(kMeaningDate, stDate, LibraryText(Core_GetFieldSubtypeStr(stDate, params.DateSubtype))));
    if (params.Event) {
        if (libraries)
            b.AddReference(kMeaningEvent, "Events", kMeaningEvent);
        else
            b.Add(b.Field(kMeaningEvent, stString));
    }
    if (params.Site) {
        if (libraries)
            b.AddReference(kMeaningSite, "Places", kMeaningCity);
        else
            b.Add(b.Field(kMeaningSite, stString));
    }
    if (params.Round) b.Add(b.Field(kMeaningRound, stRound));
    if (params.ECO) b.Add(b.Field(kMeaningECO, stECO));
    // Annotator is present in every base; as a reference it shares the Players library added
    // above.
    if (libraries && params.AnnotatorAsText == 0)
        b.AddReference(kMeaningAnnotator, "Players", kMeaningName);
    else
        b.Add(b.Field(kMeaningAnnotator, stString));
    // SourceKind alone decides here, and RemarkKind below; LibraryKind has no say, so a base with
    // plain-text players can still get these libraries.
    if (params.Source) {
        if (params.SourceKind == 1)
            b.Add(b.Field(kMeaningSource, stString));
        else
            b.AddReference(kMeaningSource, "Sources", kMeaningSource);
    }
    if (params.Remark) {
        if (params.RemarkKind == 1)
            b.Add(b.Field(kMeaningRemark, stString));
        else
            b.AddReference(kMeaningRemark, "Remarks", kMeaningRemark);
    }
    b.Add(b.Field(kMeaningMoves, stChess));
    return b.Finish();
}

}  // namespace vqclient
