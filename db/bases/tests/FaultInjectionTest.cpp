// Writes failing part-way under the native and PGN drivers: for a record
// write, a stored-byte append, a library compression and a PGN rewrite,
// each disk write (and rename) the operation makes is failed in turn, once
// or from then on, and the base is opened again without faults. The
// operation must report the failure, and every record stored before it
// must read back as it was. An update is also interrupted in a child
// process, killed or stopped by a full disk at each of its writes in turn.
// VQ_FAULT_TABLE=1 prints what survived per row.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/bases/LibraryMaintenance.h"
#include "db/bases/TNativeBase.h"
#include "db/bases/TPgnBase.h"
#include "db/core/NativeFormat.h"
#include "db/core/TFaultyFile.h"
#include "db/core/tests/HostRecorder.h"
#include "db/core/tests/StorageTestSupport.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbLibRefField.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/record/TOpenBaseTable.h"

namespace vqdb::test {
namespace {

constexpr std::int32_t kPlayers = 7;

void StartBases() {
    static const bool started = [] {
        if (!OpenBaseTable()) CreateOpenBaseTable();
        RegisterNativeBaseType();
        return true;
    }();
    (void)started;
}

// Games: White and Black as references into the keyed "Players" library,
// the event (a variable group; with `keyed` the base's key) and the round
// (the fixed group).
TDbRecordPattern GamePattern(bool keyed = false) {
    TDbRecordPattern players;
    TFieldDesc name;
    name.type = kStringField;
    name.name = TString::Copy("~3");
    name.flags = kFlagKey;
    players.Add(name);
    TDbRecordPattern pattern;
    for (const char* side : {"~1", "~2"}) {
        TFieldDesc d;
        d.type = kLibRefField;
        d.name = TString::Copy(side);
        d.subtype = TString::Copy("Players");
        d.subpattern = std::make_unique<TDbRecordPattern>(players);
        pattern.Add(d);
    }
    TFieldDesc event;
    event.type = kStringField;
    event.name = TString::Copy("Event");
    if (keyed) event.flags = kFlagKey;
    pattern.Add(event);
    TFieldDesc round;
    round.type = kIntField;
    round.name = TString::Copy("Round");
    round.subtype = TString::Copy("4");
    pattern.Add(round);
    return pattern;
}

std::string Player(std::int32_t i) {
    return "Player " + std::to_string(i);
}

// Game i; `length` stretches the event text.
void SetGame(TDbRecord& record, std::int32_t i, std::size_t length = 8) {
    auto name = [&](std::int32_t f, std::int32_t player) {
        static_cast<TDbLibRefField&>(record.GetField(f))
            .LibraryRecord()
            .GetField(0)
            .SetText(TString::Copy(Player(player)));
    };
    name(0, i % kPlayers);
    name(1, (i + 3) % kPlayers);
    std::string event = "Event " + std::to_string(i) + " ";
    event.resize(std::max(event.size(), length), '*');
    record.GetField(2).SetText(TString::Copy(event));
    record.GetField(3).SetInt(i);
}

TDbRecordPattern PatternOf(TBaseDriver& base) {
    TDbRecordPattern pattern;
    base.GetRecordPattern(pattern);
    return pattern;
}

// "name=value|" per field, in the order of the names (a base's pattern
// orders its fields by storage group).
std::string Shown(TDbRecord& record) {
    std::map<std::string, std::string> fields;
    for (std::int32_t f = 0; f < record.Count(); ++f) {
        TDbField& field = record.GetField(f);
        const std::string name = field.Desc().name.ToStdString();
        if (field.Type() == kLibRefField)
            fields[name] =
                static_cast<TDbLibRefField&>(field).LibraryRecord().GetField(0).AsText().ToStdString();
        else
            fields[name] = field.AsText().ToStdString();
    }
    std::string out;
    for (const auto& [name, value] : fields) out += name + "=" + value + "|";
    return out;
}

// Every record of the base as shown, or the error that stopped the reading
// ("error N").
std::vector<std::string> ReadAll(TBaseDriver& base) {
    std::vector<std::string> rows;
    TDbRecordPattern pattern;
    TDbRecord record(base.GetRecordPattern(pattern));
    for (std::int32_t r = 0; r < base.RecordCount(); ++r) {
        base.Read(r, record);
        rows.push_back(Shown(record));
    }
    return rows;
}

// What a reopened base holds: its records, or the error of the open or of
// a read.
struct TReopened {
    std::uint32_t error = 0;
    std::vector<std::string> rows;
};

TReopened ReopenNative(const std::string& name) {
    TReopened out;
    TBaseDriver* base = nullptr;
    out.error = ErrorOf([&] {
        base = OpenBaseByType(kNativeBase, name);
        if (!base) FatalError(Err::BaseCorrupted, name.c_str());
        out.rows = ReadAll(*base);
    });
    if (base) CloseBase(base);
    return out;
}

bool AnyBaseOpen() {
    const TOpenBaseTable* table = OpenBaseTable();
    bool open = false;
    for (std::int32_t i = 0; table && i < table->Used(); ++i) open |= table->Entry(i).base != nullptr;
    return open;
}

// A run of one operation under a fault plan: whether it reported failure,
// and the writes and renames it made (their files).
struct TRun {
    bool reported = false;
    std::int32_t faults = 0;
    std::vector<std::string> writes;
    std::vector<std::string> renames;
};

// Opens under the injection, arms the plan, runs the operation and closes.
// A plan that fails once is disarmed before the close; a sticky one stays
// armed, so that nothing after the fault reaches the disk.
TRun RunUnderFaults(TFaultPlan plan, const std::function<void()>& open,
                    const std::function<void()>& operation, const std::function<void()>& close) {
    auto shared = std::make_shared<TFaultPlan>(plan);
    TRun run;
    {
        const TFaultInjection injection(shared);
        open();
        shared->armed = true;
        run.reported = ErrorOf(operation) != 0;
        run.writes = shared->writeFiles;
        run.renames = shared->renameFiles;
        if (!shared->sticky) shared->armed = false;
        EXPECT_EQ(ErrorOf(close), 0u);
        // Every handle went back, so the close wrote what it could.
        EXPECT_FALSE(AnyBaseOpen());
        shared->armed = false;
        run.faults = shared->faults;
    }
    return run;
}

// One fault of a sweep and what survived it.
struct TSurvival {
    std::string fault;  // "write 3 (B.d01)", "rename 1 (B.rvx)"
    std::string outcome;
};

// Runs the operation once without faults, then once per write and rename
// it made, that one failing (and with `sticky` every one after it). Each
// faulty run must report the failure; `judge` tells what survived.
// VQ_FAULT_TABLE=1 prints the rows.
std::vector<TSurvival> Sweep(const std::string& row, bool sticky,
                             const std::function<TRun(TFaultPlan)>& attempt,
                             const std::function<std::string()>& judge) {
    const TRun clean = attempt(TFaultPlan{});
    EXPECT_FALSE(clean.reported) << row;
    EXPECT_FALSE(clean.writes.empty()) << row;
    std::vector<TSurvival> rows;
    const auto total = static_cast<std::int64_t>(clean.writes.size() + clean.renames.size());
    for (std::int64_t n = 1; n <= total; ++n) {
        TFaultPlan plan;
        plan.sticky = sticky;
        const auto writes = static_cast<std::int64_t>(clean.writes.size());
        TSurvival survival;
        if (n <= writes) {
            plan.failWrite = n;
            survival.fault =
                "write " + std::to_string(n) + " (" + clean.writes[static_cast<std::size_t>(n - 1)] + ")";
        } else {
            plan.failRename = n - writes;
            survival.fault = "rename " + std::to_string(n - writes) + " (" +
                             clean.renames[static_cast<std::size_t>(n - writes - 1)] + ")";
        }
        const TRun run = attempt(plan);
        EXPECT_TRUE(run.reported) << row << ", " << survival.fault << ": the failure was not reported";
        EXPECT_GT(run.faults, 0) << row << ", " << survival.fault;
        survival.outcome = judge();
        rows.push_back(survival);
    }
    if (std::getenv("VQ_FAULT_TABLE")) {
        std::printf("%s%s\n", row.c_str(),
                    sticky ? ", every write from the fault on fails" : ", one write fails");
        for (const TSurvival& r : rows) std::printf("    %-26s -> %s\n", r.fault.c_str(), r.outcome.c_str());
    }
    return rows;
}

class FaultInjection : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        StartBases();
        SetMessageDlg(HostRecorder::OnDialog);
    }
    void TearDown() override {
        EXPECT_FALSE(AnyBaseOpen()) << "a base was left open";
        HostTest::TearDown();
    }

