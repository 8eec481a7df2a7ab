// Native bases after a writer that stops anywhere. A writer process runs a
// seeded mix of appends, rewrites (longer, so that the body moves, and
// shorter, in place), deletes and updates over a games base (with and
// without a key) and is killed at a random moment, or runs under a file-size
// limit, or on a small file system that fills up. Opened again, the base
// must hold exactly what it held after the writer's last update that
// completed (or after the update in flight), every record whole and
// readable, the key order whole, and a further append must work; under the
// limits each write that did not reach the disk must have failed.
//
// A second writer leaves writes uncommitted and then maintains the base:
// compresses its libraries, merges players or builds its tree, and is
// killed at moments spread over that run (MaintenanceKilledAtSpreadMoments).
//
// VQ_CRASH_ROUNDS sets the rounds of each kind (the killed writer, the
// file-size limits, the file system sizes, each maintenance; by default 10,
// 8, 8 and 6); VQ_CRASH_REPORT=1 prints the figures.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/bases/LibraryMaintenance.h"
#include "db/bases/TBaseChecker.h"
#include "db/bases/TNativeBase.h"
#include "db/core/tests/HostRecorder.h"
#include "db/core/tests/StorageTestSupport.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbLibRefField.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/record/TOpenBaseTable.h"
#include "db/records/trees/BaseTree.h"
#include "testing/InChild.h"
#include "testing/RequireTool.h"

