// The trainer's search criteria: one object per field of a base's record
// pattern holding the user's choice for that field (number, date and ECO
// ranges, a text with its match kind, sets of results or sexes, chosen
// library records, and the chess-game criterion), each able to show a
// summary and a count text and to copy itself.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chess/TChessPosition.h"
#include "client/LocaleDates.h"
#include "client/TRecordPattern.h"

namespace vqclient {

class TBase;
class TSubSet;
class TEntry;

class TCrit {
public:
    explicit TCrit(const TFieldInfo& info);
    virtual ~TCrit();

    // A copy of the same class.
    virtual std::unique_ptr<TCrit> CreateCopy() const = 0;
    // Writes the common keys "Name", "StorageType", "SubType", "FieldType"
    // (and what the class keeps).
    virtual void SaveToEntry(TEntry& entry) const;
    virtual void SummaryText(std::string& out) const { out.clear(); }
    virtual void CountText(std::string& out) const { out.clear(); }
    virtual std::int32_t ItemCount() const { return 0; }

    std::string Name;
    std::uint8_t StorageType = 0;
    std::string SubType;
    std::uint8_t Meaning = 0;

protected:
    TCrit(const TCrit& other) = default;
};

struct TNumberCritRec {
    std::int32_t From = 0, To = 0;
};

class TNumberCrit : public TCrit {
public:
    // Round flag for meaning Round; for meaning Moves the name becomes
    // "Moves" and the storage type 2.
    explicit TNumberCrit(const TFieldInfo& info);
    std::unique_ptr<TCrit> CreateCopy() const override;
    void SummaryText(std::string& out) const override;
    void CountText(std::string& out) const override;
    std::int32_t ItemCount() const override { return static_cast<std::int32_t>(Ranges.size()); }

    std::vector<TNumberCritRec> Ranges;
    bool Round = false;
    bool Moves = false;
};

struct TDateCritRec {
    TDateTime From = 0, To = 0;
    bool YearsOnly = false;
};

class TDateCrit : public TCrit {
public:
    explicit TDateCrit(const TFieldInfo& info);
    std::unique_ptr<TCrit> CreateCopy() const override;
    void SummaryText(std::string& out) const override;
    void CountText(std::string& out) const override;
    std::int32_t ItemCount() const override { return static_cast<std::int32_t>(Ranges.size()); }

    std::vector<TDateCritRec> Ranges;
    bool YearField = false;  // the subtype is "Y"
};

struct TStringCritRec {
    std::string Text;
    std::uint8_t SearchType = 1;  // 0 exact, 1 substring, 2 prefix
};

class TStringCrit : public TCrit {
public:
    explicit TStringCrit(const TFieldInfo& info) : TCrit(info) {}
    std::unique_ptr<TCrit> CreateCopy() const override;
    void SummaryText(std::string& out) const override { out = Rec.Text; }
    void CountText(std::string& out) const override;
    std::int32_t ItemCount() const override { return 1; }

    TStringCritRec Rec;
};

class TResultCrit : public TCrit {
public:
    explicit TResultCrit(const TFieldInfo& info) : TCrit(info) {}
    std::unique_ptr<TCrit> CreateCopy() const override;
    void SummaryText(std::string& out) const override;
    void CountText(std::string& out) const override;
    std::int32_t ItemCount() const override { return 1; }

    std::bitset<256> Values;
};

class TSexCrit : public TCrit {
public:
    explicit TSexCrit(const TFieldInfo& info) : TCrit(info) {}
    std::unique_ptr<TCrit> CreateCopy() const override;
    void SummaryText(std::string& out) const override;
    void CountText(std::string& out) const override;
    std::int32_t ItemCount() const override { return 1; }

    std::bitset<256> Values;
};

struct TECOCritRec {
    std::uint8_t Kind = 0;  // 0 one code, 1 a range of codes, 2 a classification
    std::int32_t From = 0, To = 0;
};

class TECOCrit : public TCrit {
public:
    explicit TECOCrit(const TFieldInfo& info) : TCrit(info) {}
    std::unique_ptr<TCrit> CreateCopy() const override;
    void SummaryText(std::string& out) const override;
    void CountText(std::string& out) const override;
    std::int32_t ItemCount() const override { return static_cast<std::int32_t>(Ranges.size()); }

    std::vector<TECOCritRec> Ranges;
};

// Records chosen in a library of the owner base (an embedded base opened by
// the subtype's name): a subset of every record and one of the chosen ones.
class TLibRefCrit : public TCrit {
public:
    TLibRefCrit(const TFieldInfo& info, TBase& owner);
    ~TLibRefCrit() override;
    std::unique_ptr<TCrit> CreateCopy() const override;
    void SummaryText(std::string& out) const override;
    void CountText(std::string& out) const override;

    TBase& Owner() const { return *owner_; }
    TBase* LibraryBase() const { return library_.get(); }
    TSubSet* AllRecords() const { return all_.get(); }
    TSubSet* Chosen() const { return chosen_.get(); }

private:
    TLibRefCrit(const TLibRefCrit& other);

    TBase* owner_;
    std::unique_ptr<TBase> library_;
    std::unique_ptr<TSubSet> all_;
    std::unique_ptr<TSubSet> chosen_;
};

// The four common keys of a saved criterion, each required with its kind
// (EEntryNotFound): the description the criterion is made from again.
TFieldInfo ReadCritEntry(const TEntry& entry);

// The round text of a stored round: the round right-aligned in 3 and, for a
// game number, "." and the game right-aligned in 3.
std::string RoundCritText(std::int32_t value);
// "A00" … "E99".
std::string ECOCritText(std::int32_t value);

}  // namespace vqclient