    // A native games base of `count` games, closed; gives its records.
    std::vector<std::string> MakeGames(const std::string& name, std::int32_t count, std::int32_t first = 0) {
        const TDbRecordPattern pattern = GamePattern();
        TBaseDriver* base = CreateBaseByType(kNativeBase, name, pattern);
        {
            // The record holds the library open until it goes.
            TDbRecord record(pattern);
            for (std::int32_t i = 0; i < count; ++i) {
                SetGame(record, first + i);
                base->Write(kWriteAppend, record);
            }
        }
        std::vector<std::string> rows = ReadAll(*base);
        CloseBase(base);
        return rows;
    }

    ScratchFolder folder_;
    int serial_ = 0;
    std::string Fresh(const char* leaf) { return folder_ / (leaf + std::to_string(serial_++)); }
};

// "intact" when the earlier records read back equal, else what differs.
std::string Judge(const TReopened& again, const std::vector<std::string>& before, std::int32_t exempt = -1) {
    if (again.error) return "error " + std::to_string(again.error) + " on reopen";
    if (again.rows.size() < before.size()) return "records lost";
    for (std::size_t r = 0; r < before.size(); ++r)
        if (static_cast<std::int32_t>(r) != exempt && again.rows[r] != before[r])
            return "record " + std::to_string(r) + " differs";
    return "intact";
}

