// The WinBoard adapter: the child process and its pipes, the start, and the
// paced command lines (the reading of the output is in TWinboardOutput.cpp).
#include "engines/TWinboardEngine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "base/ChildProcess.h"
#include "base/Cores.h"
#include "base/Files.h"
#include "base/Text.h"
#include "chess/CommonX.h"
#include "chess/Pieces.h"
#include "chess/Squares.h"
#include "chess/TLine.h"
#include "chess/TNotaMoveText.h"
#include "engines/EngineDebug.h"

namespace vqengines {

namespace {

// Bytes asked of the kernel for the program's input pipe; the larger it is, the more lines can
// queue there before SendLine has to wait.
constexpr int kInputPipeSize = 100000;
// Counted in steps of 10 ms, so AfterStart waits 5 seconds when no hold is running.
constexpr int kDrainPolls = 500;
constexpr std::chrono::milliseconds kWriteWait{1000};
constexpr std::chrono::milliseconds kFirstPingGap{100};
constexpr std::chrono::milliseconds kLaterPingGap{500};
constexpr std::chrono::milliseconds kFeatureGrace{200};
// How long "feature done=0" holds the start: a program still loading on a
// busy machine, not one that never ends its features.
constexpr std::chrono::seconds kFeatureHold{60};

// Writing to a program that has ended raises SIGPIPE, whose default action would end this whole
// process. Ignored, the write fails with an error instead and SendLine gives up on the line. The
// setting is process-wide, so once is enough.
void IgnoreSigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

bool StartsWith(std::string_view s, std::string_view p) {
    return s.starts_with(p);
}

bool Contains(std::string_view s, std::string_view p) {
    return s.find(p) != std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
    return vqbase::Trim(s, vqbase::Blanks::WhiteSpace);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A folder inside the engine's folder: no absolute path, no "..".
bool IsInsideFolder(const std::string& relative) {
    // An empty name is refused too, as it would stand for the folder itself. The loop compares
    // whole path parts, so "a..b" is accepted and "a/../b" is not.
    if (relative.empty() || relative.front() == '/') return false;
    for (const auto& part : std::filesystem::path(relative))
        if (part == "..") return false;
    return true;
}

}  // namespace

// Blanks part the arguments, and quotes only protect blanks; they may open in the middle of an
// argument. The text -p "My Book" x"y z" gives the file, then -p, My Book and xy z.
std::vector<std::string> SplitParameters(const std::string& file, std::string_view parameters) {
    std::vector<std::string> argv{file};
    std::size_t i = 0;
    while (i < parameters.size()) {
        while (i < parameters.size() && IsBlank(parameters[i])) ++i;
        if (i >= parameters.size()) break;
        std::string arg;
        bool any = false;
        while (i < parameters.size() && !IsBlank(parameters[i])) {
            if (parameters[i] == '"') {
                const std::size_t end = parameters.find('"', i + 1);
                // A quote that is not closed takes the rest of the text.
                const std::size_t stop = end == std::string_view::npos ? parameters.size() : end;
                arg.append(parameters.substr(i + 1, stop - i - 1));
                i = end == std::string_view::npos ? stop : end + 1;
            } else {
                arg.push_back(parameters[i++]);
            }
            // Set for quotes too, so that "" yields an empty argument instead of vanishing.
            any = true;
        }
        if (any) argv.push_back(std::move(arg));
    }
    return argv;
}

std::string ProgramStartProblem(const std::string& file, int code) {
    if (code == ENOENT) return "its program " + file + " is not found";
    return "its program " + file + " cannot be run (" + std::strerror(code) + ")";
}

std::string CoordinateMoveText(vqchess::TMoveCode move) {
    std::string text =
        vqchess::SquareName(vqchess::MoveFromSquare(move)) + vqchess::SquareName(vqchess::MoveToSquare(move));
    // The piece type is the index into the letters, as in e7e8q for type 5; the remainder keeps
    // the index within the seven characters.
    if (vqchess::MoveIsPromotion(move)) text.push_back(" pnbrqk"[vqchess::MovePieceType(move) % 7]);
    return text;
}

std::string EditBlock(vqchess::TLine& position) {
    // Indexed by the low three bits of the kind; the value 7 is written as a rook, like 4.
    static constexpr char kLetters[] = " PNBRQKR";
    const vqchess::TBoardBlock& board = position.BoardBlock();
    // The block is one string with its line ends inside, so it is queued as a single command and
    // no other command can come between its lines. "#" clears the program's board and "." leaves
    // its edit mode.
    std::string block = "edit\r\n#\r\n";
    for (int slot = 0; slot < vqchess::SlotCount; ++slot) {
        // The first 16 slots are entered as White's pieces; "c" switches the colour for the rest,
        // so it has to be sent even when Black's slots turn out empty.
        if (slot == 16) block += "c\r\n";
        const int kind = board.Kinds[slot];
        const int square = board.PlacedSquare(slot);
        if (kind == 0 || square == vqchess::NoSquare) continue;
        block.push_back(kLetters[kind & 7]);
        block += vqchess::SquareName(square) + "\r\n";
    }
    block += ".\r\n";
    return block;
}

namespace {

// The squares of a position text's board, a1 = 0 … h8 = 63; 0 for empty.
std::array<char, 64> BoardSquares(std::string_view board) {
    std::array<char, 64> squares{};
    int rank = 7, file = 0;
    for (char c : board) {
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            // A digit only moves the file on, as the array starts out empty. In "r3k2r" the rook
            // goes to 56, the 3 leads to file 4, the king goes to 60, the 2 leads to file 7 and
            // the rook to 63.
            file += c - '0';
        } else if (rank >= 0 && file < 8) {
            // Letters past the eighth file or below the first rank are dropped, so that a
            // malformed text cannot write outside the array.
            squares[static_cast<std::size_t>(rank * 8 + file++)] = c;
        }
    }
    return squares;
}

// The reverse of BoardSquares: a run of empty squares is held back until a piece or the end of the
// rank closes it, so that it comes out as one digit.
std::string BoardText(const std::array<char, 64>& squares) {
    std::string board;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = squares[static_cast<std::size_t>(rank * 8 + file)];
            if (c == 0) {
                ++empty;
                continue;
            }
            if (empty) board.push_back(static_cast<char>('0' + empty));
            empty = 0;
            board.push_back(c);
        }
        if (empty) board.push_back(static_cast<char>('0' + empty));
        if (rank) board.push_back('/');
    }
    return board;
}

