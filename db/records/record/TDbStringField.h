// Field type 1, a text value: names, places, events and remarks kept in the
// game record itself. Keys and comparisons follow the Windows-1251
// collation, blind to case when comparing.
#pragma once

#include "db/records/fields/TDbField.h"

namespace vqdb {

class TDbRecord;

class TDbStringField : public TDbField {
public:
    explicit TDbStringField(const TFieldDesc& desc) : TDbField(desc) {}

    void SetInt(std::int32_t value) override;
    void SetText(const TString& text) override { value_ = text; }
    // From another string field, or from a library-reference field the
    // library field that this field's meaning reads (Name for White, Black
    // and Annotator, City for Site, Event, Remark, Source).
    TDbField& Assign(const TDbField& other) override;
    bool IsEmpty() const override { return value_.Length() == 0; }
    TDbField& SetEmpty() override;
    // The collation key with its terminating zero.
    TByteBuffer MakeKey() const override;
    std::int32_t PackKey(std::uint8_t* buffer, std::int32_t capacity) const override;
    int Compare(const TDbField& other) const override;
    TString AsText() const override { return value_; }
    std::int32_t GetInt() const override;
    const void* ValuePtr() const override { return value_.Text(); }
    std::int32_t ValueSize() const override { return value_.Length(); }
    TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) override;
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& subtype) override;
    bool Test(const TDbField& criterion) override;

    const TString& Value() const { return value_; }

private:
    void AssignFromLibrary(const TDbField& other);

    TString value_;
};

// Criterion type 0x10001: the value upper-cased (ASCII) equals the text
// (search type 0), contains it (1) or begins with it (2); any other search
// type passes every value. The text is compared as stored.
class TDbStringFieldCrit : public TDbFieldCrit {
public:
    explicit TDbStringFieldCrit(const TFieldDesc& desc) : TDbFieldCrit(desc) {}

    void SetInt(std::int32_t value) override { searchType_ = value; }
    std::int32_t GetInt() const override { return searchType_; }
    void SetText(const TString& text) override { text_ = text; }
    TString AsText() const override { return text_; }
    TDbField& SetEmpty() override;
    // Native form: int32 search type, int32 text length, the text bytes.
    TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) override;
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& subtype) override;

    std::int32_t SearchType() const { return searchType_; }
    const TString& Text() const { return text_; }

private:
    std::int32_t searchType_ = 0;
    TString text_;
};

}  // namespace vqdb
