// Packed parts of tree records: the text store and number sets read from
// any bytes are refused or read into what their writers write back.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "trees/TBitStream.h"
#include "trees/TIndexSet.h"
#include "trees/TNumSet.h"
#include "trees/TTreeAnt.h"

namespace {

// The input as the stream's buffer of words.
struct TStreamOver {
    TStreamOver(const std::uint8_t* data, std::size_t size) : words((size + 3) / 4 + 1) {
        __builtin_memcpy(words.data(), data, size);
        stream.SetBuffer(words.data());
        stream.SetCapacity(static_cast<std::int32_t>(size));
    }
    std::vector<std::uint32_t> words;
    vqtrees::TBitStream stream;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int kind = data[0] % 3;
    const std::int32_t parameter = data[1];
    data += 2;
    size -= 2;
    TStreamOver in(data, size);
    if (kind == 0) {
        vqtrees::TTreeAnt store;
        if (store.ReadFromStream(in.stream, parameter % 161)) {
            for (std::int32_t item = 0; item <= store.LastItem(); ++item)
                for (std::int32_t i = 1; !store.GetTextData(item, i).empty() && i < 1000; ++i) {}
        }
    } else {
        vqtrees::TNumSet set(kind == 1 ? parameter * 37 : 499);
        if (set.ReadFromStream(in.stream)) {
            for (std::int32_t i = 1; i <= set.Count(); ++i)
                if (!set.Contains(set.GetMember(i))) vqfuzz::Broken("a member read is not contained");
            set.ToText();
        }
    }
    return 0;
}