constexpr const char* kTakesNoText = "Choose an engine that takes position text, or ";

}  // namespace

// Works out the commands that bring a program without position text to this position. Either
// Problem and Advice are filled and Lines stays empty, or Lines holds the commands in the order
// they must be sent.
TEditSetUp EditSetUp(vqchess::TLine& position, bool usermove) {
    TEditSetUp setUp;
    // Board, side, castling, en passant as the position text has them.
    std::istringstream fields(position.GetFEN());
    std::string board, side, castling, ep;
    fields >> board >> side >> castling >> ep;
    const std::array<char, 64> squares = BoardSquares(board);
    // The edit block implies a right wherever king and rook stand at home.
    std::string implied;
    // The indexes are e1 = 4, h1 = 7, a1 = 0, e8 = 60, h8 = 63 and a8 = 56. The letters are added
    // in the order KQkq, since the result is compared with the castling field as text.
    if (squares[4] == 'K' && squares[7] == 'R') implied += 'K';
    if (squares[4] == 'K' && squares[0] == 'R') implied += 'Q';
    if (squares[60] == 'k' && squares[63] == 'r') implied += 'k';
    if (squares[60] == 'k' && squares[56] == 'r') implied += 'q';
    if (implied.empty()) implied = "-";
    // A king and rook at home without the right are refused as well: the block has no way to say
    // that the right is lost, and the program would count on a castling that is not allowed.
    if (implied != castling) {
        setUp.Problem = "its castling rights differ from the pieces' places";
        setUp.Advice = std::string(kTakesNoText) +
                       "give the position the castling rights of every king and rook on its home squares.";
        return setUp;
    }
    // An en passant square: the position before the double step is given,
    // then the step, when that position is legal and the step leads here.
    vqchess::TLine earlier;
    vqchess::TLine* given = &position;
    std::string step;
    if (ep != "-" && ep.size() == 2) {
        const int file = ep[0] - 'a';
        const bool whiteMoved = ep[1] == '3';  // White to move otherwise: Black stepped
        // For the square e3, White moved: file is 4, from is 12 (e2), to is 28 (e4) and the step
        // is "e2e4". For e6 it is Black's step from 52 to 36, "e7e5".
        const int from = (whiteMoved ? 1 : 6) * 8 + file, to = (whiteMoved ? 3 : 4) * 8 + file;
        std::array<char, 64> before = squares;
        // A pawn that has just made a double step has left its first square empty; a piece
        // standing there rules the step out.
        bool possible = squares[static_cast<std::size_t>(from)] == 0;
        if (possible) {
            before[static_cast<std::size_t>(from)] = before[static_cast<std::size_t>(to)];
            before[static_cast<std::size_t>(to)] = 0;
        }
        step = ep.substr(0, 1) + (whiteMoved ? "2" : "7") + ep.substr(0, 1) + (whiteMoved ? "4" : "5");
        vqchess::TMoveCode move;
        const int mover = whiteMoved ? vqchess::White : vqchess::Black;
        // The order matters: the position must load before it is examined, and ParseSquarePair
        // must succeed before move is used below. The side not to move may not be in check, since
        // such a position cannot arise in play.
        possible =
            possible &&
            earlier.SetFEN(BoardText(before) + (whiteMoved ? " w " : " b ") + castling + " - 0 1") == 1 &&
            !earlier.IsInCheck(mover == vqchess::White ? vqchess::Black : vqchess::White) &&
            earlier.ParseSquarePair(step, move);
        if (possible) {
            earlier.AddRebuiltMove(move);
            // Playing the step must give the same text again. This catches what the tests before
            // let through, such as a step after which the position would be written differently.
            possible = earlier.GetFEN() == position.GetFEN();
            // EditBlock and SideToMove below read the current ply, so the line has to stand before
            // the step again.
            earlier.GoToStart();
        }
        if (!possible) {
            setUp.Problem = "its en passant square cannot follow a double step from a legal position";
            setUp.Advice = std::string(kTakesNoText) + "give the position without its en passant square.";
            return setUp;
        }
        given = &earlier;
    }
    // Black to move: after "new" a quiet move of White's leaves Black to
    // move, and the edit block keeps the side.
    if (given->SideToMove() == vqchess::Black) {
        // Tells QueueEditSetUp that a "new" is among the lines, as the depth then has to be sent
        // again.
        setUp.Renewed = true;
        setUp.Lines.emplace_back("new", ckReset);
        setUp.Lines.emplace_back("force", ckOther);
        setUp.Lines.emplace_back(usermove ? "usermove a2a3" : "a2a3", ckOther);
    } else {
        setUp.Lines.emplace_back("force", ckOther);
    }
    setUp.Lines.emplace_back(EditBlock(*given), ckReset);
    // Playing the step makes the program note the en passant right by itself. The step is not
    // counted in count_, so undoing every counted move leads back to the given position and not to
    // the one before the step.
    if (!step.empty()) setUp.Lines.emplace_back((usermove ? "usermove " : "") + step, ckOther);
    return setUp;
}