namespace vqdb::test {
namespace {

constexpr std::int32_t kCcStartGames = 12;
constexpr std::int32_t kCcOps = 60;

void CcStartBases() {
    static const bool started = [] {
        if (!OpenBaseTable()) CreateOpenBaseTable();
        RegisterNativeBaseType();
        return true;
    }();
    (void)started;
}

// White as a reference into the keyed "Players" library, the event (a
// variable group; with `keyed` the base's key) and the round (the fixed
// group).
TDbRecordPattern CcPattern(bool keyed) {
    TDbRecordPattern players;
    TFieldDesc name;
    name.type = kStringField;
    name.name = TString::Copy("~3");
    name.flags = kFlagKey;
    players.Add(name);
    TDbRecordPattern pattern;
    TFieldDesc white;
    white.type = kLibRefField;
    white.name = TString::Copy("~1");
    white.subtype = TString::Copy("Players");
    white.subpattern = std::make_unique<TDbRecordPattern>(players);
    pattern.Add(white);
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

// One step of the writer. `pick` chooses the record among those the base
// holds at that moment.
struct TCcOp {
    char kind = 'U';  // A append, W rewrite, D delete (toggle), U update
    std::uint32_t pick = 0;
    std::size_t length = 8;
    bool newcomer = false;
};

std::vector<TCcOp> CcOps(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<TCcOp> ops(kCcOps);
    const std::size_t lengths[] = {8, 12, 40, 300, 2000, 45000};
    for (std::size_t i = 0; i + 1 < ops.size(); ++i) {
        TCcOp& op = ops[i];
        const std::uint32_t r = random() % 100;
        op.kind = r < 35 ? 'A' : r < 75 ? 'W' : r < 87 ? 'D' : 'U';
        op.pick = static_cast<std::uint32_t>(random());
        const std::uint32_t l = random() % 100;
        op.length = lengths[l < 30 ? 0 : l < 55 ? 1 : l < 75 ? 2 : l < 90 ? 3 : l < 98 ? 4 : 5];
        op.newcomer = random() % 6 == 0;
    }
    ops.back().kind = 'U';
    return ops;
}

// What the writer stores for step i (and for the games of the start).
struct TCcRow {
    std::string white;
    std::string event;
    std::int32_t round = 0;
    bool deleted = false;

    bool operator==(const TCcRow&) const = default;
};

TCcRow CcRowOf(std::int32_t i, const TCcOp& op) {
    TCcRow row;
    row.white = op.newcomer ? "Newcomer " + std::to_string(i) : "Player " + std::to_string(i % 5);
    row.event = "Event " + std::to_string(i) + " ";
    row.event.resize(std::max(row.event.size(), op.length), static_cast<char>('a' + i % 26));
    row.round = i;
    return row;
}

void CcSet(TDbRecord& record, const TCcRow& row) {
    static_cast<TDbLibRefField&>(record.GetField(0))
        .LibraryRecord()
        .GetField(0)
        .SetText(TString::Copy(row.white));
    record.GetField(1).SetText(TString::Copy(row.event));
    record.GetField(2).SetInt(row.round);
}

std::vector<TCcRow> CcStartRows() {
    std::vector<TCcRow> rows;
    for (std::int32_t i = 0; i < kCcStartGames; ++i) rows.push_back(CcRowOf(1000 + i, TCcOp{}));
    return rows;
}

void CcMakeBase(const std::string& name, bool keyed) {
    const TDbRecordPattern pattern = CcPattern(keyed);
    TBaseDriver* base = CreateBaseByType(kNativeBase, name, pattern);
    {
        TDbRecord record(pattern);
        for (const TCcRow& row : CcStartRows()) {
            CcSet(record, row);
            base->Write(kWriteAppend, record);
        }
    }
    CloseBase(base);
}

// The writer, in a child process: 'S' once the base is open, then per step
// '1' (done) or '0' (an error reported), then 'E' after the close.
[[noreturn]] void CcWriter(const std::string& name, bool keyed, const std::vector<TCcOp>& ops, int out,
                           rlim_t sizeLimit) {
    const auto say = [out](char c) {
        if (::write(out, &c, 1) != 1) ::_exit(4);
    };
    TBaseDriver* base = nullptr;
    if (ErrorOf([&] { base = OpenBaseByType(kNativeBase, name); }) != 0 || !base) ::_exit(3);
    if (sizeLimit != 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{sizeLimit, sizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    say('S');
    {
        const TDbRecordPattern pattern = CcPattern(keyed);
        TDbRecord record(pattern);
        for (std::size_t i = 0; i < ops.size(); ++i) {
            const TCcOp& op = ops[i];
            const std::int32_t count = base->RecordCount();
            const auto r =
                static_cast<std::int32_t>(count > 0 ? op.pick % static_cast<std::uint32_t>(count) : 0);
            const std::uint32_t error = ErrorOf([&] {
                switch (op.kind) {
                    case 'A':
                    case 'W':
                        CcSet(record, CcRowOf(static_cast<std::int32_t>(i), op));
                        base->Write(op.kind == 'A' || count == 0 ? kWriteAppend : r, record);
                        break;
                    case 'D':
                        if (count > 0) base->ToggleDelete(r, 1);
                        break;
                    default:
                        base->Update();
                }
            });
            say(error == 0 ? '1' : '0');
        }
    }
    CloseBase(base);
    say('E');
    ::_exit(0);
}

// The states the base may be found in after the writer's reported steps:
// the last committed one, and the one an update in flight (or the close)
// may have committed.
std::vector<std::vector<TCcRow>> CcAllowed(const std::vector<TCcOp>& ops, const std::string& said) {
    std::vector<TCcRow> state = CcStartRows();
    std::vector<TCcRow> committed = state;
    bool poisoned = false;
    const std::string steps = said.size() > 1 && said[0] == 'S' ? said.substr(1) : std::string();
    std::size_t i = 0;
    for (; i < ops.size() && i < steps.size() && steps[i] != 'E'; ++i) {
        const TCcOp& op = ops[i];
        const bool ok = steps[i] == '1';
        const auto count = static_cast<std::uint32_t>(state.size());
        const std::size_t r = count > 0 ? op.pick % count : 0;
        switch (op.kind) {
            case 'A':
            case 'W':
                if (ok) {
                    TCcRow row = CcRowOf(static_cast<std::int32_t>(i), op);
                    if (op.kind == 'A' || count == 0) {
                        state.push_back(row);
                    } else {
                        row.deleted = state[r].deleted;
                        state[r] = row;
                    }
                } else if (op.kind == 'W' && count > 0) {
                    poisoned = true;
                }
                break;
            case 'D':
                if (ok && count > 0) state[r].deleted = !state[r].deleted;
                break;
            default:
                if (ok) committed = state;
        }
    }
    std::vector<std::vector<TCcRow>> allowed{committed};
    const bool finished = i == ops.size();
    // An update in flight, or the close after the last step.
    if (!poisoned && state != committed && (finished || ops[i].kind == 'U')) allowed.push_back(state);
    return allowed;
}

struct TCcFigures {
    std::int64_t rounds = 0;
    std::int64_t killed = 0;
    std::int64_t stepsDone = 0;
    std::int64_t errorsAtWrite = 0;
    std::int64_t errorsAtUpdate = 0;
    std::int64_t recordsChecked = 0;
    // Rounds that found the base as the update in flight (or the close)
    // left it, not at the last update reported.
    std::int64_t inFlight = 0;
    std::int64_t failures = 0;
    // The writer's time from the open to the end of its close, unhindered.
    std::int64_t runMicros = 0;
};

// The base as found: its rows, or what stops reading them.
std::string CcRead(const std::string& name, bool keyed, std::vector<TCcRow>& rows) {
    rows.clear();
    TBaseDriver* base = nullptr;
    const std::string error = ReportOf([&] {
        base = OpenBaseByType(kNativeBase, name);
        TDbRecordPattern pattern;
        TDbRecord record(base->GetRecordPattern(pattern));
        for (std::int32_t r = 0; r < base->RecordCount(); ++r) {
            base->Read(r, record);
            TCcRow row;
            for (std::int32_t f = 0; f < record.Count(); ++f) {
                TDbField& field = record.GetField(f);
                const std::string fieldName = field.Desc().name.ToStdString();
                if (fieldName == "~1")
                    row.white = static_cast<TDbLibRefField&>(field)
                                    .LibraryRecord()
                                    .GetField(0)
                                    .AsText()
                                    .ToStdString();
                else if (fieldName == "Event")
                    row.event = field.AsText().ToStdString();
                else
                    row.round = field.GetInt();
            }
            row.deleted = base->IsDeleted(r);
            rows.push_back(row);
        }
        if (keyed) {
            std::string last;
            for (std::int32_t k = 0; k < base->RecordCount(); ++k) {
                const std::int32_t r = base->UnsortedFromSorted(k);
                if (r < 0 || r >= base->RecordCount() ||
                    (k > 0 && rows[static_cast<std::size_t>(r)].event <= last))
                    FatalError(Err::BaseCorrupted, "key order");
                last = rows[static_cast<std::size_t>(r)].event;
            }
        }
        // The next append goes on the base as found.
        TDbRecord game(CcPattern(keyed));
        CcSet(game, CcRowOf(9999, TCcOp{}));
        base->Write(kWriteAppend, game);
        base->Update();
    });
    if (base) CloseBase(base);
    return error;
}

// A writer's run in a child process: what it said on its pipe ('S' once
// the base is open, 'E' at the end), how it ended and its time from 'S' to
// 'E'.
struct TCcRun {
    std::string said;
    int status = 0;
    bool killed = false;
    std::int64_t micros = 0;
};

// Runs `writer` (handed the pipe's writing end; it must not return) in a
// child process, killed `killAfter` microseconds after it said 'S' when
// that is not negative.
TCcRun CcRunWriter(const std::function<void(int)>& writer, std::int64_t killAfter) {
    TCcRun run;
    int fds[2];
    if (::pipe(fds) != 0) {
        run.said = "no pipe";
        return run;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        writer(fds[1]);
        ::_exit(5);
    }
    ::close(fds[1]);
    char c = 0;
    auto opened = std::chrono::steady_clock::now();
    while (::read(fds[0], &c, 1) == 1) {
        run.said.push_back(c);
        if (c == 'S') opened = std::chrono::steady_clock::now();
        if (c == 'S' && killAfter >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(killAfter));
            ::kill(pid, SIGKILL);
            run.killed = true;
        }
        if (c == 'E')
            run.micros = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - opened)
                             .count();
    }
    ::close(fds[0]);
    while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {}
    return run;
}

// Runs the writer (killed after `killAfter` microseconds when not
// negative) and judges the base: "" when it is as allowed.
std::string CcRound(const std::string& name, bool keyed, std::uint32_t seed, std::int64_t killAfter,
                    rlim_t sizeLimit, TCcFigures& figures) {
    CcMakeBase(name, keyed);
    const std::vector<TCcOp> ops = CcOps(seed);
    const TCcRun run = CcRunWriter([&](int out) { CcWriter(name, keyed, ops, out, sizeLimit); }, killAfter);
    const std::string& said = run.said;
    const bool killed = run.killed;
    if (run.micros > 0) figures.runMicros = run.micros;
    if (!killed && !(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0))
        return "writer ended with status " + std::to_string(run.status) + " after '" + said + "'";
    ++figures.rounds;
    if (killed && !(said.size() > 1 && said.back() == 'E')) ++figures.killed;
    for (std::size_t i = 1; i < said.size() && i <= ops.size(); ++i) {
        ++figures.stepsDone;
        if (said[i] == '0') ++(ops[i - 1].kind == 'U' ? figures.errorsAtUpdate : figures.errorsAtWrite);
    }
    const std::vector<std::vector<TCcRow>> allowed = CcAllowed(ops, said);
    std::vector<TCcRow> rows;
    const std::string error = CcRead(name, keyed, rows);
    figures.recordsChecked += static_cast<std::int64_t>(rows.size());
    std::string outcome;
    if (!error.empty()) {
        outcome = "reopened: " + error;
    } else if (std::find(allowed.begin(), allowed.end(), rows) == allowed.end()) {
        outcome = std::to_string(rows.size()) + " records, not a committed state (allowed " +
                  std::to_string(allowed.front().size()) + " or " + std::to_string(allowed.back().size()) +
                  ")";
        for (std::size_t r = 0; r < rows.size() && r < allowed.front().size(); ++r)
            if (!(rows[r] == allowed.front()[r])) {
                outcome += "; first difference at record " + std::to_string(r) + ": round " +
                           std::to_string(rows[r].round) + " event " + rows[r].event.substr(0, 20) +
                           " white " + rows[r].white;
                break;
            }
    } else if (allowed.size() == 2 && rows == allowed.back()) {
        ++figures.inFlight;
    }
    if (!outcome.empty()) {
        ++figures.failures;
        return "seed " + std::to_string(seed) +
               (killed ? ", killed after " + std::to_string(killAfter) + " us" : "") +
               (sizeLimit ? ", size limit " + std::to_string(sizeLimit) : "") + ", steps '" + said +
               "': " + outcome;
    }
    return "";
}

// The rounds of each kind (VQ_CRASH_ROUNDS, else `quick`).
std::int32_t CcRounds(std::int32_t quick) {
    const char* text = std::getenv("VQ_CRASH_ROUNDS");
    const int rounds = text ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : quick;
}

void CcReport(const char* what, const TCcFigures& f) {
    if (!std::getenv("VQ_CRASH_REPORT")) return;
    std::printf(
        "%s: %lld rounds, %lld killed mid-run, %lld steps done, errors at write %lld, at update %lld, "
        "%lld records checked, %lld found as the update in flight left them, %lld failures\n",
        what, static_cast<long long>(f.rounds), static_cast<long long>(f.killed),
        static_cast<long long>(f.stepsDone), static_cast<long long>(f.errorsAtWrite),
        static_cast<long long>(f.errorsAtUpdate), static_cast<long long>(f.recordsChecked),
        static_cast<long long>(f.inFlight), static_cast<long long>(f.failures));
}

// The largest file of the base.
rlim_t CcLargestFile(const std::string& name) {
    rlim_t largest = 0;
    for (const char* ext : {".rvx", ".emb", ".axx", ".dxx", ".iii", ".a01", ".d00", ".d01"}) {
        struct stat st {};
        if (::stat((name + ext).c_str(), &st) == 0)
            largest = std::max<rlim_t>(largest, static_cast<rlim_t>(st.st_size));
    }
    return largest;
}

class CrashConsistency : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        CcStartBases();
        SetMessageDlg(HostRecorder::OnDialog);
    }

