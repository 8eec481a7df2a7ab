// Subset files from outside, in the disk and the DOS form, and sequences of
// calls on them, failures and Close among them: numbered errors, never a
// read or write outside the subset's tables; counts agree with the bits.
#include <cstdint>
#include <memory>

#include "FuzzInput.h"
#include "TempFile.h"
#include "db/core/MessageTable.h"
#include "db/records/fields/TDbSubset.h"

namespace {

using vqdb::TDbSubset;

void Check(TDbSubset& s) {
    if (s.CurLength() < 0 || s.CurLength() > s.MaxLength()) vqfuzz::Broken("set count outside the subset");
    // Counting the set bits below the end must cover the whole subset, so the two totals have to
    // match whatever calls came before.
    if (s.CountSetBefore(s.MaxLength()) != s.CurLength())
        vqfuzz::Broken("count before the end is not the count");
}

void Run(TDbSubset& s, vqfuzz::TInput& in) {
    // A step takes five bytes, one for the call and two for each argument, so 64 steps use at most
    // 320 bytes of input.
    for (int step = 0; !in.Empty() && step < 64; ++step) {
        const std::uint8_t op = in.Take<std::uint8_t>();
        // Taken as signed 16-bit, so positions from -32768 to 32767 reach the calls, negative and
        // reversed ranges among them.
        const std::int32_t a = in.Take<std::int16_t>();
        const std::int32_t b = in.Take<std::int16_t>();
        try {
            switch (op % 12) {
                case 0:
                    s.IncludeRange(a, b);
                    break;
                case 1:
                    s.ExcludeRange(a, b);
                    break;
                case 2:
                    s.ToggleRange(a, b);
                    break;
                case 3:
                    // The mask keeps the size within 0 to 16383; an argument of -1 becomes 16383.
                    s.Expand(a & 0x3FFF);
                    break;
                case 4:
                    s.Item(a);
                    break;
                case 5:
                    s.BaseNum(a);
                    break;
                case 6:
                    s.CountSetBefore(a);
                    break;
                case 7: {
                    // The other subset is made as long as this one, while the range put into it
                    // may run past that length.
                    auto other = TDbSubset::CreateTmp(s.MaxLength());
                    other->IncludeRange(0, b & 0x3FFF);
                    s.Join(*other);
                    break;
                }
                case 8:
                    s.SeqInitBase(a);
                    s.SeqNext(b & 1);
                    s.SeqNext(false);
                    break;
                case 9:
                    // The loop goes on after this, so later steps call into a closed subset.
                    s.Close();
                    break;
                case 10:
                    Check(s);
                    break;
                // Only remainder 11 comes here, for example op 23. The source has its own length,
                // which may differ from the target's.
                default: {
                    auto other = TDbSubset::CreateTmp(a & 0x3FFF);
                    s.CopyFrom(*other);
                    break;
                }
            }
        } catch (const vqdb::fException&) {}
    }
    // The last step may have left the subset closed or half changed, so an fException is accepted
    // here too; a wrong count is still reported through Broken.
    try {
        Check(s);
    } catch (const vqdb::fException&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqfuzz::TInput in(data, size);
    const std::uint8_t form = in.Take<std::uint8_t>();
    const std::int32_t records = in.Take<std::uint16_t>();
    // The inner Take runs first and gives the length asked of Bytes.
    const auto fileBytes = in.Bytes(in.Take<std::uint16_t>());
    const std::string path = vqfuzz::WriteInputFile("subset.sub", fileBytes.data(), fileBytes.size());
    try {
        std::unique_ptr<TDbSubset> s;
        switch (form % 3) {
            case 0:
                s = TDbSubset::OpenInAFile(records, path);
                break;
            case 1:
                s = TDbSubset::OpenForOldBase(path);
                break;
            default:
                // Only this form masks the count; OpenInAFile gets the full 0 to 65535.
                s = TDbSubset::CreateTmp(records & 0x3FFF);
                break;
        }
        Run(*s, in);
    } catch (const vqdb::fException&) {}
    return 0;
}