// Replays the line up to the current ply to count the half moves since the last capture or pawn
// move, as the text of the line has 0 there. startHalfmoves is the count the start position came
// with.
std::string FenWithCounts(vqchess::TLine& line, std::int32_t startHalfmoves) {
    const int at = line.CurrentPly();
    std::int32_t halfmoves = startHalfmoves;
    for (int p = line.FirstPly(); p <= at; ++p) {
        line.GoToPly(p, true);
        const vqchess::TMoveCode move = line.GetCurrentMove();
        // Starting from 12, a knight move gives 13, a pawn move 0 and the next quiet knight move
        // 1.
        if (vqchess::MoveIsCapture(move) || vqchess::MoveMovingPieceType(move) == vqchess::ptPawn)
            halfmoves = 0;
        else
            halfmoves = std::min(halfmoves + 1, 9999);
    }
    // The caller's ply is restored before the text is taken, since the walk has moved the line and
    // the text is that of the current ply.
    line.GoToPly(at, true);
    const std::string text = line.GetFenText();
    // GetFenText gives "… 0 <move number>": the clock is ours.
    const std::size_t last = text.rfind(' ');
    const std::size_t clock = last == std::string::npos ? last : text.rfind(' ', last - 1);
    if (clock == std::string::npos) return text;
    // Everything before the clock and the move number after it are kept: with 7 half moves, "w - -
    // 0 23" becomes "w - - 7 23".
    return text.substr(0, clock) + " " + std::to_string(halfmoves) + text.substr(last);
}

// Prepares all that a start needs, the settings, the arguments and the two pipes, but starts
// nothing; StartEngine does. A pipe that cannot be made is not reported here, and StartEngine
// refuses on its missing descriptor.
TWinboardEngine::TWinboardEngine(std::string path, std::string name, int hash, std::string programFolder)
    : TEngine(path, name, hash) {
    IgnoreSigpipe();
    folder_ = programFolder.empty() ? vqchess::GetProgramFolder() : programFolder;
    if (folder_.back() != '/') folder_ += '/';
    iniPath_ = EnginesIniPath(folder_);
    {
        hashOptions_ = ReadHashOptions(iniPath_, path);
        const TEngineSettings settings = ReadWinboardSettings(iniPath_, name, path);
        // A bare file name is looked for in the program folder; a name with a slash is used as it
        // is.
        engineFile_ = path.find('/') == std::string::npos ? folder_ + path : path;
        argv_ = SplitParameters(engineFile_, settings.Parameters);
        logToFile_ = settings.LogToFile;
        logFile_ = settings.LogFileName.empty() ? engineFile_ + ".vqlog" : settings.LogFileName;
        sendInterval_ = settings.SendCommandInterval;
    }
    // Done before the program runs, so that it finds the new size when it reads its file at the
    // start.
    if (hashOptions_.Mode == 0 && hash > 0) {
        const std::string engineFolder = std::filesystem::path(engineFile_).parent_path().string() + "/";
        ApplyHashMode0(engineFolder, hashOptions_);
    }
    int outPipe[2], inPipe[2];
    // Close-on-exec keeps these descriptors out of other child processes. One that inherited the
    // write end would hold the pipe open, and the end of this program's output would go unnoticed.
    if (::pipe2(outPipe, O_CLOEXEC) == 0) {
        // Only the ends on this side are made non-blocking; the program's own ends keep the
        // ordinary blocking reads and writes it expects.
        outRead_ = outPipe[0];
        outWriteChild_ = outPipe[1];
        ::fcntl(outRead_, F_SETFL, ::fcntl(outRead_, F_GETFL) | O_NONBLOCK);
    }
    if (::pipe2(inPipe, O_CLOEXEC) == 0) {
        inReadChild_ = inPipe[0];
        inWrite_ = inPipe[1];
        ::fcntl(inWrite_, F_SETPIPE_SZ, kInputPipeSize);
        ::fcntl(inWrite_, F_SETFL, ::fcntl(inWrite_, F_GETFL) | O_NONBLOCK);
    }
    SetWakeDescriptor(outRead_);
}

TWinboardEngine::~TWinboardEngine() {
    // The thread has ended here; the child is reaped by CloseEngine or now.
    {
        // SendLine writes under the same mutex. Without it the descriptor could be closed between
        // its check and its write, and the number might by then belong to another file.
        std::lock_guard lock(writeMutex_);
        CloseFd(inWrite_);
    }
    if (pid_ > 0) ReapChild(std::chrono::milliseconds(0));
    CloseFd(inReadChild_);
    CloseFd(outWriteChild_);
    CloseFd(outRead_);
}

// Hands the descriptor over: the caller has to close it, and the member is cleared so that the
// destructor does not close it a second time.
int TWinboardEngine::TakeOutputWriteEnd() {
    const int fd = outWriteChild_;
    outWriteChild_ = -1;
    return fd;
}

void TWinboardEngine::SetOutputOpen(bool open) {
    // Without a read end there is nothing to follow, so asking for an open output does not make
    // the engine alive.
    alive_ = open && outRead_ >= 0;
    SetWakeDescriptor(alive_ ? outRead_ : -1);
}

