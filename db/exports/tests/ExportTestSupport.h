// Helpers of the export tests: an in-memory base driver whose bases are
// described by the test (keys, embedded bases, a constructor that fails),
// installed for a base type for the duration of a test; a recorder of the
// host callbacks; and the started library.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/core/FileUtils.h"
#include "db/core/TArray.h"
#include "db/core/TDiskFile.h"
#include "db/core/tests/HostRecorder.h"
#include "db/core/tests/StorageTestSupport.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/record/TOpenBaseTable.h"
#include "vq41db.h"

namespace vqdb::test {

// What a test base holds, by its full (canonical) name.
struct TTestBasePlan {
    std::vector<std::int32_t> keys;
    std::vector<std::string> embedded;
    std::string description;
    // The constructor opens the main file, then fails with Error 506.
    bool failInConstructor = false;
    // The constructor reports that the base did not open.
    bool notOpened = false;
};

struct TTestBases {
    static inline std::map<std::string, TTestBasePlan> plans;
    static inline std::vector<std::string> destroyed;
    static inline std::vector<std::string> createdEmbedded;
    static inline std::vector<std::int32_t> reads;
    static inline int live = 0;

    static void Reset() {
        plans.clear();
        destroyed.clear();
        createdEmbedded.clear();
        reads.clear();
    }
    static TTestBasePlan& Plan(const std::string& name) { return plans[CanonicalBaseName(name)]; }
};

inline TDbRecordPattern KeyPattern() {
    TDbRecordPattern pattern;
    TFieldDesc key;
    key.type = kIntField;
    key.name = TString::Copy("Key");
    key.subtype = TString::Copy("4");
    key.flags = kFlagKey;
    pattern.Add(key);
    return pattern;
}

class TTestDriver : public TBaseDriver {
public:
    TTestDriver(std::int32_t type, const TString& name) : name_(name.ToStdString()) {
        baseType_ = type;
        const TTestBasePlan& plan = TTestBases::plans[name_];
        if (plan.failInConstructor) {
            main_ = std::make_unique<TArray>(
                TDiskFile::OpenNamed(-1, name_ + ".rvx", kAccessRead, kShareRead), 1);
            FatalError(Err::ArrayCannotOpenFile, name_.c_str());
        }
        keys_ = plan.keys;
        embedded_ = plan.embedded;
        description_ = plan.description;
        recordCount_ = static_cast<std::int32_t>(keys_.size());
        opened_ = plan.notOpened ? 0 : 1;
        ++TTestBases::live;
    }
    ~TTestDriver() override {
        if (!main_) {
            TTestBases::destroyed.push_back(name_);
            --TTestBases::live;
        }
    }

    std::unique_ptr<TBaseDriver> OpenEmbedded(const TString& name) override {
        return std::make_unique<TTestDriver>(baseType_, TString::Copy(name_ + "," + name.ToStdString()));
    }
    std::unique_ptr<TBaseDriver> CreateEmbedded(const TString& name, const TDbRecordPattern&) override {
        TTestBases::createdEmbedded.push_back(name_ + " + " + name.ToStdString());
        return std::make_unique<TTestDriver>(baseType_, TString::Copy(name_ + "," + name.ToStdString()));
    }
    TBaseInfo GetBaseInfo() override {
        TBaseInfo info;
        info.description = TString::Copy(description_);
        info.path = TString::Copy(name_);
        info.treePath = TString::Copy(name_ + ".tree");
        info.flags = 1;
        return info;
    }
    void Read(std::int32_t record, TDbRecord& into) override {
        TTestBases::reads.push_back(record);
        into.GetField(0).SetInt(keys_.at(static_cast<std::size_t>(record)));
    }
    TDbRecordPattern& GetRecordPattern(TDbRecordPattern& pattern) override {
        pattern.Add(KeyPattern().Item(0));
        return pattern;
    }
    std::int32_t GetEmbeddedCount() override { return static_cast<std::int32_t>(embedded_.size()); }
    TString GetEmbeddedName(std::int32_t index) override {
        TBaseDriver::GetEmbeddedName(index);
        return TString::Copy(embedded_[static_cast<std::size_t>(index)]);
    }

    const std::string& Name() const { return name_; }

private:
    std::string name_;
    std::vector<std::int32_t> keys_;
    std::vector<std::string> embedded_;
    std::string description_;
    std::unique_ptr<TArray> main_;
};

inline TBaseDriverFactory TestFactory(std::int32_t type) {
    TBaseDriverFactory f;
    f.open = [type](const TString& name) { return std::make_unique<TTestDriver>(type, name); };
    f.create = [type](const TString& name, const TDbRecordPattern&) {
        return std::make_unique<TTestDriver>(type, name);
    };
    f.shortInfo = [](const TString& name) {
        return TShortInfo{TString::Copy("closed " + name.ToStdString()), 77};
    };
    return f;
}

// Starts the library once per process; tests leave no base open.
inline void EnsureStarted() {
    Core_Startup();
}

// A started library, test drivers for types 0 (native), 2 (PGN) and 4 (CD
// reference), recorded callbacks, and a scratch folder for base files.
class ExportTest : public HostTest {
protected:
    void SetUp() override {
        EnsureStarted();
        HostTest::SetUp();
        TTestBases::Reset();
        for (std::int32_t type : {0, 2, 4}) SetBaseDriverFactory(type, TestFactory(type));
        SetErrorFunction(HostRecorder::OnError);
        SetMessageDlg(HostRecorder::OnDialog);
    }
    void TearDown() override {
        for (std::int32_t type : {0, 2, 4}) SetBaseDriverFactory(type, {});
        EXPECT_EQ(TTestBases::live, 0) << "a base was left open";
        HostTest::TearDown();
    }

    // A base with a main file of the type's extension.
    std::string MakeBase(const std::string& leaf, const std::string& extension = ".rvx") {
        const std::string name = folder_ / leaf;
        WriteWholeFile(name + extension, {1, 2, 3});
        return name;
    }
    ScratchFolder folder_;
};

inline TTestDriver& Driver(TDbBase* base) {
    return *static_cast<TTestDriver*>(reinterpret_cast<TBaseDriver*>(base));
}

}  // namespace vqdb::test
