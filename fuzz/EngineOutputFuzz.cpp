// A chess program's output from outside, through the WinBoard adapter's real
// pipe: a stand-in program answers the start, then writes the input to the
// adapter in chunks of a size the input picks, as the answer to a search.
// Promises: nothing faults (no overflow, no read past a line, no sanitizer
// report), every report has a depth, time and node count of zero or more,
// and the adapter shuts down in bounded time whatever it read.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "FuzzInput.h"
#include "TempFile.h"
#include "engines/TWinboardEngine.h"

namespace {

class Monitor : public vqengines::TESearchMonitor {
public:
    void Notify(vqengines::TESearchInformation& info) override {
        if (info.Depth < 0 || info.SearchTime < 0 || info.Nodes < 0)
            vqfuzz::Broken("a negative count reported");
    }
};

// The stand-in program beside this target.
std::string FeederPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "fuzz_engine_feeder").string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace std::chrono_literals;
    if (size == 0 || size > 65536) return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    const std::string payload = vqfuzz::WriteInputFile("output.txt", data + 1, size - 1);
    const std::string done = payload + ".done";
    std::filesystem::remove(done);
    const std::string folder = vqfuzz::RunFolder();
    std::ofstream(folder + "/Engines.ini")
        << "[Feeder]\r\nParameters=" << payload << " " << chunk << "\r\nSendCommandInterval=0\r\n";
    Monitor monitor;
    {
        auto engine =
            vqengines::TEngine::Create<vqengines::TWinboardEngine>(FeederPath(), "Feeder", 0, folder);
        engine->AttachMonitor(&monitor);
        if (engine->WaitUntilRunning(5s)) {
            engine->PostGo();
            const auto until = std::chrono::steady_clock::now() + 2s;
            while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(2ms);
        }
        engine->DetachMonitor();
    }
    return 0;
}