// Writes the hash size into the engine's own settings file. The first line that contains IniString
// is replaced as a whole, including whatever stood before or after it; the other lines are kept.
void TWinboardEngine::ApplyHashMode0(const std::string& folder, const THashOptions& options) {
    if (!IsInsideFolder(options.IniFile)) {
        DebugLine("Hash file " + options.IniFile + " lies outside the engine's folder; not written");
        return;
    }
    const std::string file = folder + options.IniFile;
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::vector<std::string> lines;
    bool replaced = false;
    for (std::string line; std::getline(in, line);) {
        // getline removes only the line feed, so a carriage return is still at the end and must be
        // put back on the replaced line to keep the file's line ends.
        const bool cr = !line.empty() && line.back() == '\r';
        if (!replaced && line.find(options.IniString) != std::string::npos) {
            line = options.IniString + HashSizeText(HashSize(), options.Units) + (cr ? "\r" : "");
            replaced = true;
        }
        lines.push_back(std::move(line));
    }
    in.close();
    // With no matching line the file is left as it is, and no line is added.
    if (!replaced) return;
    // The text goes to a file beside the old one, which stays in place until the rename replaces
    // it in one step.
    const std::string temp = file + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) out << line << '\n';
        if (!out) {
            DebugLine("Cannot write " + temp);
            std::remove(temp.c_str());
            return;
        }
    }
    if (std::rename(temp.c_str(), file.c_str()) != 0) std::remove(temp.c_str());
}

// Starts the program and queues its opening commands. Each failure is thrown as EEngineAbort with
// the reason, and a work folder already made is removed first.
void TWinboardEngine::StartEngine() {
    output_.clear();
    tail_.clear();
    if (outRead_ < 0 || inWrite_ < 0)
        throw EEngineAbort("no pipe to its program " + engineFile_ + " could be made");
    workFolder_ = vqbase::MakePrivateTempFolder("vqengine.");
    if (workFolder_.empty())
        throw EEngineAbort("no work folder for its program " + engineFile_ + " could be made (" +
                           std::strerror(errno) + ")");

    // argv_ starts with the engine file. The program's diagnostics join its
    // output; its own group lets ReapChild end the helpers it starts.
    std::vector<std::string> args = argv_;
    if (args.empty()) args.push_back(engineFile_);
    vqbase::TSpawnOptions options{.Args = std::move(args),
                                  .WorkFolder = workFolder_,
                                  .StdinFd = inReadChild_,
                                  .StdoutFd = outWriteChild_,
                                  .StderrToStdout = true,
                                  .OwnGroup = true};
    // The program starts on the one core this thread runs on, and gets the
    // others back once it has answered (AfterStart). Some programs (gnuchess)
    // start a thread that waits for a lock their input thread holds while it
    // blocks in a read; it gets the lock only if it runs in the instant
    // between two reads, which a waking thread on another idle core misses
    // for good, while one sharing the core runs at once.
    std::unique_ptr<vqbase::TChildProcess> child;
    // The failure is only noted inside the block and dealt with after oneCore has gone out of
    // scope, so that the error dialog is not shown within the one-core section.
    int failure = 0;
    {
        vqbase::TOneCoreStart oneCore;
        startPinned_ = oneCore.Pinned();
        startCores_ = oneCore.Saved();
        try {
            child = std::make_unique<vqbase::TChildProcess>(options);
        } catch (const vqbase::ESpawnError& e) {
            failure = e.Code();
        }
    }
    // The child holds its own copies now.
    CloseFd(inReadChild_);
    // As long as this side kept a write end open, reading would not report the end of the output
    // when the program ends.
    CloseFd(outWriteChild_);
    if (!child) {
        // The system's text goes to the error dialog; the report names the file.
        errno = failure;
        ShowLastError();
        const std::string why = ProgramStartProblem(engineFile_, failure);
        std::filesystem::remove_all(workFolder_);
        workFolder_.clear();
        throw EEngineAbort(why);
    }
    child_ = std::move(child);
    pid_ = child_->Pid();
    alive_ = true;
    if (logToFile_) std::ofstream(logFile_, std::ios::trunc);
    count_ = 0;
    // Must be the first command in the queue: AfterStart takes one command out and sends it ahead
    // of "protover 2". The rest stay queued until the start is over.
    buffer_.AddCommand("xboard", ckOther);
    buffer_.AddCommand("new", ckReset);
    buffer_.AddCommand("post", ckOther);
    buffer_.AddCommand("easy", ckOther);
    // Goes out directly, so it reaches the program before the queued commands, "xboard" included.
    if (hashOptions_.Mode == 1 && HashSize() > 0)
        SendLine(hashOptions_.Command + " " + HashSizeText(HashSize(), hashOptions_.Units));
    lastSend_ = Clock().Now();
}

// Gives the program the wait to end by itself, then kills what is left of its group and removes
// the work folder.
void TWinboardEngine::ReapChild(std::chrono::milliseconds wait) {
    // Nothing was started, or it has been reaped already; the destructor may therefore call this
    // after CloseEngine.
    if (!child_) return;
    child_->WaitFor(wait);
    child_->KillAndWait();  // the whole group, helpers of the program too
    child_.reset();
    // From here on SendLine and SetPriority take the program as not running and do not touch a
    // number that the system may give to another process.
    pid_ = -1;
    if (!workFolder_.empty()) {
        std::error_code ec;
        // The form with an error code does not throw, which matters because the destructor comes
        // through here.
        std::filesystem::remove_all(workFolder_, ec);
        workFolder_.clear();
    }
}