    ScratchFolder folder_;
    int serial_ = 0;
    std::string Fresh(const char* leaf) { return folder_ / (leaf + std::to_string(serial_++)); }
};

TEST_F(CrashConsistency, WriterKilledAtRandomMoments) {
    const std::int32_t rounds = CcRounds(10);
    for (const bool keyed : {false, true}) {
        TCcFigures figures;
        // How long an unhindered writer takes sets the range of the kills:
        // the fastest of three runs, so that a run slowed by a loaded machine
        // does not put the kills past the end of faster ones.
        std::int64_t span = 0;
        for (int run = 0; run < 3; ++run) {
            TCcFigures timing;
            EXPECT_EQ(CcRound(Fresh("T"), keyed, 1, -1, 0, timing), "");
            span = run == 0 ? timing.runMicros : std::min(span, timing.runMicros);
        }
        std::mt19937 random(keyed ? 77 : 7);
        for (std::int32_t round = 0; round < rounds; ++round) {
            const std::uint32_t seed = 100 + static_cast<std::uint32_t>(round);
            const std::int64_t after = static_cast<std::int64_t>(
                random() % static_cast<std::uint32_t>(std::max<std::int64_t>(span, 1000)));
            EXPECT_EQ(CcRound(Fresh("K"), keyed, seed, after, 0, figures), "") << (keyed ? "keyed" : "plain");
        }
        CcReport(keyed ? "killed writer, keyed base" : "killed writer, plain base", figures);
        EXPECT_GT(figures.killed, rounds / 4) << "most kills should land inside the run";
    }
}

TEST_F(CrashConsistency, WriterUnderAFileSizeLimit) {
    const std::int32_t rounds = CcRounds(8);
    for (const bool keyed : {false, true}) {
        // The files' sizes at the start and after an unhindered run set the
        // range of the limits.
        const std::string probe = Fresh("P");
        CcMakeBase(probe, keyed);
        const rlim_t low = CcLargestFile(probe);
        TCcFigures unhindered;
        ASSERT_EQ(CcRound(probe, keyed, 5, -1, 0, unhindered), "");
        const rlim_t high = CcLargestFile(probe);
        ASSERT_GT(high, low);
        TCcFigures figures;
        for (std::int32_t i = 0; i < rounds; ++i) {
            const rlim_t limit = low + (high - low) * static_cast<rlim_t>(i) / static_cast<rlim_t>(rounds);
            EXPECT_EQ(CcRound(Fresh("L"), keyed, 5, -1, limit, figures), "") << (keyed ? "keyed" : "plain");
        }
        CcReport(keyed ? "file-size limit, keyed base" : "file-size limit, plain base", figures);
        EXPECT_GT(figures.errorsAtWrite, 0);
    }
}

// A small file system of its own (a tmpfs in a mount namespace of a child
// process) filled up by the writer, at sizes from nearly full at the start
// to roomy.
TEST_F(CrashConsistency, WriterOnASmallFileSystem) {
    const std::int32_t rounds = CcRounds(8);
    const std::string mountPoint = Fresh("fs");
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
    const std::string outcome = vqtesting::InChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "no mount namespace";
        std::string failures;
        TCcFigures figures;
        std::int32_t made = 0;
        for (std::int32_t i = 0; i < rounds; ++i) {
            const std::string size = "size=" + std::to_string(64 + i * 192 / rounds) + "k";
            if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, size.c_str()) != 0) return "no tmpfs";
            const std::string name = mountPoint + "/B";
            if (ErrorOf([&] { CcMakeBase(name, i % 2 == 1); }) == 0) {
                ++made;
                const std::string failure = CcRound(name, i % 2 == 1, 5, -1, 0, figures);
                if (!failure.empty()) failures += size + ": " + failure + "\n";
            }
            ::umount2(mountPoint.c_str(), MNT_DETACH);
        }
        CcReport("small file system", figures);
        std::fflush(stdout);
        if (made < rounds / 2) failures += "only " + std::to_string(made) + " bases made\n";
        if (figures.errorsAtWrite + figures.errorsAtUpdate == 0)
            failures += "the file system never filled up\n";
        return failures.empty() ? "ok" : failures;
    });
    if (outcome == "no mount namespace" || outcome == "no tmpfs") {
        if (vqtesting::CiRequired()) FAIL() << outcome;
        GTEST_SKIP() << outcome;
    }
    EXPECT_EQ(outcome, "ok");
}

