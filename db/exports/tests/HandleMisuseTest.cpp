// A host misusing base handles through the exports: closes too many while a
// record holds a library, handles the host never got, and a library of
// another format version. Each case runs in a child process, so that a
// crash (or a sanitizer report) shows as such; the child tells what the
// exports gave, which must be an error and the failure value.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "db/core/NativeFormat.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "testing/InChild.h"

namespace vqdb::test {
namespace {

using vqtesting::InChild;

// The error numbers reported to the host since the last call, "-" for none.
std::string Reported() {
    std::string out;
    for (auto* list : {&HostRecorder::errors, &HostRecorder::dialogs}) {
        for (const std::string& text : *list) {
            const std::size_t at = text.find("Error # ");
            if (at == std::string::npos) continue;
            if (!out.empty()) out += ",";
            out += text.substr(at + 8, text.find('\n', at) - at - 8);
        }
        list->clear();
    }
    return out.empty() ? "-" : out;
}

class HandleMisuse : public NativeExportTest {
protected:
    // A games base "B" of two games between "Anna" and "Boris", closed.
    void SetUp() override {
        NativeExportTest::SetUp();
        player_.Add(1, "~3", "", 2);
        games_.Add(0, "~1", "Players", 0, &player_).Add(0, "~2", "Players", 0, &player_).Add(5, "Result");
        name_ = folder_ / "B";
        TDbBase* base = Base_BaseCreate(name_.c_str(), games_.Get(), 0);
        ASSERT_NE(base, nullptr);
        {
            TRecord game(base);
            for (int i = 0; i < 2; ++i) {
                SetPlayer(Record_GetField(game.Get(), 0), i == 0 ? "Anna" : "Boris");
                SetPlayer(Record_GetField(game.Get(), 1), i == 0 ? "Boris" : "Anna");
                ASSERT_GE(Base_Write(base, 0x10000000, game.Get()), 0);
            }
        }
        Base_BaseDestroy(base);
        ASSERT_EQ(Reported(), "-");
    }
    static void SetPlayer(TDbFieldHandle* field, const char* name) {
        StringField_SetStr(Record_GetField(LibRefField_GetRecord(field), 0), name);
    }
    static std::string Player(TDbFieldHandle* field) {
        TDbRecordHandle* library = LibRefField_GetRecord(field);
        const char* name = library ? StringField_GetStrPtr(Record_GetField(library, 0)) : nullptr;
        return name ? name : "(null)";
    }
    // Whether every base is closed.
    static std::string Closed() {
        const TOpenBaseTable* table = OpenBaseTable();
        for (std::int32_t i = 0; table && i < table->Used(); ++i)
            if (table->Entry(i).base) return "a base left open";
        return "all closed";
    }