void TWinboardEngine::CloseEngine() {
    {
        // Closing the input first is what asks the program to go: its next read meets the end of
        // the input. ReapChild then allows it kStopWait before killing it.
        std::lock_guard lock(writeMutex_);
        CloseFd(inWrite_);
    }
    ReapChild(kStopWait);
}

void TWinboardEngine::SetPriority(int level) {
    TEngine::SetPriority(level);
    const pid_t pid = pid_;
    if (pid <= 0) return;
    const int nice = level == 0 ? 0 : 19;
    // The program was started as the leader of its own group, so its pid names the group and its
    // helpers change priority with it. Level 0 is the normal priority; each other level gives the
    // lowest.
    if (::setpriority(PRIO_PGRP, static_cast<id_t>(pid), nice) != 0)
        DebugLine("Cannot set the priority of " + DisplayName() + ": " + std::strerror(errno));
}

void TWinboardEngine::Pause() {
    if (analysing_) {
        buffer_.AddCommand("exit", ckOther);
        // Cleared because Analyze returns early while it is set; a later call then sends "analyze"
        // again.
        analysing_ = false;
    }
    SetPriority(3);
    TEngine::Pause();
}

void TWinboardEngine::Resume() {
    TEngine::Resume();
    SetPriority(0);
}

void TWinboardEngine::WriteLog(std::string_view prefix, std::string_view text) {
    if (!logToFile_) return;
    // Opened and closed for each line, so that the text has been handed to the file when this
    // returns. StartEngine empties the file, hence the append mode.
    std::ofstream log(logFile_, std::ios::app | std::ios::binary);
    log << prefix << text << "\n";
}