// The maintenance writer: on a committed base of kCcStartGames games (whose
// player library also holds "Unused", a name no game has), it rewrites
// games 0-5 with new players and appends four, commits nothing, runs the
// maintenance ('I' compression in place, 'R' record by record, 'M' a merge
// of "Unused", 'T' the tree), appends one game more and closes.
constexpr std::int32_t kMtRewritten = 6;
constexpr std::int32_t kMtAppended = 4;

TCcRow MtRow(std::int32_t i) {
    TCcOp op;
    op.newcomer = true;
    op.length = 12;
    return CcRowOf(2000 + i, op);
}

void MtMakeBase(const std::string& name) {
    CcMakeBase(name, false);
    TBaseDriver* base = OpenBaseByType(kNativeBase, name);
    TDbRecord record(CcPattern(false));
    TCcRow unused = CcStartRows()[0];
    unused.white = "Unused";
    CcSet(record, unused);
    base->Write(0, record);
    CcSet(record, CcStartRows()[0]);
    base->Write(0, record);
    CloseBase(base);
}

// The states the base may be found in: before the writes, after them (the
// maintenance commits them first), after the close.
std::vector<std::vector<TCcRow>> MtStates() {
    std::vector<std::vector<TCcRow>> states{CcStartRows()};
    std::vector<TCcRow> written = states[0];
    for (std::int32_t i = 0; i < kMtRewritten; ++i) written[static_cast<std::size_t>(i)] = MtRow(i);
    for (std::int32_t i = 0; i < kMtAppended; ++i) written.push_back(MtRow(kMtRewritten + i));
    states.push_back(written);
    written.push_back(MtRow(99));
    states.push_back(written);
    return states;
}

