// TBaseManager: the program's table of open client bases, each with the
// chain of windows opened on it, and the default chess-game criterion.
// The one manager is made by TDatabaseClient and freed before it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vqclient {

class TBase;
class TChessGameCrit;

// A window opened on a base, as the manager sees it.
class TBaseWindow {
public:
    virtual ~TBaseWindow() = default;
    bool Closing = false;
    // Called with the window and the close action (2: free) before it goes.
    std::function<void(TBaseWindow&, std::int32_t action)> OnClose;
};

struct TBaseEntry {
    std::unique_ptr<TBase> Base;
    std::vector<std::unique_ptr<TBaseWindow>> Windows;
};

class TBaseManager {
public:
    TBaseManager();
    // Closes every base with keep-date, embedded bases before their parent.
    ~TBaseManager();
    TBaseManager(const TBaseManager&) = delete;
    TBaseManager& operator=(const TBaseManager&) = delete;

    // Takes the base into the table; its index.
    std::int32_t Add(std::unique_ptr<TBase> base);
    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
    TBaseEntry& Entry(std::int32_t i) { return entries_.at(static_cast<std::size_t>(i)); }
    TChessGameCrit& DefaultCriterion() const { return *defaultCriterion_; }

    // Closes the entry's windows first to last, frees the base (with
    // keepDate the main file keeps its date) and removes the entry; the main
    // window hears of it unless the program is closing.
    void CloseBase(std::int32_t index, bool keepFileDate);

private:
    std::vector<TBaseEntry> entries_;
    std::unique_ptr<TChessGameCrit> defaultCriterion_;
};

// The manager of the living TDatabaseClient; none without one.
TBaseManager* BaseManager();
void SetBaseManager(TBaseManager* manager);

// The program is shutting down: the manager sends no notifications. The
// flag is the application state's when there is one.
bool ClientClosing();
void SetClientClosing(bool closing);

}  // namespace vqclient