// A record write and the Update that puts it on disk: a new game with a new
// player (a keyed write into the library too), a game rewritten longer (its
// body moves to the end) and one rewritten in place. The other games stay;
// the game written is new or old, also when the disk goes part-way through
// a rewrite (the journal puts its groups back at the next open).
TEST_F(FaultInjection, NativeRecordWrite) {
    constexpr std::int32_t kGames = 12;
    const struct {
        const char* row;
        std::int32_t record;  // kWriteAppend: a new game
        std::size_t length;
    } cases[] = {
        {"native write: new game", kWriteAppend, 8},
        // Past the data file's buffer: the body is written during Write.
        {"native write: new game with a long body", kWriteAppend, 50000},
        {"native write: game 4 rewritten longer", 4, 300},
        {"native write: game 4 rewritten in place", 4, 8},
    };
    for (const auto& c : cases) {
        for (const bool sticky : {false, true}) {
            SCOPED_TRACE(std::string(c.row) + (sticky ? ", sticky" : ""));
            const std::int32_t game = c.record == kWriteAppend ? kGames : c.record;
            const auto g = static_cast<std::size_t>(game);
            std::string name, expected;
            std::vector<std::string> before;
            const auto attempt = [&](TFaultPlan plan) {
                name = Fresh("W");
                before = MakeGames(name, kGames);
                TBaseDriver* base = nullptr;
                const TDbRecordPattern pattern = GamePattern();
                // The record holds its library open: it goes before the base.
                auto record = std::make_unique<TDbRecord>(pattern);
                SetGame(*record, game + 100, c.length);
                static_cast<TDbLibRefField&>(record->GetField(0))
                    .LibraryRecord()
                    .GetField(0)
                    .SetText(TString::Copy("New player"));
                expected = Shown(*record);
                return RunUnderFaults(
                    plan, [&] { base = OpenBaseByType(kNativeBase, name); },
                    [&] {
                        base->Write(c.record, *record);
                        base->Update();
                    },
                    [&] {
                        record.reset();
                        CloseBase(base);
                    });
            };
            const auto judge = [&]() -> std::string {
                const TReopened again = ReopenNative(name);
                std::string outcome = Judge(again, before, c.record == kWriteAppend ? -1 : game);
                if (outcome != "intact") return outcome;
                const bool stored = again.rows.size() > g && again.rows[g] == expected;
                const bool old = c.record != kWriteAppend && again.rows[g] == before[g];
                if (again.rows.size() > std::max(before.size(), g + 1)) return "records beyond the count";
                if (c.record == kWriteAppend && again.rows.size() > g && !stored) return "new game torn";
                if (!stored && !old && c.record != kWriteAppend) return "others intact, game written torn";
                return stored ? "intact, game written stored" : "intact, game written not stored";
            };
            for (const TSurvival& r : Sweep(c.row, sticky, attempt, judge))
                EXPECT_EQ(r.outcome.rfind("intact", 0), 0u) << r.fault << ": " << r.outcome;
        }
    }
}