[[noreturn]] void MtWriter(const std::string& name, char kind, int out) {
    const auto say = [out](char c) {
        if (::write(out, &c, 1) != 1) ::_exit(4);
    };
    TBaseDriver* base = nullptr;
    if (ErrorOf([&] { base = OpenBaseByType(kNativeBase, name); }) != 0 || !base) ::_exit(3);
    say('S');
    const std::uint32_t error = ErrorOf([&] {
        TDbRecord record(CcPattern(false));
        for (std::int32_t i = 0; i < kMtRewritten + kMtAppended; ++i) {
            CcSet(record, MtRow(i));
            base->Write(i < kMtRewritten ? i : kWriteAppend, record);
        }
        if (kind == 'I' || kind == 'R') {
            EraseBaseFiles(kNativeBase, CompressLibraries(*base, kind == 'I').View());
        } else if (kind == 'M') {
            TBaseDriver* players = base->OpenEmbeddedBase(TString::Copy("Players"));
            TDbRecordPattern pattern;
            TDbRecord entry(players->GetRecordPattern(pattern));
            std::vector<std::int32_t> merge(static_cast<std::size_t>(players->RecordCount()), -1);
            for (std::int32_t r = 0; r < players->RecordCount(); ++r) {
                players->Read(r, entry);
                if (entry.GetField(0).AsText().ToStdString() == "Unused")
                    merge[static_cast<std::size_t>(r)] = r == 0 ? 1 : 0;
            }
            const TString temporary = MultiChangeRecords(*base, *players, merge.data());
            CloseBase(players);
            if (temporary.View().empty()) FatalError(Err::BaseCorrupted, "no merge");
            EraseBaseFiles(kNativeBase, temporary.View());
        } else if (BuildBaseTree(*base) != 1) {
            FatalError(Err::BaseCorrupted, "no tree");
        }
        CcSet(record, MtRow(99));
        base->Write(kWriteAppend, record);
    });
    say(error == 0 ? '1' : '0');
    CloseBase(base);
    say('E');
    ::_exit(0);
}

