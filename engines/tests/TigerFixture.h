// The Tiger adapter's test fixture: the fake library reached through its
// Fake_ entries (the same loaded copy the engine binds), and an engine that
// can be synchronised with its thread.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "FakeEngine.h"
#include "engines/TTigerEngine.h"
#include "platform/dynlib/TDynamicLibrary.h"
#include "testing/TempFolder.h"

namespace enginetest {

inline std::string FakeTigerPath(const std::string& variant = "") {
    return vqplatform::ProgramFolder() + "/libfaketiger" + variant + ".so";
}

// The fake library stays loaded once loaded: an engine's worker thread,
// detached when its engine goes, ends the library's use on its own, and an
// unload by the test could destroy the library's state while that thread
// still writes its last call to it.
class FakeTiger {
public:
    FakeTiger() : handle_(::dlopen(FakeTigerPath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
        EXPECT_NE(handle_, nullptr) << ::dlerror();
        Fn<void (*)()>("Fake_Reset")();
    }
    ~FakeTiger() {
        if (handle_) ::dlclose(handle_);
    }
    FakeTiger(const FakeTiger&) = delete;
    FakeTiger& operator=(const FakeTiger&) = delete;

    template <class F>
    F Fn(const char* name) {
        return reinterpret_cast<F>(::dlsym(handle_, name));
    }
    void Reset() { Fn<void (*)()>("Fake_Reset")(); }
    void Text(const char* name, const char* text) {
        Fn<void (*)(const char*, const char*)>("Fake_SetText")(name, text);
    }
    void Number(const char* name, int v) {
        Fn<void (*)(const char*, std::int32_t)>("Fake_SetNumber")(name, v);
    }
    void Error(const char* call, int e) { Fn<void (*)(const char*, std::int32_t)>("Fake_SetError")(call, e); }
    void Block(int b) { Fn<void (*)(std::int32_t)>("Fake_SetBlock")(b); }
    struct Row {
        int pondering, rootValue, rootIndex;
        const char* rootText;
        int positions, time, flags, count, depth, score;
        const char* variation;
    };
    void AddRow(const Row& r) {
        Fn<void (*)(std::int32_t, std::int32_t, std::int32_t, const char*, std::int32_t, std::int32_t,
                    std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*)>("Fake_AddRow")(
            r.pondering, r.rootValue, r.rootIndex, r.rootText, r.positions, r.time, r.flags, r.count, r.depth,
            r.score, r.variation);
    }
    bool WaitCall(const std::string& prefix, int ms = 20000) {
        return Fn<std::int32_t (*)(const char*, std::int32_t)>("Fake_WaitCall")(prefix.c_str(), ms) != 0;
    }
    bool WaitSearching(bool on, int ms = 20000) {
        return Fn<std::int32_t (*)(std::int32_t, std::int32_t)>("Fake_WaitSearching")(on, ms) != 0;
    }
    std::vector<std::uint8_t> Board() {
        std::vector<std::uint8_t> b(CT_BOARD_SIZE);
        Fn<void (*)(std::uint8_t*)>("Fake_Board")(b.data());
        return b;
    }
    std::vector<std::string> Calls() {
        std::istringstream in(Fn<const char* (*)()>("Fake_Calls")());
        std::vector<std::string> calls;
        for (std::string line; std::getline(in, line);) calls.push_back(line);
        return calls;
    }
    // The calls that begin with one of the prefixes, in order.
    std::vector<std::string> Calls(std::initializer_list<std::string> prefixes) {
        std::vector<std::string> out;
        for (const std::string& c : Calls())
            for (const std::string& p : prefixes)
                if (c.rfind(p, 0) == 0) {
                    out.push_back(c);
                    break;
                }
        return out;
    }
    int Count(const std::string& prefix) { return static_cast<int>(Calls({prefix}).size()); }

private:
    void* handle_;
};

using SyncTiger = SyncedEngine<TTigerEngine>;

// A started engine on the fake library with its program folder and monitor.
struct TigerRun {
    vqtesting::TempFolder folder{"vq-tiger"};
    FakeTiger fake;
    RecordingMonitor monitor;
    TEnginePtr<SyncTiger> engine;

    explicit TigerRun(int hash = 16, const std::string& ini = "") {
        if (!ini.empty()) std::ofstream(folder / "Engines.ini") << ini;
        engine = TEngine::Create<SyncTiger>(FakeTigerPath(), "Tiger", hash, folder.Path());
        EXPECT_TRUE(engine->WaitUntilRunning(kHangBound));
        engine->AttachMonitor(&monitor);
    }
    ~TigerRun() {
        if (engine) {
            fake.Block(0);
            engine.reset();
        }
    }
};

}  // namespace enginetest