// The stored-byte append of one native base to another, with the players
// the destination lacks appended to its library; the destination's own
// records stay, and the records appended before the failure are whole.
TEST_F(FaultInjection, NativeAppend) {
    constexpr std::int32_t kGames = 10;
    constexpr std::int32_t kAppended = 40;
    for (const bool sticky : {false, true}) {
        SCOPED_TRACE(sticky ? "sticky" : "once");
        std::string name;
        std::vector<std::string> before, appended;
        const auto attempt = [&](TFaultPlan plan) {
            name = Fresh("D");
            before = MakeGames(name, kGames);
            const std::string sourceName = Fresh("S");
            appended = MakeGames(sourceName, kAppended, 1000);
            TBaseDriver* source = nullptr;
            TBaseDriver* destination = nullptr;
            return RunUnderFaults(
                plan,
                [&] {
                    source = OpenBaseByType(kNativeBase, sourceName);
                    destination = OpenBaseByType(kNativeBase, name);
                },
                [&] {
                    std::unique_ptr<TDbSubset> all = TDbSubset::CreateTmp(kAppended);
                    all->IncludeRange(0, kAppended);
                    if (source->AppendAnother(all.get(), *destination, 0, 0, nullptr) != kAppended)
                        FatalError(Err::BaseCorrupted);
                },
                [&] {
                    CloseBase(destination);
                    CloseBase(source);
                });
        };
        const auto judge = [&]() -> std::string {
            const TReopened again = ReopenNative(name);
            const std::string outcome = Judge(again, before);
            if (outcome != "intact") return outcome;
            const std::size_t kept = again.rows.size() - before.size();
            for (std::size_t r = 0; r < kept; ++r)
                if (r >= appended.size() || again.rows[before.size() + r] != appended[r])
                    return "appended record " + std::to_string(r) + " wrong";
            return kept == 0                 ? "intact, none appended"
                   : kept == appended.size() ? "intact, all appended"
                                             : "intact, " + std::to_string(kept) + " appended";
        };
        for (const TSurvival& r : Sweep("native append", sticky, attempt, judge))
            EXPECT_EQ(r.outcome.rfind("intact", 0), 0u) << r.fault << ": " << r.outcome;
    }
}

// Compression of the libraries of a base whose player library starts with
// records no game uses (or those records merged into a used one), failing
// at each write and rename in turn (once, and from then on). The base reopened shows every game with its names: the
// old libraries and references, or the new ones (a compression stopped
// after the new libraries went into the volume is finished by the open),
// or the open reports the damage; never other names in silence.
TEST_F(FaultInjection, LibraryCompression) {
    constexpr std::int32_t kGames = 12;
    const struct {
        const char* row;
        bool inPlace;
        // The unused players merged into a used one instead.
        bool merge;
    } cases[] = {
        {"library compression in place", true, false},
        {"library compression record by record", false, false},
        {"library records merged", false, true},
    };
    for (const auto& c : cases) {
        for (const bool sticky : {false, true}) {
            SCOPED_TRACE(std::string(c.row) + (sticky ? ", sticky" : ""));
            std::string name;
            std::vector<std::string> before;
            const auto attempt = [&](TFaultPlan plan) {
                name = Fresh("C");
                const TDbRecordPattern pattern = GamePattern();
                TBaseDriver* base = CreateBaseByType(kNativeBase, name, pattern);
                {
                    TBaseDriver* players = base->OpenEmbeddedBase(TString::Copy("Players"));
                    TDbRecordPattern p;
                    TDbRecord unused(players->GetRecordPattern(p));
                    for (std::int32_t i = 0; i < 5; ++i) {
                        unused.GetField(0).SetText(TString::Copy("Unused " + std::to_string(i)));
                        players->Write(kWriteAppend, unused);
                    }
                    CloseBase(players);
                }
                {
                    // The record holds the library open until it goes.
                    TDbRecord record(pattern);
                    for (std::int32_t i = 0; i < kGames; ++i) {
                        SetGame(record, i);
                        base->Write(kWriteAppend, record);
                    }
                }
                before = ReadAll(*base);
                CloseBase(base);
                base = nullptr;
                TString temporary;
                const TRun run = RunUnderFaults(
                    plan, [&] { base = OpenBaseByType(kNativeBase, name); },
                    [&] {
                        if (!c.merge) {
                            temporary = CompressLibraries(*base, c.inPlace);
                            return;
                        }
                        TBaseDriver* players = base->OpenEmbeddedBase(TString::Copy("Players"));
                        struct TClose {
                            TBaseDriver* base;
                            ~TClose() { CloseBase(base); }
                        } close{players};
                        std::vector<std::int32_t> replacements(
                            static_cast<std::size_t>(players->RecordCount()));
                        for (std::size_t i = 0; i < replacements.size(); ++i)
                            replacements[i] = i < 5 ? 5 : static_cast<std::int32_t>(i);
                        temporary = MultiChangeRecords(*base, *players, replacements.data());
                    },
                    [&] { CloseBase(base); });
                if (!temporary.View().empty()) EraseBaseFiles(kNativeBase, temporary.View());
                return run;
            };
            const auto judge = [&]() -> std::string {
                const std::string outcome = Judge(ReopenNative(name), before);
                if (outcome != "intact") return outcome;
                // Whatever the open finished stays: a second open shows the
                // same, and the libraries hold no more than before.
                const TReopened again = ReopenNative(name);
                if (again.error || again.rows != before) return "changed on the second open";
                TBaseDriver* players = nullptr;
                std::int32_t count = -1;
                ErrorOf([&] {
                    players = OpenBaseByType(kNativeBase, name + ",Players");
                    count = players->RecordCount();
                });
                if (players) CloseBase(players);
                return count == kPlayers ? "intact, compressed" : "intact, as it was";
            };
            for (const TSurvival& r : Sweep(c.row, sticky, attempt, judge))
                EXPECT_TRUE(r.outcome.rfind("intact", 0) == 0 ||
                            r.outcome.find("on reopen") != std::string::npos)
                    << r.fault << ": " << r.outcome;
        }
    }
}

