// The fuzz targets without libFuzzer, for the test build: each input file
// given (or every file of a given folder) goes to the target as it stands,
// then variants of it made by a fixed sequence (cuts, flipped, changed and
// repeated bytes) for the given seconds. A fault ends the program as it
// would end the fuzzer; the input that caused it is left in the artifact file.
//   fuzz_<target> [-seconds=N] [-artifact=<file>] <file or folder>...
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string artifactPath = "replay-crash";

// Each input is written out before it runs, so a fault leaves it behind.
void Run(const Bytes& input) {
    if (std::FILE* f = std::fopen(artifactPath.c_str(), "wb")) {
        if (!input.empty()) std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
    }
    // The input on the heap, exactly as long as it is (never a null pointer,
    // even when empty): a read past it is seen.
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[input.size()]);
    std::copy(input.begin(), input.end(), copy.get());
    LLVMFuzzerTestOneInput(copy.get(), input.size());
}

// A small generator with a fixed seed, so a run repeats exactly.
class TRandom {
public:
    std::uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::size_t Below(std::size_t n) { return n ? Next() % n : 0; }

private:
    std::uint64_t state_ = 0x9e3779b97f4a7c15ull;
};

Bytes Variant(const Bytes& seed, TRandom& random) {
    Bytes out = seed;
    const int edits = 1 + static_cast<int>(random.Below(4));
    for (int i = 0; i < edits; ++i) {
        const std::size_t at = random.Below(out.size() + 1);
        switch (random.Below(5)) {
            case 0:  // cut the end
                out.resize(at);
                break;
            case 1:  // flip a bit
                if (at < out.size()) out[at] ^= static_cast<std::uint8_t>(1u << random.Below(8));
                break;
            case 2: {  // a byte set to an edge value
                static const std::uint8_t kEdges[] = {0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff, '\n', '"'};
                if (at < out.size()) out[at] = kEdges[random.Below(std::size(kEdges))];
                break;
            }
            case 3: {  // a run repeated
                const std::size_t n =
                    std::min<std::size_t>(random.Below(16) + 1, out.size() - std::min(at, out.size()));
                const Bytes run(out.begin() + at, out.begin() + at + n);
                out.insert(out.begin() + at, run.begin(), run.end());
                break;
            }
            default:  // a run taken out
                out.erase(out.begin() + at, out.begin() + std::min(out.size(), at + random.Below(16) + 1));
                break;
        }
    }
    return out;
}

bool ReadFile(const std::filesystem::path& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-seconds=", 0) == 0)
            seconds = std::atof(arg.c_str() + 9);
        else if (arg.rfind("-artifact=", 0) == 0)
            artifactPath = arg.substr(10);
        else
            paths.emplace_back(arg);
    }
    std::vector<Bytes> seeds;
    for (const auto& path : paths) {
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            std::printf("no seeds at %s\n", path.c_str());
        } else if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path, error))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files)
                if (Bytes b; ReadFile(file, b)) seeds.push_back(std::move(b));
        } else if (Bytes b; ReadFile(path, b)) {
            seeds.push_back(std::move(b));
        } else {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 2;
        }
    }
    if (seeds.empty()) seeds.emplace_back();

    for (const auto& seed : seeds) Run(seed);
    TRandom random;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long variants = 0;
    while (std::chrono::steady_clock::now() < until) {
        Run(Variant(seeds[random.Below(seeds.size())], random));
        ++variants;
    }
    std::remove(artifactPath.c_str());
    std::printf("%zu seeds and %ld variants without a fault\n", seeds.size(), variants);
    return 0;
}
