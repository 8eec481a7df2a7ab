// The readers of .cbh bases: a name list of any of the four kinds (header,
// tree links, texts) walked and read record by record, and a game block
// decoded by the game module. Promises: no crash, no hang, no read outside
// the bytes given; every visible number maps back to itself.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"
#include "db/bases/TCbhLibraryBase.h"
#include "db/core/MessageTable.h"
#include "db/records/record/TDbRecord.h"
#include "vq20gm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqfuzz::TInput in(data, size);
    const int listIndex = in.Take<std::uint8_t>() % 5;
    const std::vector<std::uint8_t> list = in.Bytes(in.Take<std::uint16_t>());
    const std::vector<std::uint8_t> game = in.Rest();

    try {
        vqdb::TCbhLibraryBase base(list.data(), list.size(), listIndex, vqdb::TString::Copy("N"),
                                   vqdb::TString::Copy(vqdb::TCbhLibraryBase::ListName(listIndex)));
        vqdb::TDbRecordPattern pattern;
        base.GetRecordPattern(pattern);
        vqdb::TDbRecord record(pattern);
        for (std::int32_t v = 0; v < base.RecordCount(); ++v) {
            base.Read(v, record);
            if (base.PhysicalToVisible(base.VisibleToPhysical(v)) != v) std::abort();
            if (base.UnsortedFromSorted(v) < 0) std::abort();
        }
    } catch (const vqdb::fException&) {
        // A refused value is reported, not a fault.
    }

    VQGM_Game* g = GameCreate();
    GameReadCbh(g, game.data(), static_cast<std::uint32_t>(game.size()));
    GameRewind(g);
    VQGM_Element e{};
    for (int n = 0; GameNextElement(g, &e) && n < 1000000; ++n) {}
    GameDestroy(g);
    return 0;
}