// A compression whose new libraries and references grow the volume well
// past what was held in memory at the open still puts them in through a
// new volume file and a rename: the base's volume is never written in
// place.
TEST_F(FaultInjection, LibraryCompressionOfALargeVolume) {
    constexpr std::int32_t kGames = 3000;
    const std::string name = Fresh("L");
    const TDbRecordPattern pattern = GamePattern();
    TBaseDriver* base = CreateBaseByType(kNativeBase, name, pattern);
    {
        TBaseDriver* players = base->OpenEmbeddedBase(TString::Copy("Players"));
        TDbRecordPattern p;
        TDbRecord unused(players->GetRecordPattern(p));
        unused.GetField(0).SetText(TString::Copy("Unused"));
        players->Write(kWriteAppend, unused);
        CloseBase(players);
        TDbRecord record(pattern);
        for (std::int32_t i = 0; i < kGames; ++i) {
            SetGame(record, i);
            for (std::int32_t f = 0; f < 2; ++f)
                static_cast<TDbLibRefField&>(record.GetField(f))
                    .LibraryRecord()
                    .GetField(0)
                    .SetText(TString::Copy("Player " + std::to_string(2 * i + f) + " of a long name"));
            base->Write(kWriteAppend, record);
        }
    }
    const std::vector<std::string> before = ReadAll(*base);
    CloseBase(base);
    const auto plan = std::make_shared<TFaultPlan>();
    TString temporary;
    {
        const TFaultInjection injection(plan);
        base = OpenBaseByType(kNativeBase, name);
        plan->armed = true;
        EXPECT_EQ(ErrorOf([&] { temporary = CompressLibraries(*base, true); }), 0u);
        plan->armed = false;
        CloseBase(base);
    }
    EraseBaseFiles(kNativeBase, temporary.View());
    const std::string volume = name.substr(name.rfind('/') + 1) + ".emb";
    EXPECT_EQ(std::count(plan->writeFiles.begin(), plan->writeFiles.end(), volume), 0)
        << "the volume was written in place";
    EXPECT_EQ(std::count(plan->renameFiles.begin(), plan->renameFiles.end(), volume), 2);
    EXPECT_EQ(Judge(ReopenNative(name), before), "intact");
}

// How a child process running an operation ended.
enum class TChildEnd { Completed, Reported, Killed, Crashed };