// Writes one line straight to the program, past the command queue and its pacing. It blocks for at
// most about a second when the program does not read, and reports a line that could not be written
// in full to the debug output.
void TWinboardEngine::SendLine(const std::string& text) {
    if (DebugEnabled()) DebugLine(">>[" + DisplayName() + "] \"" + text + "\"");
    std::lock_guard lock(writeMutex_);
    // Tested under the mutex, so that a close on another thread comes either before this test or
    // after the whole write.
    if (inWrite_ < 0 || pid_ <= 0 || !alive_) {
        DebugLine("Engine " + DisplayName() + " has not been started\r\nCannot send \"" + text + "\"");
        return;
    }
    const std::string data = text + "\n";
    std::size_t written = 0;
    // One deadline for the whole line: a program that reads a few bytes at a time does not extend
    // it.
    const auto until = std::chrono::steady_clock::now() + kWriteWait;
    while (written < data.size()) {
        const ssize_t k = ::write(inWrite_, data.data() + written, data.size() - written);
        if (k > 0) {
            written += static_cast<std::size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        // EAGAIN means that the pipe is full and is worth waiting for. Another error, such as that
        // of a pipe without a reader, will not pass, so the line is given up.
        if (k < 0 && errno != EAGAIN) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // The result of the wait is not looked at; the next write tells whether there is room, and
        // the deadline ends the loop if there is none.
        pollfd p{inWrite_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }
    WriteLog(">> ", text);
    if (written < data.size())
        DebugLine("Error writing data into pipe for " + DisplayName() + " engine\r\n" + text + "\r\n" +
                  std::to_string(data.size()) + "(" + std::to_string(written) + ")");
}

// Sends the user's own settings for this engine, with the pause of the send interval after each
// one. When the ini file does not exist it returns with the settings still pending, so the next
// search looks again.
void TWinboardEngine::SendValues() {
    if (!std::filesystem::exists(iniPath_)) return;
    const TEngineSettings settings = ReadWinboardSettings(iniPath_, DisplayName(), EnginePath());
    std::lock_guard lock(EnginesIniLock());
    if (!settings.Values.empty()) {
        // The section named by Values: every key sent as "key value".
        std::ifstream in(iniPath_, std::ios::binary);
        bool inside = false;
        for (std::string line; std::getline(in, line);) {
            const std::string_view t = Trim(line);
            if (!t.empty() && t.front() == '[') {
                // Each header decides anew, so reading stops counting at the next section. With
                // Values "Tune", the line "contempt = 10" under [Tune] is sent as "contempt 10".
                inside = t.size() > 2 && t.back() == ']' && t.substr(1, t.size() - 2) == settings.Values;
                continue;
            }
            if (!inside || t.empty() || t.front() == ';') continue;
            const std::size_t eq = t.find('=');
            if (eq == std::string_view::npos) continue;
            SendLine(std::string(Trim(t.substr(0, eq))) + " " + std::string(Trim(t.substr(eq + 1))));
            // A negative interval counts as no pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(sendInterval_, 0)));
        }
    }
    ClearSettingsPending();
}

void TWinboardEngine::AfterStart() {
    output_.clear();
    // The program is asked to say it is ready; one that never answers gets
    // the full wait. Some programs read lines that arrive together, or
    // before they are ready, only when more input follows: the ping is
    // repeated with a new number, 100 ms apart for the first second and
    // 500 ms apart after, until any of them is answered.
    int kind = 0;
    SendLine(buffer_.ExecuteCommand(kind));  // "xboard"
    SendLine("protover 2");
    int pings = 1;
    SendLine("ping 1");
    const auto begin = std::chrono::steady_clock::now();
    auto nextPing = begin + kFirstPingGap;
    // "feature done=0" asks for the wait to go on until "done=1", whatever
    // was answered meanwhile, past the polls' end up to the hold's bound or
    // a quit. A program may answer the ping before its features (a front end
    // of its own answers at once): a pong before any feature line waits
    // 200 ms more for them.
    bool ready = false, holding = false, features = false;
    // Read only when a pong made the program ready. Readiness from "done=1" comes with a feature
    // line, and the test below then does not get as far as this time.
    std::chrono::steady_clock::time_point pongAt{};
    const auto until = begin + kDrainPolls * std::chrono::milliseconds(10);
    std::chrono::steady_clock::time_point holdUntil{};
    while (alive_) {
        const auto now = std::chrono::steady_clock::now();
        // The ordinary bound is 5 seconds. A hold extends it to 60 seconds after the latest
        // "done=0", and it is in this extension that a quit ends the wait.
        if (now >= until && (!holding || now >= holdUntil || QuitRequested())) break;
        if (ready && !holding && (features || now - pongAt >= kFeatureGrace)) break;
        if (Available() == 0) {
            pollfd p{outRead_, POLLIN, 0};
            ::poll(&p, 1, 10);
            // A hang-up counts as well: ReadOutput then meets the end of the pipe, and no more
            // pings go to a program that has gone.
            if (!(p.revents & (POLLIN | POLLHUP))) {
                if (!ready && now >= nextPing) {
                    SendLine("ping " + std::to_string(++pings));
                    nextPing = now + (now - begin < std::chrono::seconds(1) ? kFirstPingGap : kLaterPingGap);
                }
                continue;
            }
        }
        ReadOutput();
        for (const std::string& line : output_) {
            if (!StartsWith(line, "feature")) {
                if (StartsWith(line, "pong ") && !ready) {
                    ready = true;
                    pongAt = std::chrono::steady_clock::now();
                }
                continue;
            }
            features = true;
            ReadFeatures(line);
            if (Contains(line, "done=0")) {
                holding = true;
                // Each further "done=0" starts the 60 seconds again.
                holdUntil = std::chrono::steady_clock::now() + kFeatureHold;
            }
            // Tested after "done=0", so a line with both ends the hold.
            if (Contains(line, "done=1")) {
                holding = false;
                ready = true;
            }
        }
        output_.clear();
    }
    // Done before the check below and once per start; the flag is cleared so that the cores are
    // not set again.
    if (startPinned_) {
        vqbase::SetGroupCores(pid_, startCores_);
        startPinned_ = false;
    }
    // A program that ended while starting did not start.
    if (!alive_) {
        endReported_ = false;
        throw EEngineAbort("its program " + engineFile_ + " ended while starting");
    }
    // The games here are of standard chess.
    if (!features_.Variants.empty() && !FeatureAccepted("variants", features_.Variants))
        throw EEngineAbort("its program " + engineFile_ +
                           " plays no standard chess (its variants: " + features_.Variants + ")");
    lastSend_ = Clock().Now();
}

// Queues a ping when the position has changed since the last one. The number is kept so that the
// pong belonging to this position can be told from an earlier one. It has to be called before the
// search command is queued, or the pong would not mark the start of the search.
void TWinboardEngine::Synchronize() {
    if (features_.Ping && positionChanged_) {
        pongAwaited_ = ++pingNumber_;
        buffer_.AddCommand("ping " + std::to_string(pongAwaited_), ckOther);
    }
    positionChanged_ = false;
}

void TWinboardEngine::AfterForce() {
    if (!Searching()) return;
    int kind = 0;
    // Empties the whole queue at once, with a sleep after each line, so the calling thread is held
    // until the last command is out. ExecuteCommand gives an empty text when nothing is left.
    for (std::string line = buffer_.ExecuteCommand(kind); !line.empty();
         line = buffer_.ExecuteCommand(kind)) {
        SendLine(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(sendInterval_, 0)));
    }
    // Output that has already come is handled while the engine still counts as searching; the flag
    // is cleared only afterwards.
    ParseOutput(2);
    SetSearching(false);
}

void TWinboardEngine::NewGame() {
    // The usual start position can be given to any program by "new", so an earlier refusal no
    // longer holds.
    positionRefused_ = false;
    boardSent_ = false;
    output_.clear();
    count_ = 0;
    buffer_.AddCommand("new", ckReset);
    buffer_.AddCommand("post", ckOther);
    // "new" takes a program out of force mode, so the next SetForceMode has to send "force" again.
    forceMode_ = false;
    positionChanged_ = true;
}

void TWinboardEngine::SetTime(std::int32_t minutes) {
    // The fields are moves, minutes and increment: 5 minutes become "level 60 5 0", and 10000
    // minutes are the most that is sent.
    buffer_.AddCommand("level 60 " + std::to_string(std::min(minutes, 10000)) + " 0", ckOther);
}

void TWinboardEngine::SetDepth(std::int32_t depth) {
    // Kept because setting up a board may involve a "new", after which QueueEditSetUp sends the
    // depth again. A depth of 0 means no limit; the program then gets a clock too long to matter.
    depth_ = depth;
    if (depth != 0)
        buffer_.AddCommand("sd " + std::to_string(depth), ckOther);
    else
        SetTime(10000);
}

void TWinboardEngine::SetControl1(const TTimePeriod& period) {
    // Minutes rounded to the nearest, halves to even.
    const std::int32_t whole = period.Seconds / 60, rest = period.Seconds % 60;
    // 100 seconds give 2 minutes. At exactly half, 90 seconds go from 1 up to 2, while 150 seconds
    // stay at 2.
    const std::int32_t minutes = rest > 30 || (rest == 30 && whole % 2 == 1) ? whole + 1 : whole;
    buffer_.AddCommand("level " + std::to_string(period.Moves) + " " + std::to_string(minutes) + " " +
                           std::to_string(period.Increment),
                       ckOther);
}

int TWinboardEngine::SetBoard(vqchess::TLine& position) {
    // Moves are counted from the new position on; what the program knew before cannot be undone
    // any more.
    count_ = 0;
    positionChanged_ = true;
    positionRefused_ = false;
    if (features_.Setboard) {
        // In force mode first, so that the program does not start on it.
        forceMode_ = false;
        // The flag was cleared just before, so "force" is queued even if the program is thought to
        // be in that mode already.
        SetForceMode();
        buffer_.AddCommand("setboard " + FenWithCounts(position, StartHalfmoves()), ckReset);
        boardSent_ = true;
        return 1;
    }
    boardSent_ = false;
    const TEditSetUp setUp = EditSetUp(position, features_.Usermove);
    if (!setUp.Problem.empty()) {
        // The caller learns of the refusal from the 0. The flag set by RefusePosition keeps
        // searches away until NewGame or SetBoard starts over.
        RefusePosition("The engine " + DisplayName() + " cannot be given this position (" + setUp.Problem +
                       "): it takes no position text. " + setUp.Advice);
        return 0;
    }
    QueueEditSetUp(setUp);
    return 1;
}

void TWinboardEngine::QueueEditSetUp(const TEditSetUp& setUp) {
    for (const auto& [text, kind] : setUp.Lines) buffer_.AddCommand(text, kind);
    // "new" ends a depth limit.
    if (setUp.Renewed && depth_ != 0) buffer_.AddCommand("sd " + std::to_string(depth_), ckOther);
    // The lines contain a "force" in either case, so the flag only records it and nothing more is
    // sent.
    forceMode_ = true;
}

std::string TWinboardEngine::MoveLine(vqchess::TMoveCode move) const {
    return (features_.Usermove ? "usermove " : "") + CoordinateMoveText(move);
}

void TWinboardEngine::SetForceMode() {
    if (!forceMode_) buffer_.AddCommand("force", ckOther);
    forceMode_ = true;
}

// Brings the program to the given game with as few commands as the shared moves allow. If it knows
// 10 plies and the new line has 9, of which 6 are the same, four undos are sent and then plies 7
// to 9. A different start position is set up afresh, or "new" is sent for the usual one.
void TWinboardEngine::LoadGame(vqchess::TLine& line) {
    vqchess::TLine& known = Line();
    line.GoToStart();
    known.GoToStart();
    int first = 1;
    if (line.StartBlock() == known.StartBlock()) {
        // The plies both lines share, up to what the engine knows. Ply p
        // shows the board after the move GetCurrentMove; the first move is
        // at FirstPly.
        int same = 0;
        const int last = std::min(line.LastPly(), known.LastPly());
        // count_ limits the comparison because the known line may hold more plies than the program
        // has been given.
        for (int p = line.FirstPly(); p <= last && same < count_; ++p) {
            line.GoToPly(p, true);
            known.GoToPly(p, true);
            if (!(line.GetCurrentMove() == known.GetCurrentMove())) break;
            ++same;
        }
        first = same + 1;
        // This is the engine's own GoToPly, not the line's: it queues "force" and the undos, and
        // leaves count_ at the shared plies.
        GoToPly(same);
    } else if (line.StartBlock().SetUp) {
        line.GoToStart();
        if (SetBoard(line) == 0) {
            // Nothing was sent, but count_ still follows the game, as PlayMove and AddMove also go
            // on counting after a refusal.
            count_ = line.LastPly() - line.FirstPly() + 1;
            return;
        }
    } else {
        NewGame();
    }
    positionChanged_ = true;
    // After NewGame the program is out of force mode and would answer the first move given to it.
    SetForceMode();
    // first counts from 1, whatever number the first ply has: with 6 shared plies first is 7, and
    // the loop starts six plies after FirstPly.
    for (int p = line.FirstPly() + first - 1; p <= line.LastPly(); ++p) {
        line.GoToPly(p, true);
        buffer_.AddCommand(MoveLine(line.GetCurrentMove()), ckMove);
        ++count_;
    }
    count_ = line.LastPly() - line.FirstPly() + 1;
}

bool TWinboardEngine::SearchRefused() {
    if (!positionRefused_) return false;
    DebugLine(DisplayName() + " was not given the position: no search");
    // The search was asked for but will not take place, so the engine must not go on counting as
    // busy with it.
    SetSearching(false);
    return true;
}

void TWinboardEngine::RefusePosition(const std::string& why) {
    positionRefused_ = true;
    SetSearching(false);
    pendingThink_ = false;
    DebugLine(why);
    Report(reErrGeneral, why);
}

void TWinboardEngine::Go() {
    if (SearchRefused() || PostGameEnd()) return;
    // The values are written directly, so they reach the program before the commands queued below
    // and before any still waiting.
    if (SettingsPending()) SendValues();
    Synchronize();
    // Naming the side to move makes sure that the program agrees on it after moves were entered or
    // taken back in force mode; "go" then has it play that side.
    if (forceMode_ && features_.Colors)
        buffer_.AddCommand(Line().SideToMove() == vqchess::White ? "white" : "black", ckOther);
    buffer_.AddCommand("go", ckSearch);
    SetSearching(true);
    // The program leaves force mode with "go", and from then on answers each move it is given.
    forceMode_ = false;
    hint_ = false;
}

void TWinboardEngine::Analyze() {
    if (SearchRefused()) return;
    if (SettingsPending()) SendValues();
    // Pending values have been sent by now; an analysis already running needs no second command.
    if (analysing_) return;
    Synchronize();
    if (forceMode_ && features_.Colors)
        buffer_.AddCommand(Line().SideToMove() == vqchess::White ? "white" : "black", ckOther);
    buffer_.AddCommand("analyze", ckOther);
    analysing_ = true;
    forceMode_ = false;
}

void TWinboardEngine::PlayMove(vqchess::TMoveCode move) {
    // Counted before the refusal is tested, so that count_ keeps in step with the game.
    ++count_;
    // Moves on a board the program was not given are not relayed.
    if (SearchRefused()) return;
    buffer_.AddCommand(MoveLine(move), ckSearch);
    // Outside force mode the move alone makes the program answer. In force mode it only records
    // the move, so the search has to be started.
    if (forceMode_) Go();
    SetSearching(true);
    hint_ = false;
}

void TWinboardEngine::GoToPly(std::int32_t ply) {
    SetForceMode();
    // The number of undos is fixed before the loop because Undo lowers count_ itself. From 10 to 7
    // it runs three times.
    for (int k = count_ - ply; k > 0; --k) Undo();
    count_ = ply;
}

void TWinboardEngine::Undo() {
    --count_;
    positionChanged_ = true;
    buffer_.AddCommand("undo", ckUndo);
}

void TWinboardEngine::AddMove(vqchess::TMoveCode move) {
    ++count_;
    if (positionRefused_) return;
    // Unlike PlayMove, this only records the move: in force mode the program does not start to
    // answer it.
    SetForceMode();
    positionChanged_ = true;
    buffer_.AddCommand(MoveLine(move), ckMove);
}

void TWinboardEngine::SetTimeWhite(std::int32_t seconds) {
    if (!features_.Time) return;
    // The command takes hundredths of a second, so 300 seconds are sent as 30000. "time" is the
    // program's own clock and "otim" its opponent's, hence the choice by the engine's side;
    // SetTimeBlack chooses the other way round.
    buffer_.AddCommand((EngineSide() == vqchess::White ? "time " : "otim ") + std::to_string(seconds * 100),
                       ckOther);
}

void TWinboardEngine::SetTimeBlack(std::int32_t seconds) {
    if (!features_.Time) return;
    buffer_.AddCommand((EngineSide() == vqchess::White ? "otim " : "time ") + std::to_string(seconds * 100),
                       ckOther);
}

void TWinboardEngine::Abort() {
    buffer_.AddCommand("exit", ckOther);
    analysing_ = false;
}

void TWinboardEngine::PonderMove(vqchess::TMoveCode move) {
    // The expected move is played as if the opponent had made it, so the program already thinks
    // about its answer. Without an expected move there is nothing to ponder on.
    if (!vqchess::MoveIsNull(move)) PlayMove(move);
}

TCrafty::TCrafty(std::string path, std::string name, int hash, std::string programFolder)
    : TWinboardEngine(std::move(path), std::move(name), hash, std::move(programFolder)) {
    indent_ = 5;
}

int TCrafty::SetBoard(vqchess::TLine& position) {
    // The base class sends a position text only to a program that has announced it. Here it is
    // sent unless the program has declined it, so one that said nothing gets it too.
    if (features_.NoSetboard) return TWinboardEngine::SetBoard(position);
    count_ = 0;
    positionChanged_ = true;
    positionRefused_ = false;
    forceMode_ = false;
    SetForceMode();
    buffer_.AddCommand("setboard " + FenWithCounts(position, StartHalfmoves()), ckReset);
    boardSent_ = true;
    return 1;
}

void TCrafty::Go() {
    // Cleared before the early returns, so that a refused search does not leave the mark of an
    // earlier restart behind.
    restartBySide_ = false;
    if (SearchRefused() || PostGameEnd()) return;
    if (SettingsPending()) SendValues();
    Synchronize();
    // The restart below names a side: a program without colors is started
    // plainly. After a position text the program's history starts there and
    // some go back to the initial position on an undo past it: the side is
    // named and the search started plainly.
    if ((forceMode_ || hint_) && (!features_.Colors || boardSent_)) {
        if (features_.Colors)
            buffer_.AddCommand(Line().SideToMove() == vqchess::White ? "white" : "black", ckSearch);
        buffer_.AddCommand("go", ckSearch);
        hint_ = false;
    } else if (forceMode_ || hint_) {
        // The program takes back the last move it knows and is given it
        // again, now to answer it: the side named is the one that made it.
        vqchess::TLine& line = Line();
        vqchess::TMoveCode last = vqchess::NullMove;
        if (count_ > 0) {
            // With 5 moves known and the first ply 1, ply 5 shows the last move and ply 4 the
            // board before it. There the side to move is the one that made the move, White, so
            // "undo", "white" and the move are sent and the program answers as Black.
            line.GoToPly(line.FirstPly() + count_ - 1, true);
            last = line.GetCurrentMove();
            line.GoToPly(line.FirstPly() + count_ - 2, true);
            buffer_.AddCommand("undo", ckUndo);
        }
        buffer_.AddCommand(line.SideToMove() == vqchess::White ? "white" : "black", ckSearch);
        // There is no move to give again, so the side to move at the start is named and the search
        // started with "go".
        if (count_ <= 0) {
            buffer_.AddCommand("go", ckSearch);
        } else {
            buffer_.AddCommand(MoveLine(last), ckSearch);
            // The line is shared with the rest of the engine and was moved back for the side; it
            // has to stand after the last move again.
            line.GoToPly(line.FirstPly() + count_ - 1, true);
            restartBySide_ = true;
        }
        hint_ = false;
    } else {
        buffer_.AddCommand("go", ckSearch);
    }
    SetSearching(true);
    forceMode_ = false;
}

}  // namespace vqengines
