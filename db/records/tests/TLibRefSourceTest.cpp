// The library-source marker.
#include <gtest/gtest.h>

#include <memory>

#include "db/records/record/TLibRefSource.h"

namespace vqdb {
namespace {

// Checks that a marker base class can be found from a pointer to another base of the same object.
// LibraryDriver has the marker as its second base and PlainDriver lacks it, so the lookup has to
// cross from Driver to the marker. A null pointer of either type gives false.
struct Driver {
    // Makes Driver polymorphic, which a dynamic_cast from it would need, and lets
    // unique_ptr<Driver> destroy the derived objects.
    virtual ~Driver() = default;
    int baseType = 0;
};
struct LibraryDriver : Driver, TLibRefSource {};
struct PlainDriver : Driver {};

TEST(TLibRefSource, MarksOnlyTheObjectsThatEmbedIt) {
    const std::unique_ptr<Driver> library = std::make_unique<LibraryDriver>();
    const std::unique_ptr<Driver> plain = std::make_unique<PlainDriver>();
    EXPECT_TRUE(TLibRefSource::IsLibRefSource(library.get()));
    EXPECT_FALSE(TLibRefSource::IsLibRefSource(plain.get()));
    EXPECT_FALSE(TLibRefSource::IsLibRefSource(static_cast<const Driver*>(nullptr)));
    EXPECT_FALSE(TLibRefSource::IsLibRefSource(static_cast<const TLibRefSource*>(nullptr)));

    const TLibRefSource source;
    EXPECT_EQ(source.Marker(), 0x204199u);
    EXPECT_TRUE(TLibRefSource::IsLibRefSource(&source));
    // Destroyed through the marker alone.
    std::unique_ptr<TLibRefSource> owned = std::make_unique<LibraryDriver>();
    EXPECT_TRUE(TLibRefSource::IsLibRefSource(owned.get()));
}

}  // namespace
}  // namespace vqdb
