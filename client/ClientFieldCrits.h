// The client's search criteria over fields of a record, one class per
// library criterion type. Their text is empty and taking text does nothing;
// they copy themselves from a criterion of the same class.
#pragma once

#include <cstdint>
#include <string>

#include "client/TField.h"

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