const char* Named(TChildEnd end) {
    switch (end) {
        case TChildEnd::Completed:
            return "completed";
        case TChildEnd::Reported:
            return "error reported";
        case TChildEnd::Killed:
            return "killed";
        case TChildEnd::Crashed:
            return "crashed";
    }
    return "";
}

// Runs `body` in a child process: it completes (false) or reports an error
// (true), unless it is killed on the way.
TChildEnd InChild(const std::function<bool()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 3;
        try {
            code = body() ? 1 : 0;
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL ? TChildEnd::Killed : TChildEnd::Crashed;
    if (WIFEXITED(status) && WEXITSTATUS(status) <= 1)
        return WEXITSTATUS(status) == 0 ? TChildEnd::Completed : TChildEnd::Reported;
    return TChildEnd::Crashed;
}

// A writer killed, or stopped by a full disk, at each write of an update
// in turn: 10 games appended to a keyed games base (new players among
// them, so the keyed library grows too), one deleted, the update and the
// close. Opened again in the parent, the base holds every game of the last
// completed update and nothing torn: the games appended are all there or
// none, every record reads, the key order is whole, and the next append
// works. With the disk full the failing call reports it.
TEST_F(FaultInjection, InterruptedUpdate) {
    constexpr std::int32_t kGames = 20, kMore = 10;
    const TDbRecordPattern pattern = GamePattern(true);
    const auto makeBase = [&](const std::string& name) {
        TBaseDriver* base = CreateBaseByType(kNativeBase, name, pattern);
        {
            TDbRecord record(pattern);
            for (std::int32_t i = 0; i < kGames; ++i) {
                SetGame(record, i);
                base->Write(kWriteAppend, record);
            }
        }
        base->ToggleDelete(3, 1);
        CloseBase(base);
    };
    const auto update = [&](const std::string& name) {
        bool reported = false;
        TBaseDriver* base = OpenBaseByType(kNativeBase, name);
        {
            TDbRecord record(pattern);
            for (std::int32_t i = kGames; i < kGames + kMore; ++i) {
                SetGame(record, i, 40);
                if (i % 2 == 0)
                    static_cast<TDbLibRefField&>(record.GetField(0))
                        .LibraryRecord()
                        .GetField(0)
                        .SetText(TString::Copy("Newcomer " + std::to_string(i)));
                reported |= ErrorOf([&] { base->Write(kWriteAppend, record); }) != 0;
            }
        }
        reported |= ErrorOf([&] { base->ToggleDelete(kGames + 1, 1); }) != 0;
        reported |= ErrorOf([&] { base->Update(); }) != 0;
        const std::size_t errors = HostRecorder::errors.size();
        CloseBase(base);
        return reported || HostRecorder::errors.size() > errors;
    };
    // The records of the base before and after a clean update.
    const std::string model = Fresh("M");
    makeBase(model);
    const std::vector<std::string> before = ReopenNative(model).rows;
    std::vector<std::string> writes;
    {
        auto plan = std::make_shared<TFaultPlan>();
        const TFaultInjection injection(plan);
        plan->armed = true;
        EXPECT_FALSE(update(model));
        writes = plan->writeFiles;
    }
    const std::vector<std::string> after = ReopenNative(model).rows;
    ASSERT_EQ(before.size(), static_cast<std::size_t>(kGames));
    ASSERT_EQ(after.size(), static_cast<std::size_t>(kGames + kMore));
    ASSERT_GT(writes.size(), 5u);

    const auto judge = [&](const std::string& name) -> std::string {
        const TReopened again = ReopenNative(name);
        if (again.error) return "error " + std::to_string(again.error) + " on reopen";
        if (again.rows != before && again.rows != after)
            return again.rows.size() < before.size() ? "records lost"
                   : again.rows.size() == before.size() || again.rows.size() == after.size()
                       ? "records differ"
                       : std::to_string(again.rows.size()) + " records";
        std::string outcome = again.rows == before ? "before" : "after";
        const std::string error = ReportOf([&] {
            TBaseDriver* base = OpenBaseByType(kNativeBase, name);
            struct TClose {
                TBaseDriver* base;
                ~TClose() { CloseBase(base); }
            } close{base};
            if (!base->IsDeleted(3)) FatalError(Err::BaseCorrupted, "deleted set");
            // The key order: ascending events over every record.
            TDbRecordPattern p;
            TDbRecord record(base->GetRecordPattern(p));
            std::string last;
            for (std::int32_t k = 0; k < base->RecordCount(); ++k) {
                base->Read(base->UnsortedFromSorted(k), record);
                const std::string event = Shown(record);
                if (k > 0 && event.substr(event.find("Event=")) <= last)
                    FatalError(Err::BaseCorrupted, "order");
                last = event.substr(event.find("Event="));
            }
            TDbRecord game(pattern);
            SetGame(game, 500);
            base->Write(kWriteAppend, game);
            base->Update();
        });
        if (!error.empty()) return outcome + ", next append fails (" + error + ")";
        const TReopened last = ReopenNative(name);
        if (last.error || last.rows.size() != again.rows.size() + 1) return outcome + ", next append lost";
        return outcome + ", next append works";
    };

    for (const bool diskFull : {false, true}) {
        std::vector<std::string> table;
        for (std::size_t n = 1; n <= writes.size(); ++n) {
            const std::string fault = std::string(diskFull ? "disk full at" : "killed at") + " write " +
                                      std::to_string(n) + " (" + writes[n - 1] + ")";
            SCOPED_TRACE(fault);
            const std::string name = Fresh("K");
            makeBase(name);
            const TChildEnd end = InChild([&] {
                auto plan = std::make_shared<TFaultPlan>();
                plan->failWrite = static_cast<std::int64_t>(n);
                plan->torn = !diskFull;
                plan->atFault = [diskFull](const std::string& file) {
                    if (!diskFull) ::raise(SIGKILL);
                    // The disk is full from here on: no file grows past its
                    // present size.
                    struct stat st {};
                    ::stat(file.c_str(), &st);
                    std::signal(SIGXFSZ, SIG_IGN);
                    const rlimit limit{static_cast<rlim_t>(st.st_size), static_cast<rlim_t>(st.st_size)};
                    ::setrlimit(RLIMIT_FSIZE, &limit);
                };
                const TFaultInjection injection(plan);
                plan->armed = true;
                return update(name);
            });
            const std::string outcome = judge(name);
            table.push_back(fault + ": " + Named(end) + " -> " + outcome);
            EXPECT_TRUE(end == (diskFull ? TChildEnd::Reported : TChildEnd::Killed) ||
                        (diskFull && end == TChildEnd::Completed && outcome.rfind("after", 0) == 0))
                << Named(end);
            EXPECT_TRUE(outcome == "before, next append works" || outcome == "after, next append works")
                << outcome;
        }
        if (std::getenv("VQ_FAULT_TABLE")) {
            std::printf("update interrupted in a child process, %s\n",
                        diskFull ? "disk full from the write on" : "killed at the write");
            for (const std::string& row : table) std::printf("    %s\n", row.c_str());
        }
    }
}

// Another process holds a base open: opening, erasing and creating it are
// refused with 506 and leave it alone; once the owner has closed it, each
// succeeds.
TEST_F(FaultInjection, AnotherProcessHoldsTheBase) {
    const std::string name = Fresh("H");
    MakeGames(name, 5);
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The owner: holds the base open while the parent tries, then
        // appends 10 games and closes.
        int code = 1;
        try {
            TBaseDriver* base = OpenBaseByType(kNativeBase, name);
            char go = 0;
            if (::write(toParent[1], "o", 1) == 1 && ::read(toChild[0], &go, 1) == 1) {
                {
                    const TDbRecordPattern pattern = GamePattern();
                    TDbRecord record(pattern);
                    for (std::int32_t i = 0; i < 10; ++i) {
                        SetGame(record, 100 + i);
                        base->Write(kWriteAppend, record);
                    }
                }
                CloseBase(base);
                code = HostRecorder::errors.empty() ? 0 : 1;
            }
        } catch (...) {}
        ::_exit(code);
    }
    char opened = 0;
    ASSERT_EQ(::read(toParent[0], &opened, 1), 1);
    const TDbRecordPattern pattern = GamePattern();
    const struct {
        const char* call;
        std::function<void()> run;
    } calls[] = {
        {"open", [&] { CloseBase(OpenBaseByType(kNativeBase, name)); }},
        {"erase", [&] { EraseBaseFiles(kNativeBase, name); }},
        {"create", [&] { CloseBase(CreateBaseByType(kNativeBase, name, pattern)); }},
    };
    for (const auto& c : calls) EXPECT_EQ(ErrorOf(c.run), 506u) << c.call << " while the other holds it";
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the owner's appends and close";
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
    const TReopened again = ReopenNative(name);
    EXPECT_EQ(again.error, 0u);
    EXPECT_EQ(again.rows.size(), 15u) << "the owner's games";
    for (const auto& c : calls) EXPECT_EQ(ErrorOf(c.run), 0u) << c.call << " after the owner closed";
}