// The base as found: its rows, and the records its tree lists (empty
// without a tree); or what stops reading them.
std::string MtRead(const std::string& name, std::vector<TCcRow>& rows, std::vector<std::int32_t>& tree) {
    tree.clear();
    // The rows as found (a game appended after them).
    const std::string error = CcRead(name, false, rows);
    if (!error.empty()) return error;
    TBaseDriver* base = nullptr;
    return ReportOf([&] {
        base = OpenBaseByType(kNativeBase, name);
        struct TClose {
            TBaseDriver*& base;
            ~TClose() {
                if (base) CloseBase(base);
            }
        } close{base};
        if (CheckBaseTree(*base) != 1) return;
        const std::unique_ptr<TArrayFile> index(OpenBaseTreeIndex(*base));
        for (std::int32_t k = 0; k < index->Count(); ++k) tree.push_back(index->ReadInt32At(k) & 0xFFFFFF);
        index->Close();
        std::sort(tree.begin(), tree.end());
    });
}

// One round: the writer of that kind killed after `killAfter` microseconds
// (not at all when negative); "" when the base is as allowed.
std::string MtRound(const std::string& name, char kind, std::int64_t killAfter, std::int64_t& runMicros,
                    bool& killedInside) {
    MtMakeBase(name);
    const TCcRun run = CcRunWriter([&](int out) { MtWriter(name, kind, out); }, killAfter);
    const std::string& said = run.said;
    runMicros = run.micros;
    if (killAfter < 0 && !(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 && said == "S1E"))
        return "writer ended with status " + std::to_string(run.status) + " after '" + said + "'";
    killedInside = said == "S";
    const std::string at = std::string(1, kind) +
                           (killAfter >= 0 ? ", killed after " + std::to_string(killAfter) + " us" : "") +
                           ", steps '" + said + "': ";
    std::vector<TCcRow> rows;
    std::vector<std::int32_t> tree;
    const std::string error = MtRead(name, rows, tree);
    if (!error.empty()) return at + "reopened: " + error;
    const std::vector<std::vector<TCcRow>> states = MtStates();
    const auto state = std::find(states.begin(), states.end(), rows);
    if (state == states.end()) {
        std::string outcome = at + std::to_string(rows.size()) + " records, not a committed state";
        for (std::size_t r = 0; r < rows.size() && r < states[0].size(); ++r)
            if (!(rows[r] == states[0][r]) && !(rows[r] == states[1][r])) {
                outcome += "; record " + std::to_string(r) + ": round " + std::to_string(rows[r].round) +
                           " white " + rows[r].white;
                break;
            }
        return outcome;
    }
    // A tree lists the games of the state it was built from, which the base
    // still holds.
    if (!tree.empty()) {
        std::vector<std::int32_t> built(states[1].size());
        std::iota(built.begin(), built.end(), 0);
        if (kind != 'T' || tree != built || state == states.begin())
            return at + "a tree of " + std::to_string(tree.size()) + " games over a base of " +
                   std::to_string(rows.size());
    }
    TBaseChecker checker;
    std::unique_ptr<TDbSubset> passed = TDbSubset::CreateTmp(static_cast<std::int32_t>(rows.size()) + 8);
    const std::string log = name + ".check.log";
    bool whole = false;
    const std::string failure = ReportOf([&] { whole = checker.Run(name, log.c_str(), *passed, false); });
    if (!failure.empty() || !whole) return at + "the check fails " + failure;
    return "";
}

