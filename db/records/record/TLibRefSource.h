// The marker that base drivers able to serve library records (the native
// base, the name lists of .cbh bases) carry: library-reference code takes a
// base as a library source when the marker is present.
#pragma once

#include <cstdint>
#include <type_traits>

namespace vqdb {

class TLibRefSource {
public:
    static constexpr std::uint32_t kMarker = 0x204199;

    TLibRefSource() = default;
    virtual ~TLibRefSource() = default;

    static bool IsLibRefSource(const TLibRefSource* object) {
        return object != nullptr && object->marker_ == kMarker;
    }
    // Any polymorphic object, a base driver for one: whether it embeds a
    // library source.
    template <class T>
    requires std::is_polymorphic_v<T>
    static bool IsLibRefSource(const T* object) {
        return IsLibRefSource(dynamic_cast<const TLibRefSource*>(object));
    }

    std::uint32_t Marker() const { return marker_; }

private:
    std::uint32_t marker_ = kMarker;
};

}  // namespace vqdb