// A library whose header has another format version stays unopened: it
// is reported (904) and not handed out, and the base itself still updates
// and closes; nothing calls through the unopened library.
TEST_F(FaultInjection, LibraryOfAnotherVersion) {
    const std::string name = Fresh("V");
    MakeGames(name, 5);
    std::vector<std::uint8_t> volume = ReadWholeFile(name + ".emb");
    const std::string banner = kNativeVersionBanner;
    const auto at = std::search(volume.begin(), volume.end(), banner.begin(), banner.end());
    ASSERT_NE(at, volume.end());
    *(at + static_cast<std::ptrdiff_t>(banner.size()) - 1) ^= 1;
    WriteWholeFile(name + ".emb", volume);
    TBaseDriver* base = OpenBaseByType(kNativeBase, name);
    ASSERT_NE(base, nullptr);
    EXPECT_NE(HostRecorder::dialogs.size() + HostRecorder::errors.size(), 0u) << "904 reported";
    EXPECT_NE(ErrorOf([&] { CloseBase(OpenBaseByType(kNativeBase, name + ",Players")); }), 0u)
        << "the library is not handed out";
    EXPECT_EQ(ErrorOf([&] { base->Update(); }), 0u);
    CloseBase(base);
}

// A PGN game rewritten through a new file and a rename: after a failure the
// file is as it was, and the driver still reads every game.
TEST_F(FaultInjection, PgnRewrite) {
    constexpr std::int32_t kGames = 2000;
    std::string text;
    for (std::int32_t g = 0; g < kGames; ++g)
        text += "[Event \"Event " + std::to_string(g) + "\"]\n[White \"" + Player(g % kPlayers) +
                "\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n\n";
    const auto slots = [](TPgnBase& base) {
        std::vector<std::string> rows;
        for (std::int32_t g = 0; g < base.RecordCount(); ++g) {
            std::string row;
            for (const TPgnSlot& s : base.ReadSlots(g)) row += s.name + "=" + s.value + "|";
            rows.push_back(row);
        }
        return rows;
    };
    std::vector<std::string> before;
    {
        const std::string name = Fresh("P");
        vqtesting::WriteText(name + ".pgn", text);
        TPgnBase base(TString::Copy(name));
        before = slots(base);
    }
    const struct {
        const char* row;
        std::int32_t game;
        bool sticky;
    } cases[] = {
        {"PGN rewrite of the first game", 0, false},
        {"PGN rewrite of a middle game", kGames / 2, true},
        {"PGN rewrite of the last game", kGames - 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        std::string name;
        std::vector<std::string> readAfter;
        const auto attempt = [&](TFaultPlan plan) {
            name = Fresh("P");
            vqtesting::WriteText(name + ".pgn", text);
            std::unique_ptr<TPgnBase> base;
            return RunUnderFaults(
                plan, [&] { base = std::make_unique<TPgnBase>(TString::Copy(name)); },
                [&] {
                    const TDbRecordPattern pattern = PatternOf(*base);
                    TDbRecord record(pattern);
                    base->Read(c.game, record);
                    record.GetField(0).SetText(TString::Copy("A much longer event name than before"));
                    base->Write(c.game, record);
                },
                [&] {
                    readAfter = slots(*base);
                    base.reset();
                });
        };
        const auto judge = [&] {
            std::string outcome =
                vqtesting::ReadText(name + ".pgn") == text ? "file as it was" : "file changed";
            outcome += readAfter == before ? ", driver reads every game" : ", driver reads other games";
            TPgnBase again(TString::Copy(name));
            if (slots(again) != before) outcome += ", games differ on reopen";
            return outcome;
        };
        const std::vector<TSurvival> rows = Sweep(c.row, c.sticky, attempt, judge);
        EXPECT_GE(rows.size(), 3u);
        for (const TSurvival& r : rows)
            EXPECT_EQ(r.outcome, "file as it was, driver reads every game") << r.fault;
    }
}

}  // namespace
}  // namespace vqdb::test
