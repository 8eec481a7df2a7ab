// The binding to VQ41DB: callbacks, meanings and base type texts.
#include "client/DbBinding.h"

#include "chess/CommonX.h"
#include "client/EDBEngine.h"
#include "client/TClientHooks.h"
#include "client/TProgressSink.h"
#include "vq41db.h"

namespace vqclient {
namespace {

// Carries calls between the trainer and the database library: library reports arrive at plain C
// functions that pass them to the dialog hook, the tree event or the progress sink, and texts and
// meaning numbers are converted on the way. Sink, hooks and event are process-wide and looked up
// at each report, so a replacement counts from the next one. A report without a receiver is
// dropped or answered with 0, while a library error leaves as an EDBEngine exception. BindLibrary
// and UnbindLibrary handle error, tree and dialog reports; RegisterProgressCallbacks switches
// progress separately.
TProgressSink* sink = nullptr;

}  // namespace

TClientHooks& ClientHooks() {
    static TClientHooks hooks;
    return hooks;
}

int MessageDlg(const std::string& text, std::uint8_t kind, std::uint32_t buttons) {
    const auto& dlg = ClientHooks().MessageDlg;
    // Bits outside kAllButtons are dropped before the hook sees them; with no hook set the answer
    // is 0.
    return dlg ? dlg(text, kind, buttons & kAllButtons) : 0;
}

void SetProgressSink(TProgressSink* s) {
    // Only the pointer is kept, so a sink must be replaced, or set to null, before it is
    // destroyed.
    sink = s;
}

TProgressSink* ProgressSink() {
    return sink;
}

std::string LibraryText(const char* text) {
    return text ? std::string(text) : std::string();
}

std::uint8_t MeaningFromLibrary(std::int32_t n) {
    // Tested before the cast, because 257 - 1 would otherwise wrap to 0 and pass for White.
    if (n <= 0 || n >= kMeaningCount) return kMeaningOther;
    return static_cast<std::uint8_t>(n - 1);
}

std::int32_t MeaningToLibrary(std::uint8_t m) {
    return m >= kMeaningOther ? 0 : m + 1;
}

std::uint8_t ClientMeaningFromName(const std::string& fieldName) {
    return MeaningFromLibrary(Field_UnpackFieldMeaning(fieldName.c_str()));
}

std::string ClientPackMeaningName(std::uint8_t m, const std::string& name) {
    return LibraryText(Field_PackMeaningName(MeaningToLibrary(m), name.c_str()));
}

std::string ClientMeaningName(std::uint8_t m) {
    return LibraryText(Field_MeaningName(MeaningToLibrary(m)));
}

std::string BaseTypeName(std::int32_t type) {
    return LibraryText(Core_BaseTypeNameStr(type));
}

std::string BaseTypeShortName(std::int32_t type) {
    return LibraryText(Core_BaseShortTypeNameStr(type));
}

std::string BaseTypeExtension(std::int32_t type) {
    return LibraryText(Core_BaseExtStr(type));
}

std::function<void(std::int32_t, std::int32_t)>& TreeMessageEvent() {
    static std::function<void(std::int32_t, std::int32_t)> event;
    return event;
}

extern "C" void OnLibraryError(const char* text) {
    throw EDBEngine(LibraryText(text));
}

extern "C" int OnLibraryMessageDlg(const char* text, int kind, int buttons) {
    return MessageDlg(LibraryText(text), static_cast<std::uint8_t>(kind),
                      static_cast<std::uint32_t>(buttons));
}

extern "C" int OnTreeMessage(int position, int total) {
    if (const auto& event = TreeMessageEvent()) event(position, total);
    return 0;
}

extern "C" int OnProgressBegin(const char* text, int stepParameter) {
    if (sink) sink->Begin(LibraryText(text), stepParameter);
    return 0;
}

extern "C" void OnProgressBeginHourglass(const char* text, int stepParameter) {
    if (sink) sink->BeginHourglass(LibraryText(text), stepParameter);
}

extern "C" int OnProgressStep(int current, int total) {
    return sink && sink->Step(current, total) ? 1 : 0;
}

extern "C" int OnProgressEnd(void) {
    if (sink) sink->End();
    return 0;
}

extern "C" int OnProgressStepValue(int current, int total, int value) {
    return sink && sink->StepValue(current, total, value) ? 1 : 0;
}

void BindLibrary() {
    SetErrorFunction(OnLibraryError);
    // Emptied before the callback goes in, so a listener from an earlier binding gets no messages
    // from this one.
    TreeMessageEvent() = nullptr;
    SetTreeMessageFunctionPtr(OnTreeMessage);
    SetMessageDlg(OnLibraryMessageDlg);
}

void UnbindLibrary() {
    // OnTreeMessage may still be called afterwards; the empty event makes it return 0 without
    // telling anyone.
    TreeMessageEvent() = nullptr;
    SetErrorFunction(nullptr);
    SetMessageDlg(nullptr);
}

void RegisterProgressCallbacks(bool on) {
    if (on)
        SetMessageFunctions(OnProgressBegin, OnProgressBeginHourglass, OnProgressStep, OnProgressEnd,
                            OnProgressStepValue);
    else
        SetMessageFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
}

void PassProgramPath() {
    Core_SetProgramPath(vqchess::GetProgramFolder().c_str());
}

}  // namespace vqclient
