// A small dynamic-data-exchange layer of our own under the names of the
// classic conversation library: instances, string handles, conversations
// between a client and a server that registered a service, poke and advise
// transactions in CF_TEXT, and the callback that receives them. It runs over
// Unix stream sockets in a private per-user folder (DdeFolder.h) with
// length-prefixed frames (DdeFrames.h); both sides check the peer's user id.
//
// An instance belongs to the thread that made it. Callbacks run only inside
// DdeDispatch (and, for a server, its advise requests only there too), in
// the calling thread; DdeWait waits for something to dispatch. No call
// blocks longer than the timeout it is given (DdeConnect: kDdeConnectWait).
#pragma once

#include <chrono>
#include <cstdint>

namespace vqplatform {

using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using LPBYTE = unsigned char*;
using ULONG_PTR = std::uintptr_t;

struct TDdeString;
struct TDdeConv;
struct TDdeData;
using HSZ = TDdeString*;
using HCONV = TDdeConv*;
using HDDEDATA = TDdeData*;
struct CONVCONTEXT;
using PCONVCONTEXT = CONVCONTEXT*;

using PFNCALLBACK = HDDEDATA (*)(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                 ULONG_PTR data1, ULONG_PTR data2);

inline constexpr UINT DMLERR_NO_ERROR = 0;
inline constexpr UINT DMLERR_FIRST = 0x4000;
inline constexpr UINT DMLERR_ADVACKTIMEOUT = 0x4000;
inline constexpr UINT DMLERR_BUSY = 0x4001;
inline constexpr UINT DMLERR_DATAACKTIMEOUT = 0x4002;
inline constexpr UINT DMLERR_DLL_NOT_INITIALIZED = 0x4003;
inline constexpr UINT DMLERR_DLL_USAGE = 0x4004;
inline constexpr UINT DMLERR_EXECACKTIMEOUT = 0x4005;
inline constexpr UINT DMLERR_INVALIDPARAMETER = 0x4006;
inline constexpr UINT DMLERR_LOW_MEMORY = 0x4007;
inline constexpr UINT DMLERR_MEMORY_ERROR = 0x4008;
inline constexpr UINT DMLERR_NOTPROCESSED = 0x4009;
inline constexpr UINT DMLERR_NO_CONV_ESTABLISHED = 0x400a;
inline constexpr UINT DMLERR_POKEACKTIMEOUT = 0x400b;
inline constexpr UINT DMLERR_POSTMSG_FAILED = 0x400c;
inline constexpr UINT DMLERR_REENTRANCY = 0x400d;
inline constexpr UINT DMLERR_SERVER_DIED = 0x400e;
inline constexpr UINT DMLERR_SYS_ERROR = 0x400f;
inline constexpr UINT DMLERR_UNADVACKTIMEOUT = 0x4010;
inline constexpr UINT DMLERR_UNFOUND_QUEUE_ID = 0x4011;
inline constexpr UINT DMLERR_LAST = 0x4011;

// Transaction types: the class bits of the classic values kept.
inline constexpr UINT XCLASS_BOOL = 0x1000;
inline constexpr UINT XCLASS_DATA = 0x2000;
inline constexpr UINT XCLASS_FLAGS = 0x4000;
inline constexpr UINT XCLASS_NOTIFICATION = 0x8000;
inline constexpr UINT XTYPF_NOBLOCK = 0x0002;
inline constexpr UINT XTYP_ADVDATA = 0x0010 | XCLASS_FLAGS;
inline constexpr UINT XTYP_ADVREQ = 0x0020 | XCLASS_DATA | XTYPF_NOBLOCK;
inline constexpr UINT XTYP_ADVSTART = 0x0030 | XCLASS_BOOL;
inline constexpr UINT XTYP_ADVSTOP = 0x0040 | XCLASS_NOTIFICATION;
inline constexpr UINT XTYP_CONNECT = 0x0060 | XCLASS_BOOL | XTYPF_NOBLOCK;
inline constexpr UINT XTYP_DISCONNECT = 0x00C0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;
inline constexpr UINT XTYP_POKE = 0x0090 | XCLASS_FLAGS;
inline constexpr UINT XTYP_XACT_COMPLETE = 0x0080 | XCLASS_NOTIFICATION;

inline constexpr UINT CF_TEXT = 1;
inline constexpr int CP_WINANSI = 1004;
inline constexpr DWORD APPCMD_CLIENTONLY = 0x00000010;
inline constexpr DWORD TIMEOUT_ASYNC = 0xFFFFFFFF;
inline constexpr UINT DNS_REGISTER = 0x0001;
inline constexpr UINT DNS_UNREGISTER = 0x0002;
inline constexpr UINT EC_ENABLEALL = 0;
inline constexpr UINT EC_QUERYWAITING = 2;
inline constexpr UINT EC_DISABLE = 0x0008;
inline constexpr ULONG_PTR DDE_FACK = 0x8000;
inline constexpr ULONG_PTR DDE_FNOTPROCESSED = 0;

// The callback answers with these in place of a data handle.
inline HDDEDATA DdeFlags(ULONG_PTR flags) {
    return reinterpret_cast<HDDEDATA>(flags);
}
inline ULONG_PTR DdeFlagsOf(HDDEDATA h) {
    return reinterpret_cast<ULONG_PTR>(h);
}

// How long DdeConnect waits for one server to take or refuse the topic.
inline constexpr std::chrono::milliseconds kDdeConnectWait{1000};

UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD commands, DWORD reserved);
BOOL DdeUninitialize(DWORD instance);
// The error of the instance's last failed call, cleared by reading; an
// unknown instance gives DMLERR_DLL_NOT_INITIALIZED.
UINT DdeGetLastError(DWORD instance);

