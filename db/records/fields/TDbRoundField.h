// Field type 6, the round and game number within an event: value = round ×
// 512 + game.
#pragma once

#include "db/records/fields/TDbCodeField.h"

namespace vqdb {

class TDbRoundField : public TDbCodeField {
public:
    explicit TDbRoundField(const TFieldDesc& desc) : TDbCodeField(desc, 0, 2) {}

    // Round, ".", game.
    TString AsText() const override;
    TDbField& Assign(const TDbField& other) override;
    TDbField& SetEmpty() override;
    TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) override;
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& subtype) override;
    bool Test(const TDbField& criterion) override;

    std::int32_t RoundN() const { return value_ / 512; }
    std::int32_t GameN() const { return value_ % 512; }
    // value := (r << 9) + the old game number.
    void SetRoundN(std::int32_t r);
    // value := (the old round << 9) + g.
    void SetGameN(std::int32_t g);

    // False when the field was last read from a text it cannot hold (it was
    // emptied) or last packed for a native base that cannot hold its value
    // (stored empty); setting or emptying the field makes it true again.
    bool Held() const { return held_; }

private:
    bool held_ = true;
};

}  // namespace vqdb
