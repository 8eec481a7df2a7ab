// The conversation layer: instances, string and data handles, sockets and
// frames, client transactions, the server side and the dispatch.
#include "platform/dde/Ddeml.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/dde/DdeFolder.h"
#include "platform/dde/DdeFrames.h"

namespace vqplatform {

// A data handle is the address of one of these, and it counts as valid only while that address is
// in the process-wide Data set.
struct TDdeData {
    std::string Bytes;
    UINT Format = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

// Bytes waiting to be written to one peer at most; beyond, the conversation ends.
constexpr std::size_t kMaxQueued = 64u << 20;
// Bytes read from one conversation in one dispatch at most.
constexpr std::size_t kMaxReadPerDispatch = 16u << 20;
// Applies to string handles the program makes and to the topic of an incoming connection request.
constexpr std::size_t kMaxStringLength = 255;

// One shared text: Text keeps the spelling first given, Key is its upper-case form used for
// comparing, and Refs counts the handles given out.
struct TStringEntry {
    std::string Text;
    std::string Key;
    int Refs = 0;
};

// What an asynchronous transaction needs to report its completion once the matching fAck arrives.
struct TPendingXact {
    DWORD Id = 0;
    std::string Item;
    UINT Format = 0;
    UINT Type = 0;
};

// One end of a conversation. The structure does not close its socket itself: DropConv does, or
// DdeConnect while the conversation is not yet in the tables.
struct TConv {
    std::uintptr_t Handle = 0;
    int Fd = -1;
    bool Server = false;
    bool Connected = false;
    std::string Service, Topic;  // keys
    // In keeps the start of a frame whose rest has not arrived; Out keeps encoded bytes the socket
    // would not take yet.
    std::string In, Out;
    std::deque<TFrame> Inbox;
    std::deque<TPendingXact> Pending;                 // client: asynchronous transactions
    std::vector<std::pair<std::string, UINT>> Links;  // server: advise links, item key and format
    bool Dead = false;
    // For a server a client that leaves is ordinary and gives no error; for a client a closed
    // socket means DMLERR_SERVER_DIED.
    UINT DeathError = DMLERR_NO_ERROR;
};

// A plain value that can be copied; the socket and its file go away only through CloseListener.
struct TListener {
    int Fd = -1;
    std::string Path;
    std::string Key;
};

struct TInstance {
    DWORD Id = 0;
    PFNCALLBACK Callback = nullptr;
    DWORD Commands = 0;
    UINT LastError = DMLERR_NO_ERROR;
    bool Enabled = true;
    // Set while DdeDispatch runs. It refuses a nested dispatch and synchronous transactions
    // started from a callback.
    bool InDispatch = false;
    DWORD NextXact = 1;
    std::vector<TListener> Listeners;
    // Held by pointer so that a TConv keeps its address while others are added; erasing it still
    // ends the pointer.
    std::map<std::uintptr_t, std::unique_ptr<TConv>> Convs;
    std::deque<std::pair<std::string, std::string>> Advises;  // topic and item keys
};

// Process-wide tables; an instance's own state is used by its thread only.
struct TGlobal {
    // Guards the tables and counters below. It is not recursive, so helpers that lock it, such as
    // FindInstance or AddString, must not be called while it is held.
    std::mutex Mutex;
    std::map<DWORD, std::shared_ptr<TInstance>> Instances;
    std::map<std::uintptr_t, DWORD> ConvOwners;
    std::map<std::uintptr_t, TStringEntry> Strings;
    // The way back from key to handle; it must change together with Strings.
    std::map<std::string, std::uintptr_t> StringKeys;
    std::set<const TDdeData*> Data;
    // Numbers start at 1, so zero can mean no instance and a null handle matches no conversation
    // or string.
    DWORD NextInstance = 1;
    std::uintptr_t NextConv = 1;
    std::uintptr_t NextString = 1;
    unsigned NextSocket = 0;
};

// Created on first use, which C++ makes safe between threads.
TGlobal& G() {
    static TGlobal g;
    return g;
}

// Upper-cases a to z only: "Board" and "BOARD" share a key, while bytes above 127 keep their value
// and so their case.
std::string KeyOf(std::string_view text) {
    std::string key(text);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// Service names become file names: letters, digits, '_' and '-' only.
bool IsServiceKey(const std::string& key) {
    // A dot is not allowed, because it separates the key from the process id and serial number in
    // the socket's file name.
    if (key.empty() || key.size() > 64) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// Returns a shared pointer, so an instance stays alive through the current call even when a
// callback uninitialises it.
std::shared_ptr<TInstance> FindInstance(DWORD id) {
    std::lock_guard lock(G().Mutex);
    const auto it = G().Instances.find(id);
    return it == G().Instances.end() ? nullptr : it->second;
}

// Goes from the conversation handle to the instance id and from there to the instance; either step
// may fail after a disconnect or uninitialise.
std::shared_ptr<TInstance> OwnerOf(HCONV conv) {
    std::lock_guard lock(G().Mutex);
    const auto owner = G().ConvOwners.find(reinterpret_cast<std::uintptr_t>(conv));
    if (owner == G().ConvOwners.end()) return nullptr;
    const auto it = G().Instances.find(owner->second);
    return it == G().Instances.end() ? nullptr : it->second;
}

// Callers ask again after every callback, because the callback may have disconnected the
// conversation and freed the TConv.
TConv* FindConv(TInstance& inst, std::uintptr_t handle) {
    const auto it = inst.Convs.find(handle);
    return it == inst.Convs.end() ? nullptr : it->second.get();
}

// The text of a string handle; false for an unknown one.
bool StringText(HSZ hsz, std::string& text) {
    std::lock_guard lock(G().Mutex);
    const auto it = G().Strings.find(reinterpret_cast<std::uintptr_t>(hsz));
    if (it == G().Strings.end()) return false;
    text = it->second.Text;
    return true;
}

// Texts that differ only in ASCII case share one handle. After "Board" and then "BOARD" there is
// one entry with two references, and its text stays "Board".
HSZ AddString(std::string_view text) {
    std::lock_guard lock(G().Mutex);
    const std::string key = KeyOf(text);
    const auto known = G().StringKeys.find(key);
    std::uintptr_t id;
    if (known != G().StringKeys.end()) {
        id = known->second;
    } else {
        id = G().NextString++;
        G().Strings[id] = TStringEntry{std::string(text), key, 0};
        G().StringKeys[key] = id;
    }
    ++G().Strings[id].Refs;
    return reinterpret_cast<HSZ>(id);
}

bool ReleaseString(HSZ hsz) {
    std::lock_guard lock(G().Mutex);
    const auto it = G().Strings.find(reinterpret_cast<std::uintptr_t>(hsz));
    if (it == G().Strings.end()) return false;
    // The last release removes both table entries. The number is not given out again, so a handle
    // kept too long is simply unknown.
    if (--it->second.Refs <= 0) {
        G().StringKeys.erase(it->second.Key);
        G().Strings.erase(it);
    }
    return true;
}

// A string handle for the length of one callback.
class TTempString {
public:
    explicit TTempString(std::string_view text) : hsz_(AddString(text)) {}
    // Gives back its own reference only; a callback that wants to keep the text takes another one
    // with DdeCreateStringHandle.
    ~TTempString() { ReleaseString(hsz_); }
    TTempString(const TTempString&) = delete;
    TTempString& operator=(const TTempString&) = delete;
    HSZ Get() const { return hsz_; }

private:
    HSZ hsz_;
};

// Compares the address without reading through it, so it can be asked about a freed handle or
// about flags passed as a handle.
bool IsDataHandle(const TDdeData* data) {
    std::lock_guard lock(G().Mutex);
    return G().Data.count(data) != 0;
}

// A data handle for the length of one callback.
class TTempData {
public:
    TTempData(std::string bytes, UINT format) {
        data_.Bytes = std::move(bytes);
        data_.Format = format;
        std::lock_guard lock(G().Mutex);
        // Registered like a heap-made handle, since DdeGetData refuses addresses that are not in
        // the set.
        G().Data.insert(&data_);
    }
    ~TTempData() {
        std::lock_guard lock(G().Mutex);
        G().Data.erase(&data_);
    }
    TTempData(const TTempData&) = delete;
    TTempData& operator=(const TTempData&) = delete;
    HDDEDATA Get() { return &data_; }

private:
    TDdeData data_;
};

// Asks the kernel for the user at the other end of the socket; a failed query counts as a
// stranger.
bool PeerIsUs(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
    return cred.uid == ::geteuid();
}

// Only marks the conversation, so pointers to it stay good; DdeDispatch removes it later through
// EndConv. The first cause is kept and later ones are ignored.
void Kill(TConv& c, UINT error) {
    if (c.Dead) return;
    c.Dead = true;
    c.DeathError = error;
}

// Sends what the socket takes now without blocking. MSG_NOSIGNAL turns a vanished peer into an
// error code instead of a SIGPIPE that would end the process.
void Flush(TConv& c) {
    while (!c.Out.empty() && c.Fd >= 0) {
        const ssize_t k = ::send(c.Fd, c.Out.data(), c.Out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k > 0) {
            // A send may take only part: if 40 of 100 bytes went out, the loop goes on with the
            // remaining 60.
            c.Out.erase(0, static_cast<std::size_t>(k));
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        // The socket is full; the rest stays queued for a later Flush from the dispatch, a wait or
        // the next frame.
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        Kill(c, DMLERR_POSTMSG_FAILED);
        c.Out.clear();
        return;
    }
}

// True means the frame was accepted for sending, not that the peer has it. False means a dead
// conversation or a frame that cannot be encoded.
bool Queue(TConv& c, const TFrame& frame) {
    if (c.Dead) return false;
    const std::string bytes = EncodeFrame(frame);
    if (bytes.empty()) return false;
    c.Out += bytes;
    Flush(c);
    // Tested after the flush, so only bytes the socket refused count against the limit.
    if (c.Out.size() > kMaxQueued) {
        Kill(c, DMLERR_MEMORY_ERROR);
        c.Out.clear();
    }
    return !c.Dead;
}

// Reads what the socket holds (at most `budget` bytes) into frames of the
// inbox. A malformed frame ends the conversation.
void ReadInto(TConv& c, std::size_t budget) {
    if (c.Dead || c.Fd < 0) return;
    char chunk[65536];
    std::size_t got = 0;
    while (got < budget) {
        const ssize_t k = ::recv(c.Fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (k > 0) {
            got += static_cast<std::size_t>(k);
            c.In.append(chunk, static_cast<std::size_t>(k));
            // Takes out the whole frames and then erases them in one go: with 30 bytes holding two
            // 13-byte frames, 26 are erased and 4 wait for the next read.
            std::size_t at = 0;
            for (;;) {
                TFrame frame;
                std::size_t used = 0;
                const TFrameRead read = DecodeFrame(std::string_view(c.In).substr(at), frame, used);
                if (read == TFrameRead::Incomplete) break;
                if (read == TFrameRead::Malformed) {
                    // The stream has no marker to find the next frame by, so reading cannot go on.
                    // Frames decoded earlier stay in the inbox and can still be delivered.
                    Kill(c, DMLERR_SYS_ERROR);
                    c.In.clear();
                    return;
                }
                c.Inbox.push_back(std::move(frame));
                at += used;
            }
            c.In.erase(0, at);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // The peer closed or the socket failed.
        Kill(c, c.Server ? DMLERR_NO_ERROR : DMLERR_SERVER_DIED);
        return;
    }
}

// Rounds up, so 0.4 ms left gives 1 and zero means the time is really over; rounding down would
// make AwaitFrame give up early. The cap keeps the value within an int.
int Remaining(Clock::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Waits for a frame of the type (and id) on the conversation; other frames
// stay in the inbox for the dispatch.
bool AwaitFrame(TConv& c, std::uint8_t type, DWORD id, Clock::time_point until, TFrame& found) {
    for (;;) {
        for (auto it = c.Inbox.begin(); it != c.Inbox.end(); ++it) {
            // Only an fAck is matched by id; a connection answer carries none.
            if (it->Type == type && (type != fAck || it->Id == id)) {
                found = std::move(*it);
                c.Inbox.erase(it);
                return true;
            }
        }
        // Tested after the inbox, so an answer that arrived just before the peer closed is still
        // found.
        if (c.Dead) return false;
        const int left = Remaining(until);
        if (left == 0) return false;
        // Writability is asked for only while bytes wait; otherwise poll would return at once each
        // time and the loop would spin.
        pollfd p{c.Fd, static_cast<short>(POLLIN | (c.Out.empty() ? 0 : POLLOUT)), 0};
        const int ready = ::poll(&p, 1, left);
        // A signal only interrupts the wait: revents is then still zero and the loop goes round
        // with the time that is left.
        if (ready < 0 && errno != EINTR) return false;
        Flush(c);
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) ReadInto(c, kMaxReadPerDispatch);
    }
}

// Takes ownership and gives the conversation its handle. The owner entry is what lets calls that
// get only an HCONV find the instance.
std::uintptr_t AddConv(TInstance& inst, std::unique_ptr<TConv> conv) {
    std::lock_guard lock(G().Mutex);
    const std::uintptr_t handle = G().NextConv++;
    conv->Handle = handle;
    G().ConvOwners[handle] = inst.Id;
    inst.Convs[handle] = std::move(conv);
    return handle;
}

// Closes and forgets without a callback and without sending, so callers flush first. Pointers to
// the conversation are invalid afterwards; an unknown handle does nothing.
void DropConv(TInstance& inst, std::uintptr_t handle) {
    const auto it = inst.Convs.find(handle);
    if (it == inst.Convs.end()) return;
    if (it->second->Fd >= 0) ::close(it->second->Fd);
    inst.Convs.erase(it);
    std::lock_guard lock(G().Mutex);
    G().ConvOwners.erase(handle);
}

void CloseListener(TListener& l) {
    if (l.Fd >= 0) ::close(l.Fd);
    // The -1 also marks the entry for removal in DdeNameService. The file is unlinked so that
    // clients no longer find the name.
    l.Fd = -1;
    if (!l.Path.empty()) ::unlink(l.Path.c_str());
}

HDDEDATA Call(TInstance& inst, UINT type, UINT fmt, std::uintptr_t conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
              ULONG_PTR data1, ULONG_PTR data2) {
    return inst.Callback(type, fmt, reinterpret_cast<HCONV>(conv), hsz1, hsz2, data, data1, data2);
}

// One frame of a conversation, handed to the callback; false when the
// frame does not belong there (the conversation then ends).
bool Deliver(TInstance& inst, std::uintptr_t handle, TFrame frame, int& calls) {
    TConv* c = FindConv(inst, handle);
    if (c == nullptr) return true;
    // Copied because the callback may free the conversation while the topic is still needed.
    const std::string topicText = c->Topic;
    if (c->Server && !c->Connected) {
        // A new server-side conversation must open with fConnect; other types end it.
        if (frame.Type != fConnect) return false;
        const std::string service = KeyOf(frame.Text1);
        bool accepted = false;
        // A request for another service or with an overlong topic is refused without asking the
        // callback.
        if (service == c->Service && frame.Text2.size() <= kMaxStringLength) {
            TTempString topic(frame.Text2), name(frame.Text1);
            ++calls;
            // The conversation argument is 0, since nothing is established yet; a non-null result
            // accepts.
            accepted = Call(inst, XTYP_CONNECT, 0, 0, topic.Get(), name.Get(), nullptr, 0, 0) != nullptr;
        }
        c = FindConv(inst, handle);
        if (c == nullptr) return true;
        TFrame ack;
        ack.Type = fConnectAck;
        ack.Format = accepted ? 1 : 0;
        Queue(*c, ack);
        if (accepted) {
            // From here on the conversation gets transactions and, through its topic key, advise
            // data.
            c->Connected = true;
            c->Topic = KeyOf(frame.Text2);
        } else {
            // The refusal is already queued and EndConv flushes once more before closing. As
            // Connected is still false, the callback hears no disconnect.
            Kill(*c, DMLERR_NO_ERROR);
        }
        return true;
    }
    TTempString topic(topicText), item(frame.Text1);
    if (c->Server) {
        if (frame.Type != fPoke && frame.Type != fAdvStart && frame.Type != fAdvStop) return false;
        const UINT type = frame.Type == fPoke       ? XTYP_POKE
                          : frame.Type == fAdvStart ? XTYP_ADVSTART
                                                    : XTYP_ADVSTOP;
        HDDEDATA answer;
        ++calls;
        if (frame.Type == fPoke) {
            TTempData data(std::move(frame.Data), frame.Format);
            answer = Call(inst, type, frame.Format, handle, topic.Get(), item.Get(), data.Get(), 0, 0);
        } else {
            answer = Call(inst, type, frame.Format, handle, topic.Get(), item.Get(), nullptr, 0, 0);
        }
        c = FindConv(inst, handle);
        if (c == nullptr) return true;
        bool done;
        if (frame.Type == fPoke) {
            // A poke counts as done only if the callback's flags contain DDE_FACK; for an advise
            // start a non-null answer is enough.
            done = (DdeFlagsOf(answer) & DDE_FACK) != 0;
        } else if (frame.Type == fAdvStart) {
            done = answer != nullptr;
            // The link is stored after the callback agreed, so a refused start gets no data later.
            if (done) c->Links.emplace_back(KeyOf(frame.Text1), frame.Format);
        } else {
            // A stop succeeds whatever the callback answers, and it removes the item's links in
            // all formats.
            done = true;
            const std::string key = KeyOf(frame.Text1);
            std::erase_if(c->Links, [&](const auto& link) { return link.first == key; });
        }
        TFrame ack;
        ack.Type = fAck;
        // The id is returned unchanged, because the client finds its waiting transaction by it.
        ack.Id = frame.Id;
        ack.Format = done ? static_cast<std::uint32_t>(DDE_FACK) : 0;
        Queue(*c, ack);
        return true;
    }
    if (frame.Type == fAdvData) {
        TTempData data(std::move(frame.Data), frame.Format);
        ++calls;
        Call(inst, XTYP_ADVDATA, frame.Format, handle, topic.Get(), item.Get(), data.Get(), 0, 0);
        return true;
    }
    if (frame.Type == fAck) {
        const auto it = std::find_if(c->Pending.begin(), c->Pending.end(),
                                     [&](const TPendingXact& p) { return p.Id == frame.Id; });
        // The late answer of a synchronous transaction that timed out.
        if (it == c->Pending.end()) return true;
        // Copied and removed before the callback, which may start new transactions or disconnect
        // and so change or free the list.
        const TPendingXact done = *it;
        c->Pending.erase(it);
        TTempString doneItem(done.Item);
        const bool ok = (frame.Format & DDE_FACK) != 0;
        ++calls;
        // The data argument holds flags here, not a data handle; the transaction id and the
        // server's flags travel in the last two arguments.
        Call(inst, XTYP_XACT_COMPLETE, done.Format, handle, topic.Get(), doneItem.Get(), DdeFlags(ok ? 1 : 0),
             done.Id, frame.Format);
        return true;
    }
    // A client has no use for other types, so the dispatch ends the conversation with
    // DMLERR_SYS_ERROR.
    return false;
}

// The order matters: remaining bytes are sent, the error is recorded, the callback is told while
// the handle is still valid, and only then is the conversation dropped.
void EndConv(TInstance& inst, std::uintptr_t handle, int& calls) {
    TConv* c = FindConv(inst, handle);
    if (c == nullptr) return;
    Flush(*c);
    const bool told = c->Connected;
    if (c->DeathError != DMLERR_NO_ERROR) inst.LastError = c->DeathError;
    // Copied because the callback may itself disconnect; the DropConv below then finds nothing.
    const std::string topic = c->Topic, service = c->Service;
    if (told && inst.Enabled) {
        TTempString t(topic), s(service);
        ++calls;
        Call(inst, XTYP_DISCONNECT, 0, handle, t.Get(), s.Get(), nullptr, 0, 0);
    }
    DropConv(inst, handle);
}

void Accept(TInstance& inst) {
    for (std::size_t i = 0; i < inst.Listeners.size(); ++i) {
        for (;;) {
            const int fd = ::accept4(inst.Listeners[i].Fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            // The listening socket does not block, so a failure normally means that nobody else is
            // waiting; the next listener follows.
            if (fd < 0) break;
            if (!PeerIsUs(fd)) {
                ::close(fd);
                continue;
            }
            auto conv = std::make_unique<TConv>();
            conv->Fd = fd;
            conv->Server = true;
            // The key of the name the client reached; Deliver compares it with the service in the
            // request. The conversation stays unconnected until that request is accepted.
            conv->Service = inst.Listeners[i].Key;
            AddConv(inst, std::move(conv));
        }
    }
}

void RunAdvises(TInstance& inst, int& calls) {
    // Requests posted from inside these callbacks wait for the next dispatch.
    std::deque<std::pair<std::string, std::string>> advises;
    advises.swap(inst.Advises);
    for (const auto& [topicKey, itemKey] : advises) {
        // Handles are collected first because a callback may disconnect, which would break a loop
        // over the map itself.
        std::vector<std::uintptr_t> handles;
        for (const auto& [h, c] : inst.Convs)
            if (c->Server && c->Connected && !c->Dead && c->Topic == topicKey) handles.push_back(h);
        for (std::uintptr_t h : handles) {
            TConv* c = FindConv(inst, h);
            if (c == nullptr) continue;
            // Copied for the same reason, as callbacks can change the links. Two matching
            // conversations with two formats each lead to four XTYP_ADVREQ calls.
            std::vector<UINT> formats;
            for (const auto& [item, format] : c->Links)
                if (item == itemKey) formats.push_back(format);
            for (UINT format : formats) {
                TTempString topic(topicKey), item(itemKey);
                ++calls;
                const HDDEDATA data =
                    Call(inst, XTYP_ADVREQ, format, h, topic.Get(), item.Get(), nullptr, 0, 0);
                // The callback may have nothing to send or may answer with flags; only a
                // registered data handle is read.
                if (data == nullptr || !IsDataHandle(data)) continue;
                TFrame frame;
                frame.Type = fAdvData;
                // The item travels as its upper-case key; the client's string handle is the same
                // as for its own spelling.
                frame.Text1 = itemKey;
                frame.Format = format;
                frame.Data = data->Bytes;
                // The callback gives the handle away by returning it, so it must make a new one
                // for each request. Its bytes have been copied into the frame.
                DdeFreeDataHandle(data);
                if (TConv* now = FindConv(inst, h)) Queue(*now, frame);
            }
        }
    }
}

}  // namespace

UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD commands, DWORD reserved) {
    (void)reserved;
    // The caller's variable must be 0 on entry, which keeps a live instance id from being
    // overwritten by a second call.
    if (instance == nullptr || callback == nullptr || *instance != 0) return DMLERR_INVALIDPARAMETER;
    auto inst = std::make_shared<TInstance>();
    inst->Callback = callback;
    inst->Commands = commands;
    std::lock_guard lock(G().Mutex);
    inst->Id = G().NextInstance++;
    G().Instances[inst->Id] = inst;
    *instance = inst->Id;
    return DMLERR_NO_ERROR;
}

// The instance leaves the table first, so later calls with its id find nothing. Its conversations
// are then flushed and closed without an XTYP_DISCONNECT callback.
BOOL DdeUninitialize(DWORD instance) {
    std::shared_ptr<TInstance> inst;
    {
        std::lock_guard lock(G().Mutex);
        const auto it = G().Instances.find(instance);
        if (it == G().Instances.end()) return 0;
        inst = it->second;
        G().Instances.erase(it);
    }
    for (TListener& l : inst->Listeners) CloseListener(l);
    inst->Listeners.clear();
    // DropConv erases from the map, so the handles are listed before the loop.
    std::vector<std::uintptr_t> handles;
    for (const auto& [h, c] : inst->Convs) handles.push_back(h);
    for (std::uintptr_t h : handles) {
        if (TConv* c = FindConv(*inst, h)) Flush(*c);
        DropConv(*inst, h);
    }
    inst->Advises.clear();
    return 1;
}

UINT DdeGetLastError(DWORD instance) {
    const auto inst = FindInstance(instance);
    if (!inst) return DMLERR_DLL_NOT_INITIALIZED;
    const UINT error = inst->LastError;
    // Reading the error clears it, so a second call returns DMLERR_NO_ERROR.
    inst->LastError = DMLERR_NO_ERROR;
    return error;
}

HSZ DdeCreateStringHandle(DWORD instance, const char* text, int codePage) {
    const auto inst = FindInstance(instance);
    if (!inst) return nullptr;
    if (text == nullptr || (codePage != CP_WINANSI && codePage != 0) ||
        std::strlen(text) > kMaxStringLength) {
        inst->LastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    // An empty text yields a null handle without setting an error.
    if (text[0] == 0) return nullptr;
    return AddString(text);
}

BOOL DdeFreeStringHandle(DWORD instance, HSZ hsz) {
    const auto inst = FindInstance(instance);
    if (!inst) return 0;
    if (hsz == nullptr || !ReleaseString(hsz)) {
        inst->LastError = DMLERR_INVALIDPARAMETER;
        return 0;
    }
    return 1;
}

// Copies at most max - 1 bytes and a zero and returns the count without the zero: "Board" into a
// buffer of 4 gives "Boa" and 3. A null buffer asks for the full length, here 5.
DWORD DdeQueryString(DWORD instance, HSZ hsz, char* buffer, DWORD max, int codePage) {
    (void)codePage;
    if (!FindInstance(instance)) return 0;
    std::string text;
    if (!StringText(hsz, text)) return 0;
    if (buffer == nullptr) return static_cast<DWORD>(text.size());
    if (max == 0) return 0;
    const std::size_t n = std::min<std::size_t>(text.size(), max - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

int DdeCmpStringHandles(HSZ a, HSZ b) {
    // Equal texts share one handle.
    if (a == b) return 0;
    // The order follows the handle numbers, that is when the texts were first added, not the
    // alphabet.
    return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b) ? -1 : 1;
}

HDDEDATA DdeCreateDataHandle(DWORD instance, const unsigned char* source, DWORD size, DWORD offset, HSZ item,
                             UINT format, UINT commands) {
    (void)item;
    (void)commands;
    const auto inst = FindInstance(instance);
    if (!inst) return nullptr;
    if (size > kMaxFrame) {
        inst->LastError = DMLERR_MEMORY_ERROR;
        return nullptr;
    }
    auto data = std::make_unique<TDdeData>();
    data->Format = format;
    // The offset applies to the source: offset 4 and size 10 copy the source's bytes 4 to 13 to
    // the start of the data.
    if (source != nullptr) data->Bytes.assign(reinterpret_cast<const char*>(source) + offset, size);
    std::lock_guard lock(G().Mutex);
    // Registered before release, so the unique_ptr still frees the data if the insertion throws.
    G().Data.insert(data.get());
    return data.release();
}

// With 10 bytes of data, offset 4 and max 3, three bytes are copied and 3 is returned; a null
// buffer returns the 6 available. An offset beyond the end gives 0.
DWORD DdeGetData(HDDEDATA data, unsigned char* buffer, DWORD max, DWORD offset) {
    if (data == nullptr || !IsDataHandle(data)) return 0;
    const std::string& bytes = data->Bytes;
    if (offset > bytes.size()) return 0;
    const std::size_t available = bytes.size() - offset;
    if (buffer == nullptr) return static_cast<DWORD>(available);
    const std::size_t n = std::min<std::size_t>(available, max);
    std::memcpy(buffer, bytes.data() + offset, n);
    return static_cast<DWORD>(n);
}

BOOL DdeFreeDataHandle(HDDEDATA data) {
    {
        std::lock_guard lock(G().Mutex);
        if (data == nullptr || G().Data.erase(data) == 0) return 0;
    }
    delete data;
    return 1;
}

HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, PCONVCONTEXT context) {
    (void)context;
    const auto inst = FindInstance(instance);
    if (!inst) return nullptr;
    std::string serviceText, topicText;
    if (!StringText(service, serviceText) || !StringText(topic, topicText) ||
        !IsServiceKey(KeyOf(serviceText))) {
        inst->LastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    // Set in advance so that each failing return below reports it; success clears it again.
    inst->LastError = DMLERR_NO_CONV_ESTABLISHED;
    const std::string key = KeyOf(serviceText);
    std::string folder;
    if (!PrepareDdeFolder(folder).empty()) return nullptr;
    std::vector<std::string> sockets;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            // The dot ends the key: "VQ" matches "VQ.812.0" but not "VQX.812.0". Sockets still
            // being set up begin with ".bind." and match no key.
            if (name.size() > key.size() + 1 && name.compare(0, key.size() + 1, key + ".") == 0)
                sockets.push_back(folder + "/" + name);
        }
        ::closedir(dir);
    }
    // The folder's own order is unspecified; sorting as text makes the choice repeatable, with
    // "VQ.1000.0" before "VQ.812.0".
    std::sort(sockets.begin(), sockets.end());
    // One deadline covers all servers tried, so several silent ones do not add up their waits.
    const auto until = Clock::now() + kDdeConnectWait;
    for (const std::string& path : sockets) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) continue;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // A server that ended without withdrawing its name.
            if (errno == ECONNREFUSED) ::unlink(path.c_str());
            ::close(fd);
            continue;
        }
        if (!PeerIsUs(fd)) {
            ::close(fd);
            continue;
        }
        // Kept out of the tables until the server accepts, so a refusal only has to close the
        // socket.
        auto conv = std::make_unique<TConv>();
        conv->Fd = fd;
        conv->Service = key;
        conv->Topic = KeyOf(topicText);
        TFrame hello;
        hello.Type = fConnect;
        hello.Text1 = serviceText;
        hello.Text2 = topicText;
        TFrame answer;
        if (Queue(*conv, hello) && AwaitFrame(*conv, fConnectAck, 0, until, answer) && answer.Format == 1) {
            conv->Connected = true;
            inst->LastError = DMLERR_NO_ERROR;
            // Frames that came in behind the acceptance move along in the inbox and are delivered
            // by the next dispatch.
            return reinterpret_cast<HCONV>(AddConv(*inst, std::move(conv)));
        }
        ::close(fd);
        if (Remaining(until) == 0) break;
    }
    return nullptr;
}

// The caller's own callback is not told; the other side notices the closed socket and ends its end
// in its next dispatch.
BOOL DdeDisconnect(HCONV conv) {
    const auto inst = OwnerOf(conv);
    if (!inst) return 0;
    const auto handle = reinterpret_cast<std::uintptr_t>(conv);
    if (TConv* c = FindConv(*inst, handle)) Flush(*c);
    DropConv(*inst, handle);
    return 1;
}

HDDEDATA DdeClientTransaction(const unsigned char* data, DWORD size, HCONV conv, HSZ item, UINT format,
                              UINT type, DWORD timeout, DWORD* result) {
    const auto inst = OwnerOf(conv);
    if (!inst) return nullptr;
    const auto handle = reinterpret_cast<std::uintptr_t>(conv);
    TConv* c = FindConv(*inst, handle);
    std::string itemText;
    // Only the client end starts transactions, with a known item and a non-zero format. A null
    // data pointer is accepted for a poke of size 0.
    if (c == nullptr || c->Server || !StringText(item, itemText) || format == 0 ||
        (type != XTYP_POKE && type != XTYP_ADVSTART && type != XTYP_ADVSTOP) ||
        (type == XTYP_POKE && data == nullptr && size != 0)) {
        inst->LastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    if (c->Dead) {
        inst->LastError = DMLERR_SERVER_DIED;
        return nullptr;
    }
    // A callback may be running further up the stack, so waiting here is refused; asynchronous
    // transactions remain possible.
    if (timeout != TIMEOUT_ASYNC && inst->InDispatch) {
        inst->LastError = DMLERR_REENTRANCY;
        return nullptr;
    }
    TFrame frame;
    frame.Type = type == XTYP_POKE ? fPoke : type == XTYP_ADVSTART ? fAdvStart : fAdvStop;
    frame.Id = inst->NextXact++;
    // When the counter wraps it skips 0, so no transaction has the id 0.
    if (inst->NextXact == 0) inst->NextXact = 1;
    frame.Text1 = itemText;
    frame.Format = format;
    if (type == XTYP_POKE && size > 0) frame.Data.assign(reinterpret_cast<const char*>(data), size);
    // Encoded once just to test the size, so a failing Queue below means a dead conversation. With
    // a 5-byte item a poke needs 22 bytes besides its data, which leaves 65514 of the 65536.
    if (EncodeFrame(frame).empty()) {
        inst->LastError = DMLERR_MEMORY_ERROR;
        return nullptr;
    }
    if (!Queue(*c, frame)) {
        inst->LastError = c->DeathError == DMLERR_NO_ERROR ? DMLERR_POSTMSG_FAILED : c->DeathError;
        return nullptr;
    }
    if (timeout == TIMEOUT_ASYNC) {
        // Only asynchronous transactions are listed; a late fAck of a timed-out synchronous one
        // finds no entry and is dropped by Deliver.
        c->Pending.push_back({frame.Id, itemText, format, type});
        if (result != nullptr) *result = frame.Id;
        return DdeFlags(1);
    }
    TFrame ack;
    if (!AwaitFrame(*c, fAck, frame.Id, Clock::now() + std::chrono::milliseconds(timeout), ack)) {
        if (c->Dead && c->DeathError != DMLERR_NO_ERROR)
            inst->LastError = c->DeathError;
        else
            inst->LastError = type == XTYP_POKE       ? DMLERR_POKEACKTIMEOUT
                              : type == XTYP_ADVSTART ? DMLERR_ADVACKTIMEOUT
                                                      : DMLERR_UNADVACKTIMEOUT;
        return nullptr;
    }
    // A synchronous call returns the server's flags here, also when it refused; an asynchronous
    // call returns the transaction id.
    if (result != nullptr) *result = ack.Format;
    if ((ack.Format & DDE_FACK) == 0) {
        inst->LastError = DMLERR_NOTPROCESSED;
        return nullptr;
    }
    return DdeFlags(1);
}

UINT DdeEnableCallback(DWORD instance, HCONV conv, UINT command) {
    (void)conv;
    const auto inst = FindInstance(instance);
    if (!inst) return 0;
    switch (command) {
        case EC_ENABLEALL:
            inst->Enabled = true;
            return 1;
        case EC_DISABLE:
            // Dispatch then reads and delivers nothing, but still accepts connections, sends
            // queued bytes and drops dead conversations without telling the callback.
            inst->Enabled = false;
            return 1;
        case EC_QUERYWAITING:
            // Looks at decoded frames and posted advises; bytes still in a socket are not counted.
            for (const auto& [h, c] : inst->Convs)
                if (!c->Inbox.empty()) return 1;
            return inst->Advises.empty() ? 0 : 1;
        default:
            inst->LastError = DMLERR_INVALIDPARAMETER;
            return 0;
    }
}

HDDEDATA DdeNameService(DWORD instance, HSZ service, HSZ second, UINT command) {
    (void)second;
    const auto inst = FindInstance(instance);
    if (!inst) return nullptr;
    if (inst->Commands & APPCMD_CLIENTONLY) {
        inst->LastError = DMLERR_DLL_USAGE;
        return nullptr;
    }
    std::string text;
    if (!StringText(service, text) || !IsServiceKey(KeyOf(text)) ||
        (command != DNS_REGISTER && command != DNS_UNREGISTER)) {
        inst->LastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    const std::string key = KeyOf(text);
    // Withdraws the name only: conversations already accepted go on. It succeeds even if the name
    // was not registered.
    if (command == DNS_UNREGISTER) {
        for (TListener& l : inst->Listeners)
            if (l.Key == key) CloseListener(l);
        std::erase_if(inst->Listeners, [](const TListener& l) { return l.Fd < 0; });
        return DdeFlags(1);
    }
    std::string folder;
    if (!PrepareDdeFolder(folder).empty()) {
        inst->LastError = DMLERR_SYS_ERROR;
        return nullptr;
    }
    unsigned serial;
    {
        std::lock_guard lock(G().Mutex);
        // With the process id this makes the file name unique, so several instances of one process
        // can offer the same service.
        serial = G().NextSocket++;
    }
    TListener l;
    l.Key = key;
    l.Path = folder + "/" + key + "." + std::to_string(::getpid()) + "." + std::to_string(serial);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string bound = folder + "/.bind." + std::to_string(::getpid()) + "." + std::to_string(serial);
    // The terminating zero must fit as well, hence >=: on Linux, with 108 bytes, the longest path
    // is 107.
    if (l.Path.size() >= sizeof address.sun_path || bound.size() >= sizeof address.sun_path) {
        inst->LastError = DMLERR_SYS_ERROR;
        return nullptr;
    }
    // The socket is bound under a name clients do not look at and takes its
    // name only once it listens: a client that met it bound but not yet
    // listening would take it for a dead server and remove it.
    std::memcpy(address.sun_path, bound.c_str(), bound.size() + 1);
    // Non-blocking, because Accept loops until no client is waiting.
    l.Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::unlink(bound.c_str());
    ::unlink(l.Path.c_str());
    // The steps run in this order and the first failure skips the rest; the rename comes last
    // because it makes the server visible.
    if (l.Fd < 0 || ::bind(l.Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(bound.c_str(), 0600) != 0 || ::listen(l.Fd, 64) != 0 ||
        ::rename(bound.c_str(), l.Path.c_str()) != 0) {
        ::unlink(bound.c_str());
        CloseListener(l);
        inst->LastError = DMLERR_SYS_ERROR;
        return nullptr;
    }
    // A copy is stored; the local one goes out of scope without closing the socket.
    inst->Listeners.push_back(l);
    return DdeFlags(1);
}

// Only notes the request; the callback is asked for the data in the next dispatch. Keys are
// stored, so the string handles may be freed right after the call.
BOOL DdePostAdvise(DWORD instance, HSZ topic, HSZ item) {
    const auto inst = FindInstance(instance);
    if (!inst) return 0;
    std::string topicText, itemText;
    if (!StringText(topic, topicText) || !StringText(item, itemText)) {
        inst->LastError = DMLERR_INVALIDPARAMETER;
        return 0;
    }
    inst->Advises.emplace_back(KeyOf(topicText), KeyOf(itemText));
    return 1;
}

int DdeDispatch(DWORD instance) {
    const auto inst = FindInstance(instance);
    if (!inst) return 0;
    if (inst->InDispatch) {
        inst->LastError = DMLERR_REENTRANCY;
        return 0;
    }
    inst->InDispatch = true;
    int calls = 0;
    // Comes before the handles are listed, so a new client's request can be answered in this same
    // dispatch.
    Accept(*inst);
    std::vector<std::uintptr_t> handles;
    for (const auto& [h, c] : inst->Convs) handles.push_back(h);
    for (std::uintptr_t h : handles) {
        TConv* c = FindConv(*inst, h);
        if (c == nullptr) continue;
        Flush(*c);
        // With callbacks disabled what comes waits in the socket.
        if (inst->Enabled) ReadInto(*c, kMaxReadPerDispatch);
        // The flag and the conversation are looked up anew for each frame, since the last callback
        // may have disabled callbacks or disconnected.
        while (inst->Enabled) {
            c = FindConv(*inst, h);
            if (c == nullptr || c->Inbox.empty()) break;
            TFrame frame = std::move(c->Inbox.front());
            c->Inbox.pop_front();
            if (!Deliver(*inst, h, std::move(frame), calls)) {
                if (TConv* bad = FindConv(*inst, h)) {
                    Kill(*bad, DMLERR_SYS_ERROR);
                    // Frames behind one that does not belong there are dropped, so the
                    // conversation ends below in this pass.
                    bad->Inbox.clear();
                }
            }
        }
        c = FindConv(*inst, h);
        // A dead conversation first gets its remaining frames delivered, so data sent just before
        // the peer closed is not lost. With callbacks disabled they are discarded.
        if (c != nullptr && c->Dead && (c->Inbox.empty() || !inst->Enabled)) EndConv(*inst, h, calls);
    }
    // Runs after the frames, so advises posted by the callbacks above go out in this dispatch.
    if (inst->Enabled) RunAdvises(*inst, calls);
    for (const auto& [h, c] : inst->Convs) Flush(*c);
    inst->InDispatch = false;
    return calls;
}

// Tells whether DdeDispatch has work, without doing any itself. Work already in memory would not
// wake poll, so it is checked first.
bool DdeWait(DWORD instance, std::chrono::milliseconds timeout) {
    const auto inst = FindInstance(instance);
    if (!inst) return false;
    std::vector<pollfd> fds;
    bool ready = inst->Enabled && !inst->Advises.empty();
    for (const TListener& l : inst->Listeners) fds.push_back({l.Fd, POLLIN, 0});
    for (const auto& [h, c] : inst->Convs) {
        if (c->Dead || (inst->Enabled && !c->Inbox.empty())) ready = true;
        // With callbacks disabled incoming bytes are not waited for, as the dispatch would leave
        // them unread and the wait would return at once each time.
        fds.push_back(
            {c->Fd, static_cast<short>((inst->Enabled ? POLLIN : 0) | (c->Out.empty() ? 0 : POLLOUT)), 0});
    }
    // Known work turns the poll into a quick look; a negative timeout counts as 0 rather than as
    // poll's endless wait.
    const int wait = ready ? 0 : static_cast<int>(std::max<long long>(timeout.count(), 0));
    const int n = ::poll(fds.data(), fds.size(), wait);
    return ready || n > 0;
}

// The descriptor still belongs to the conversation: a caller may watch it but must not close it.
int DdeConversationDescriptor(HCONV conv) {
    const auto inst = OwnerOf(conv);
    if (!inst) return -1;
    const TConv* c = FindConv(*inst, reinterpret_cast<std::uintptr_t>(conv));
    return c == nullptr ? -1 : c->Fd;
}

const char* DdeErrorText(UINT code) {
    static const char* const kTexts[] = {
        "A request for a synchronous advise transaction has timed out.",
        "The response to the transaction caused the busy flag to be set.",
        "A request for a synchronous data transaction has timed out.",
        "A conversation function was called before initialisation or with an unknown instance.",
        "A program initialised as a client only tried a server transaction.",
        "A request for a synchronous execute transaction has timed out.",
        "A parameter was not valid for the conversation function it was given to.",
        "The program is short of memory and the transaction was refused.",
        "A memory allocation for the conversation has failed.",
        "A transaction has failed because the partner did not process it.",
        "A client's attempt to establish a conversation has failed.",
        "A request for a synchronous poke transaction has timed out.",
        "A message of the conversation could not be posted to its partner.",
        "A synchronous transaction was started while another one was in progress.",
        "A server has ended the conversation or ended before the transaction was completed.",
        "An internal error has occurred in the conversation layer.",
        "A request to end an advise transaction has timed out.",
        "An invalid transaction identifier was given to a conversation function.",
    };
    // The table is indexed by the distance from DMLERR_FIRST, so its texts must keep the order of
    // the codes. Other codes, DMLERR_NO_ERROR among them, give an empty text.
    if (code < DMLERR_FIRST || code > DMLERR_LAST) return "";
    return kTexts[code - DMLERR_FIRST];
}

}  // namespace vqplatform
