// The engine monitor and the book behind the main window's engine games.
#include "school/EngineGameServices.h"

#include <exception>
#include <sstream>

#include "arbor/BookDispatcher.h"
#include "arbor/TChessData.h"
#include "chess/GameData.h"
#include "chess/TGenerator.h"
#include "chess/TLine.h"
#include "engines/TESearchInformation.h"
#include "school/core/TEngineGame.h"

namespace vqschool {

namespace {

vqengines::TMonitorConfig MonitorConfig(const TEngineConfig& config) {
    vqengines::TMonitorConfig c;
    c.Kind = config.Kind;
    c.Path = config.Path;
    c.SearchMode = config.SearchMode;
    c.Minutes = config.Minutes;
    c.Depth = config.Depth;
    return c;
}

// The castling rights an edit block gives a position: king and rook on
// their first squares.
std::string ImpliedRights(const std::string& placement) {
    std::string squares[8];
    std::istringstream ranks(placement);
    for (int rank = 7; rank >= 0; --rank) {
        std::string text;
        std::getline(ranks, text, '/');
        for (char c : text) {
            if (c >= '1' && c <= '8')
                squares[rank].append(static_cast<std::size_t>(c - '0'), '.');
            else
                squares[rank] += c;
        }
        squares[rank].resize(8, '.');
    }
    std::string rights;
    if (squares[0][4] == 'K' && squares[0][7] == 'R') rights += 'K';
    if (squares[0][4] == 'K' && squares[0][0] == 'R') rights += 'Q';
    if (squares[7][4] == 'k' && squares[7][7] == 'r') rights += 'k';
    if (squares[7][4] == 'k' && squares[7][0] == 'r') rights += 'q';
    return rights.empty() ? "-" : rights;
}

// The game as the engine is given it. WinBoard programs without position
// text take the start as an edit block, which cannot say that a king and a
// rook on their first squares may not castle: such a start is given with
// the rights their places imply and the moves replayed on it. The engine's
// moves are checked against the real position all the same.
std::unique_ptr<vqchess::TLine> EngineLine(const vqchess::TLine& game, bool winboard) {
    auto line = std::make_unique<vqchess::TLine>();
    vqchess::TGameData data;
    game.GetGameData(data);
    if (!line->LoadGameData(data)) return nullptr;
    if (!winboard) return line;
    const int last = line->LastPly();
    line->GoToStart();
    std::istringstream fields(line->GetFEN());
    std::string placement, side, castling, rest;
    fields >> placement >> side >> castling;
    std::getline(fields, rest);
    const std::string implied = ImpliedRights(placement);
    if (implied == castling) return line;
    auto given = std::make_unique<vqchess::TLine>();
    if (given->SetFEN(placement + " " + side + " " + implied + rest) != 1) return line;
    for (int p = 1; p <= last; ++p) {
        line->GoToPly(p, true);
        const vqchess::TMoveCode move = LegalMoveOf(*given, line->GetCurrentMove());
        if (vqchess::MoveIsNull(move)) return nullptr;
        given->AddRebuiltMove(move);
    }
    return given;
}

}  // namespace

TMonitorEngine::TMonitorEngine(const TEngineConfig& config)
    : monitor_(std::make_unique<vqengines::TEngineMonitor>(MonitorConfig(config))),
      name_(config.Name),
      kind_(config.Kind) {}

TMonitorEngine::~TMonitorEngine() = default;

void TMonitorEngine::SetTimeControl(const TEngineTimeControl& record) {
    vqengines::TTimeControl control;
    control.Mode = record.Mode;
    control.Count = record.Count;
    control.Flags = static_cast<std::uint16_t>(record.Flags[0] | record.Flags[1] << 8);
    control.Periods[0].Seconds = record.Seconds;
    control.Periods[0].Moves = record.Moves;
    monitor_->SetTimeControl(control);
}

void TMonitorEngine::StartSearch(const std::string&, const vqchess::TLine& game) {
    errorsBefore_ = monitor_->ErrorCount();
    // The game's start and moves: a program that takes no position text
    // cannot be given one with Black to move, but can play on from it.
    auto line = EngineLine(game, kind_ == 2 || kind_ == 3);
    refused_ = line == nullptr || !monitor_->StartSearch(std::move(line));
}

bool TMonitorEngine::Failed() const {
    if (monitor_->Failed() || refused_) return true;
    const vqengines::TEngine* engine = monitor_->Engine();
    if (engine == nullptr || !engine->Running()) return true;
    // An error the engine reports while it owes a move (one reported at its
    // start, before any search, is no failure of a search).
    return monitor_->Searching() && monitor_->ErrorCount() != errorsBefore_;
}

std::string TMonitorEngine::FailureText() const {
    if (!Failed()) return {};
    std::string text = monitor_->ErrorText();
    const std::string own = std::string(" ") + vqengines::TEngineMonitor::kEngineName;
    for (std::size_t at = text.find(own); at != std::string::npos; at = text.find(own, at + name_.size() + 1))
        text.replace(at, own.size(), " " + name_);
    return text;
}

std::unique_ptr<TCourseBook> TCourseBook::Open(const std::string& fileName, std::int32_t budget) {
    arbor::TChessData* book = nullptr;
    try {
        book = arbor::OpenBook(budget, fileName, true);
    } catch (const std::exception&) {
        book = nullptr;
    }
    if (book == nullptr) return nullptr;
    return std::unique_ptr<TCourseBook>(new TCourseBook(book));
}

TCourseBook::~TCourseBook() {
    try {
        // A window that opens the book while another holds it gets a second
        // handle on the same open book, and closing a book frees all of its
        // handles: a handle that has company is freed alone.
        if (book_->Master() != book_ || book_->NextClone() != nullptr)
            delete book_;
        else
            arbor::CloseBook(book_);
    } catch (const std::exception&) {
        // A book that fails at its close has nothing left to keep.
    }
}

int TCourseBook::LookUp(const std::string& fen) {
    found_ = false;
    try {
        vqchess::TGenerator position;
        if (position.SetFEN(fen) != 1) return 0;
        found_ = book_->SeekPosition(position);
        return found_ ? book_->GetMoveCount() : 0;
    } catch (const std::exception&) {
        found_ = false;
        return 0;
    }
}

vqchess::TMoveCode TCourseBook::ChooseWeightedBookMove(std::int32_t style) {
    if (!found_) return vqchess::NullMove;
    try {
        return arbor::ChooseWeightedBookMove(*book_, style, Random);
    } catch (const std::exception&) {
        return vqchess::NullMove;
    }
}

std::string CourseBookName(const std::string& programFolder) {
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "BookData/VqBookL";
}

void HookEngineGames(TMainFormHooks& hooks) {
    hooks.CreateEngineMonitor = []() -> std::unique_ptr<EngineGameEngine> {
        if (CourseCfg == nullptr || CourseCfg->Engines.empty()) return nullptr;
        return std::make_unique<TMonitorEngine>(CourseCfg->Engines.front());
    };
    hooks.OpenBook = []() -> std::unique_ptr<EngineGameBook> {
        return TCourseBook::Open(CourseBookName(ProgramFolder));
    };
}

}  // namespace vqschool
