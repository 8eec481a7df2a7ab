// Sink of a tree's state, log lines, steps and progress, shared by both tree
// versions and by the tree data handles that join trees. The base class drops
// everything; a tree without a display reports nothing and is never stopped.
// Below it, the log and state lines both tree versions send.
#pragma once

#include <cstdint>
#include <string>

namespace vqtrees {

class TTreeDisplay {
public:
    TTreeDisplay() = default;
    virtual ~TTreeDisplay() = default;
    TTreeDisplay(const TTreeDisplay&) = delete;
    TTreeDisplay& operator=(const TTreeDisplay&) = delete;

    virtual void ShowName(const std::string&) {}
    virtual void ShowCount(int32_t) {}
    virtual void ShowBytes(int32_t) {}
    virtual void ShowProgress(int32_t, int32_t) {}
    virtual void ShowRange(int32_t, int32_t) {}
    virtual void ShowValue(int32_t) {}
    virtual void LogLine(const std::string&) {}
    virtual void ShowStep(const std::string&) {}
    virtual void ShowNote(const std::string&) {}
    virtual void Tick() {}

    // The tree that attached the display (of either version).
    void* Tree() const { return tree_; }
    void SetTree(void* tree) { tree_ = tree; }
    int32_t ProgressStep() const { return progressStep_; }
    int32_t AbortValue() const { return abortValue_; }
    void SetAbortValue(int32_t value) { abortValue_ = value; }

protected:
    void* tree_ = nullptr;
    int32_t progressStep_ = 0;
    int32_t abortValue_ = 0;
};

// The local time as the trees' log lines show it: "dd.mm.yyyy hh:mm:ss".
std::string LogTime();
// A log line to the display; nothing without one.
void LogLine(TTreeDisplay* display, const std::string& text);
// A tree's name, element count and bytes held (shown clamped to 32 bits) to
// the display; nothing without one.
void ShowTreeState(TTreeDisplay* display, const std::string& name, int32_t count, int64_t bytes);

}  // namespace vqtrees