    TPatternBuilder player_;
    TPatternBuilder games_;
    std::string name_;
};

// A host that registered only the error callback gets the non-fatal
// report of a close too many there, not on standard error.
TEST_F(HandleMisuse, CloseTooManyReachesTheErrorCallback) {
    SetMessageDlg(nullptr);
    TDbBase* base = Base_BaseOpen(name_.c_str(), 0);
    ASSERT_NE(base, nullptr);
    TDbBase* library = Base_EmbeddedBaseOpen(base, "Players");
    ASSERT_NE(library, nullptr);
    Base_BaseDestroy(library);
    EXPECT_EQ(Reported(), "-");
    Base_BaseDestroy(library);
    EXPECT_EQ(Reported(), "911");
    Base_BaseDestroy(base);
    SetMessageDlg(HostRecorder::OnDialog);
}

// A record linked to the base holds the library: the host's closes beyond
// its own handles give 911 and change nothing; the record goes on reading
// the library until it is destroyed, which closes the library.
TEST_F(HandleMisuse, ClosesBeyondTheHostsHandles) {
    const struct {
        const char* row;
        // What the host does with its base handle and a library handle it
        // opened (or was lent by the field), after the record was linked.
        std::function<std::string(TDbBase* base, TDbFieldHandle* field)> misuse;
        const char* expected;
    } cases[] = {
        {"library handle closed twice",
         [](TDbBase* base, TDbFieldHandle*) {
             TDbBase* library = Base_EmbeddedBaseOpen(base, "Players");
             Base_BaseDestroy(library);
             const std::string first = Reported();
             Base_BaseDestroy(library);
             return first + " then " + Reported();
         },
         "- then 911"},
        {"base handle closed twice",
         [](TDbBase* base, TDbFieldHandle*) {
             Base_BaseDestroy(base);
             const std::string first = Reported();
             Base_BaseDestroy(base);
             return first + " then " + Reported();
         },
         "- then 911"},
        {"library handle lent by the field closed",
         [](TDbBase*, TDbFieldHandle* field) {
             Base_BaseDestroy(LibRefField_GetBaseBody(field));
             return Reported();
         },
         "911"},
    };
    for (const auto& c : cases) {
        const std::string outcome = InChild([&] {
            TDbBase* base = Base_BaseOpen(name_.c_str(), 0);
            TRecord game(base);
            Record_LinkToBase(game.Get(), base);
            TDbFieldHandle* white = Record_GetField(game.Get(), 0);
            std::string out = c.misuse(base, white);
            // The base handle goes (once) if the case left it.
            if (IsRegisteredBase(base) &&
                OpenBaseTable()
                        ->Entry(OpenBaseTable()->IndexOf(reinterpret_cast<TBaseDriver*>(base)))
                        .hostCount > 0)
                Base_BaseDestroy(base);
            LibRefField_SetIndex(white, 1);
            out += "; the record reads " + Player(white) + " (" + Reported() + ")";
            game.Reset();
            return out + "; " + Closed();
        });
        EXPECT_EQ(outcome, std::string(c.expected) + "; the record reads Boris (-); all closed") << c.row;
    }
}

// A library whose header has another format version is not handed out:
// every way to reach it gives an error and the failure value, and the
// base's own exports go on working.
TEST_F(HandleMisuse, LibraryOfAnotherVersion) {
    std::vector<std::uint8_t> volume = ReadWholeFile(name_ + ".emb");
    const std::string banner = kNativeVersionBanner;
    const auto at = std::search(volume.begin(), volume.end(), banner.begin(), banner.end());
    ASSERT_NE(at, volume.end());
    *(at + static_cast<std::ptrdiff_t>(banner.size()) - 1) ^= 1;
    WriteWholeFile(name_ + ".emb", volume);
    const std::string library = name_ + ",Players";
    const struct {
        const char* row;
        std::function<std::string(TDbBase* base)> call;
        const char* expected;
    } cases[] = {
        {"Base_EmbeddedBaseOpen",
         [](TDbBase* base) {
             TDbBase* opened = Base_EmbeddedBaseOpen(base, "Players");
             return std::string(opened ? "a handle" : "null") + " " + Reported();
         },
         "null 914"},
        {"Base_BaseOpen of the library",
         [&](TDbBase*) {
             TDbBase* opened = Base_BaseOpen(library.c_str(), 0);
             return std::string(opened ? "a handle" : "null") + " " + Reported();
         },
         "null 914"},
        {"Base_Update and Base_IsDeleted of the base",
         [](TDbBase* base) {
             Base_Update(base);
             return std::to_string(Base_IsDeleted(base, 1)) + " " + Reported();
         },
         "0 -"},
        {"Base_GetRecordPattern of the base (the library's pattern is part of it)",
         [](TDbBase* base) {
             TExportPattern* pattern = Base_GetRecordPattern(base);
             const std::string out = std::string(pattern ? "a pattern" : "null") + " " + Reported();
             if (pattern) Core_DestroyRP(pattern);
             return out;
         },
         "null 914"},
        {"Record_LinkToBase",
         [](TDbBase* base) {
             // The base's pattern is refused (914), so is a record of no
             // pattern and the link of no record (7).
             TRecord game(base);
             Record_LinkToBase(game.Get(), base);
             return Reported();
         },
         "914,7,7"},
    };
    for (const auto& c : cases) {
        const std::string outcome = InChild([&] {
            TDbBase* base = Base_BaseOpen(name_.c_str(), 0);
            if (!base) return "the base did not open: " + Reported();
            Reported();  // 904 for the library
            std::string out = c.call(base);
            Base_BaseDestroy(base);
            return out + "; " + Reported() + "; " + Closed();
        });
        EXPECT_EQ(outcome, std::string(c.expected) + "; -; all closed") << c.row;
    }
}

}  // namespace
}  // namespace vqdb::test
