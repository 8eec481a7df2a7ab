// The client's search criteria over fields of a record, one class per
// library criterion type. Their text is empty and taking text does nothing;
// they copy themselves from a criterion of the same class.
#pragma once

#include <cstdint>
#include <string>

#include "client/TField.h"
#include "client/TSubSet.h"

namespace vqclient {

class TCoreStringFieldCrit : public TField {
public:
    using TField::TField;
    std::int32_t GetSearchType() const;
    void SetSearchType(std::int32_t type);
    std::string GetStr() const;
    void SetStr(const std::string& text);
    std::string AsText() const override { return GetStr(); }
    void SetText(const std::string& text) override { SetStr(text); }
    void Assign(const TField& other) override;
};

// A list of pairs (first, second); the setters mark the criterion changed
// before they call the library.
class TRangeFieldCrit : public TField {
public:
    using TField::TField;
    std::int32_t GetLength() const;
    void SetLength(std::int32_t length);
    void GetPair(std::int32_t i, std::int32_t& first, std::int32_t& second) const;
    void SetPair(std::int32_t i, std::int32_t first, std::int32_t second);
    void Assign(const TField& other) override;
};

class TCoreIntFieldCrit : public TRangeFieldCrit {
public:
    using TRangeFieldCrit::TRangeFieldCrit;
};
class TCoreDateFieldCrit : public TRangeFieldCrit {
public:
    using TRangeFieldCrit::TRangeFieldCrit;
};
class TCoreRoundFieldCrit : public TRangeFieldCrit {
public:
    using TRangeFieldCrit::TRangeFieldCrit;
};

// The chess criterion: length ranges of the main line (pairs upper, lower)
// and the settings the library keeps for it.
class TCoreChessFieldCrit : public TRangeFieldCrit {
public:
    using TRangeFieldCrit::TRangeFieldCrit;
    std::int32_t GetNVariations() const;
    // Does not mark the criterion changed.
    void SetNVariations(std::int32_t n);
    bool GetStartPos() const;
    void SetStartPos(bool flag);
    bool GetAnyCom() const;
    void SetAnyCom(bool flag);
    // The settings, every pair, then the whole library criterion.
    void Assign(const TField& other) override;
};

// A set of records of the field's library. Subset() shares the criterion's
// own subset, which holds library record numbers; SetSubset takes a subset
// of positions in the library's sorted order. The library base is set by
// the criterion's user.
class TCoreLibRefFieldCrit : public TField {
public:
    TCoreLibRefFieldCrit(TRecord* owner, const TFieldInfo& info, TDbFieldHandle* handle);
    ~TCoreLibRefFieldCrit() override;
    TSubSet& Subset() { return subset_; }
    const TSubSet& Subset() const { return subset_; }
    TDbBase* LibraryBase() const { return libraryBase_; }
    void SetLibraryBase(TDbBase* base);
    // The records at the subset's sorted positions of the library base.
    void SetSubset(const TSubSet& sorted);
    // Copies the other's records and library base.
    void Assign(const TField& other) override;

private:
    TSubSet subset_;
    TDbBase* libraryBase_ = nullptr;
};

// A criterion of one value (result or sex).
class TValueFieldCrit : public TField {
public:
    using TField::TField;
    std::int32_t GetValue() const;
    void SetValue(std::int32_t value);
    void Assign(const TField& other) override;
};

class TCoreResultFieldCrit : public TValueFieldCrit {
public:
    using TValueFieldCrit::TValueFieldCrit;
};
class TCoreSexFieldCrit : public TValueFieldCrit {
public:
    using TValueFieldCrit::TValueFieldCrit;
};

class TCoreECOFieldCrit : public TField {
public:
    using TField::TField;
    // Copies the other's set of codes; always marks the criterion changed.
    void Assign(const TField& other) override;
};

}  // namespace vqclient