TEST_F(CrashConsistency, MaintenanceKilledAtSpreadMoments) {
    const std::int32_t rounds = CcRounds(6);
    for (const char kind : {'I', 'R', 'M', 'T'}) {
        SCOPED_TRACE(std::string(1, kind));
        std::int64_t span = 0;
        for (int run = 0; run < 3; ++run) {
            std::int64_t micros = 0;
            bool inside = false;
            ASSERT_EQ(MtRound(Fresh("U"), kind, -1, micros, inside), "");
            span = run == 0 ? micros : std::min(span, micros);
        }
        std::int32_t inside = 0;
        for (std::int32_t round = 0; round < rounds; ++round) {
            // Spread evenly over the unhindered run, from the open on.
            const std::int64_t after = span * (2 * round + 1) / (2 * rounds);
            std::int64_t micros = 0;
            bool killedInside = false;
            EXPECT_EQ(MtRound(Fresh("N"), kind, after, micros, killedInside), "");
            inside += killedInside;
        }
        if (std::getenv("VQ_CRASH_REPORT"))
            std::printf("maintenance %c: run %lld us, %d of %d kills inside the run\n", kind,
                        static_cast<long long>(span), inside, rounds);
        EXPECT_GT(inside, 0) << "kills should land inside the run";
    }
}

}  // namespace
}  // namespace vqdb::test