// String handles are shared by the process and compare without letter case.
HSZ DdeCreateStringHandle(DWORD instance, const char* text, int codePage);
BOOL DdeFreeStringHandle(DWORD instance, HSZ hsz);
// Copies the text with its terminating zero into at most `max` bytes; with
// a null buffer only the length. 0 for an unknown handle.
DWORD DdeQueryString(DWORD instance, HSZ hsz, char* buffer, DWORD max, int codePage);
// 0 when both name the same text.
int DdeCmpStringHandles(HSZ a, HSZ b);

HDDEDATA DdeCreateDataHandle(DWORD instance, const unsigned char* source, DWORD size, DWORD offset, HSZ item,
                             UINT format, UINT commands);
// With a null buffer the size; else the bytes copied from `offset`.
DWORD DdeGetData(HDDEDATA data, unsigned char* buffer, DWORD max, DWORD offset);
BOOL DdeFreeDataHandle(HDDEDATA data);

HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, PCONVCONTEXT context);
BOOL DdeDisconnect(HCONV conv);
// XTYP_POKE with data, XTYP_ADVSTART or XTYP_ADVSTOP on an item. With
// TIMEOUT_ASYNC the id goes to *result and XTYP_XACT_COMPLETE follows in a
// later dispatch (data1 the id); otherwise waits at most `timeout` ms.
HDDEDATA DdeClientTransaction(const unsigned char* data, DWORD size, HCONV conv, HSZ item, UINT format,
                              UINT type, DWORD timeout, DWORD* result);
UINT DdeEnableCallback(DWORD instance, HCONV conv, UINT command);

// Servers: registers or withdraws the service (`second` is unused).
HDDEDATA DdeNameService(DWORD instance, HSZ service, HSZ second, UINT command);
// Every advise link on topic and item gets one XTYP_ADVREQ in the next
// dispatch, and the data it returns goes to the client.
BOOL DdePostAdvise(DWORD instance, HSZ topic, HSZ item);

// Handles what the sockets hold: new conversations, answers, pokes, advise
// data and requests, ends; runs the callbacks. Returns how many it ran.
int DdeDispatch(DWORD instance);
// Waits at most `timeout` for something to dispatch; true when there is.
bool DdeWait(DWORD instance, std::chrono::milliseconds timeout);

// The conversation's socket, to be polled for reading beside other
// descriptors (a wait for anything to dispatch); -1 for an unknown one.
int DdeConversationDescriptor(HCONV conv);

// The sentence of one of the 18 error codes; empty for any other.
const char* DdeErrorText(UINT code);

}  // namespace vqplatform
