// The libraries of a new base: TLibInfo names one library sub-base and the
// pattern of its records; TLibs is the list. BuildNewBasePattern makes the
// record pattern and the library list of a new base from the user's choices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/TRecordPattern.h"

namespace vqclient {

class TLibInfo {
public:
    TLibInfo() = default;
    TLibInfo(const TLibInfo& other);
    TLibInfo& operator=(const TLibInfo&) = delete;

    std::string Name;
    std::unique_ptr<TRecordPattern> Pattern;
};

class TLibs {
public:
    explicit TLibs(std::int32_t count = 0);
    // Copies of the other's first count libraries (-1: all).
    TLibs(const TLibs& other, std::int32_t count = -1);
    TLibs& operator=(const TLibs&) = delete;

    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    TLibInfo& Items(std::int32_t i) const { return *items_.at(static_cast<std::size_t>(i)); }
    void SetItem(std::int32_t i, const TLibInfo& info);
    // The position of the library of that name, -1 when none.
    std::int32_t IndexOf(const std::string& name) const;

private:
    std::vector<std::unique_ptr<TLibInfo>> items_;
};

// The choices for a new base, in the order of the dialog's record.
struct TNewBaseParams {
    std::int32_t LibraryKind = 0;  // 0: players, events and places are library references
    bool Flag1 = false;            // not read here
    bool WhiteELO = false;
    bool Flag2 = false;  // not read here
    bool BlackELO = false;
    bool Result = false;
    bool Date = false;
    std::int32_t DateSubtype = 0;  // index into the library's date subtypes
    bool Event = false;
    bool ECO = false;
    bool Site = false;
    bool Round = false;
    bool Flag3 = false;                // not read here
    std::int32_t AnnotatorAsText = 0;  // nonzero: Annotator is a plain string
    bool Source = false;
    std::int32_t SourceKind = 0;  // 1: Source is a plain string, else a reference to "Sources"
    bool Remark = false;
    std::int32_t RemarkKind = 0;  // 1: Remark is a plain string, else a reference to "Remarks"
};

struct TNewBasePattern {
    std::unique_ptr<TRecordPattern> Pattern;
    std::unique_ptr<TLibs> Libs;
};

TNewBasePattern BuildNewBasePattern(const TNewBaseParams& params);

}  // namespace vqclient
