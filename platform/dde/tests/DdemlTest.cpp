// The conversation layer between two threads of this process over its
// sockets: connecting, advise links, pokes and their completion, advise
// data delivered only inside the dispatch, refusals, the private folder,
// malformed frames and the error texts.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde/DdeFolder.h"
#include "platform/dde/DdeFrames.h"
#include "platform/dde/Ddeml.h"
#include "testing/TempFolder.h"

using namespace vqplatform;
using namespace std::chrono_literals;

namespace {

// Points XDG_RUNTIME_DIR at a private folder for one test.
class RuntimeFolder {
public:
    // Changes the environment of the whole process, so a test declares it before its server and
    // client. It is then set before their threads and sockets exist and restored after they are
    // gone.
    RuntimeFolder() {
        // had_ keeps a variable that was set but empty apart from one that was not set, as the two
        // are restored differently.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old, had_ = true;
        ::setenv("XDG_RUNTIME_DIR", folder_.Path().c_str(), 1);
    }
    ~RuntimeFolder() {
        if (had_)
            ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    // The folder the layer makes below XDG_RUNTIME_DIR; PrivateFolderIsChecked confirms that it is
    // this one.
    std::string Sockets() const { return folder_ / "vq-dde"; }

private:
    vqtesting::TempFolder folder_{"vq-dde-test"};
    std::string old_;
    bool had_ = false;
};

// Returns all the bytes, with the terminating zero that the sender counted in, so comparisons
// below have to add it.
std::string Text(HDDEDATA data) {
    std::string bytes(DdeGetData(data, nullptr, 0, 0), '\0');
    DdeGetData(data, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0);
    return bytes;
}

// A server on its own thread: takes the topic "CHESS" of "ZARKOV4", the
// advise link on "ITEM_000", and answers every poke with "echo " + its
// text as advise data.
struct ServerState {
    // Lives on the server's thread, or in the test itself where the test plays the server. answers
    // is a queue: a poke adds at the back and an advise request takes from the front.
    DWORD inst = 0;
    HSZ service = nullptr, topic = nullptr, item = nullptr;
    std::vector<std::string> pokes;
    std::vector<std::string> answers;
};
// The callback has no parameter for a context, so it finds its state here. It must be set before a
// dispatch can run the callback and stay valid until DdeUninitialize, and there can be one server
// at a time.
ServerState* gServer = nullptr;

HDDEDATA ServerCallback(UINT type, UINT, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    ServerState& s = *gServer;
    switch (type) {
        case XTYP_CONNECT:
            // The topic alone decides. This is what lets ConnectFailures have a conversation
            // refused by a server that is running.
            return DdeCmpStringHandles(hsz1, s.topic) == 0 ? DdeFlags(1) : nullptr;
        case XTYP_ADVSTART:
            return DdeCmpStringHandles(hsz2, s.item) == 0 ? DdeFlags(1) : nullptr;
        case XTYP_POKE: {
            const std::string text = Text(data);
            s.pokes.push_back(text);
            // c_str cuts the text at its zero, so the answer does not carry one in the middle; the
            // zero at its end is added when the data handle is made.
            s.answers.push_back("echo " + std::string(text.c_str()));
            // One advise is posted for one answer queued, so each answer has a request to fetch
            // it.
            DdePostAdvise(s.inst, s.topic, s.item);
            return DdeFlags(DDE_FACK);
        }
        case XTYP_ADVREQ: {
            if (s.answers.empty()) return nullptr;
            const std::string line = s.answers.front();
            s.answers.erase(s.answers.begin());
            return DdeCreateDataHandle(s.inst, reinterpret_cast<const unsigned char*>(line.c_str()),
                                       static_cast<DWORD>(line.size() + 1), 0, s.item, CF_TEXT, 0);
        }
        default:
            return nullptr;
    }
}

// Runs a whole server, from DdeInitialize to DdeUninitialize, on one thread, since an instance
// belongs to the thread that made it. The constructor returns when the attempt to register is
// over, so a client may connect at once.
class ServerThread {
public:
    ServerThread() {
        std::atomic<bool> ready{false};
        thread_ = std::thread([this, &ready] {
            ServerState state;
            gServer = &state;
            // A plain return would leave the constructor waiting for ready without end; the abort
            // makes the failure visible.
            if (DdeInitialize(&state.inst, &ServerCallback, 0, 0) != DMLERR_NO_ERROR) std::abort();
            state.service = DdeCreateStringHandle(state.inst, "ZARKOV4", CP_WINANSI);
            state.topic = DdeCreateStringHandle(state.inst, "CHESS", CP_WINANSI);
            state.item = DdeCreateStringHandle(state.inst, "ITEM_000", CP_WINANSI);
            registered_ = DdeNameService(state.inst, state.service, nullptr, DNS_REGISTER) != nullptr;
            ready = true;
            // The wait is short so that the loop notices stop_ within about 10 ms even when no
            // client does anything.
            while (!stop_) {
                DdeWait(state.inst, 10ms);
                DdeDispatch(state.inst);
            }
            // The pokes are handed over once, when the loop has ended. Until then they belong to
            // this thread alone and need no lock.
            std::lock_guard lock(mutex_);
            pokes_ = state.pokes;
            DdeUninitialize(state.inst);
            gServer = nullptr;
        });
        while (!ready) std::this_thread::sleep_for(1ms);
    }
    ~ServerThread() { Stop(); }
    // May be called more than once: a joined thread is no longer joinable, so the call from the
    // destructor after an explicit one does nothing more.
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool Registered() const { return registered_; }
    // Empty until Stop has returned, because the server thread copies its list on the way out.
    std::vector<std::string> Pokes() {
        std::lock_guard lock(mutex_);
        return pokes_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> registered_{false};
    std::mutex mutex_;
    std::vector<std::string> pokes_;
    std::thread thread_;
};

// What the client's callback saw.
struct ClientSeen {
    // Set by Client::Dispatch around DdeDispatch. A callback that finds it false was run by some
    // other call, such as a connect or a transaction, and is counted in outside.
    bool inDispatch = false;
    int outside = 0;  // callbacks outside DdeDispatch
    std::vector<DWORD> completed;
    std::vector<std::string> advised;
    int disconnects = 0;
};
// Serves the client's callback as gServer serves the server's, and allows one Client at a time.
ClientSeen* gClient = nullptr;

// Records what arrives and judges nothing; the tests compare the lists afterwards. For a completed
// transaction data1 is the id that the asynchronous call gave out.
HDDEDATA ClientCallback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA data, ULONG_PTR data1, ULONG_PTR) {
    ClientSeen& c = *gClient;
    if (!c.inDispatch) ++c.outside;
    if (type == XTYP_XACT_COMPLETE) c.completed.push_back(static_cast<DWORD>(data1));
    if (type == XTYP_ADVDATA) c.advised.push_back(Text(data));
    if (type == XTYP_DISCONNECT) ++c.disconnects;
    return DdeFlags(DDE_FACK);
}

// A client on the test's own thread, so the tests decide exactly when a dispatch, and with it a
// callback, may happen.
class Client {
public:
    Client() {
        // Set before the instance exists, so the callback never finds a null pointer.
        gClient = &seen;
        EXPECT_EQ(DdeInitialize(&inst, &ClientCallback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
        service = DdeCreateStringHandle(inst, "ZARKOV4", CP_WINANSI);
        topic = DdeCreateStringHandle(inst, "CHESS", CP_WINANSI);
        item = DdeCreateStringHandle(inst, "ITEM_000", CP_WINANSI);
    }
    ~Client() {
        // The instance goes first, while gClient still points at seen, in case ending it runs the
        // callback.
        DdeUninitialize(inst);
        gClient = nullptr;
    }
    void Dispatch() {
        seen.inDispatch = true;
        DdeDispatch(inst);
        seen.inDispatch = false;
    }
    // Dispatches until the test holds or the bound passes.
    bool DispatchUntil(const std::function<bool()>& test, std::chrono::milliseconds bound = 5s) {
        const auto until = std::chrono::steady_clock::now() + bound;
        // The test is asked before the first dispatch, so a condition that already holds costs
        // nothing, and again after each one. The bound keeps a lost message from hanging the run.
        while (!test()) {
            if (std::chrono::steady_clock::now() > until) return false;
            DdeWait(inst, 10ms);
            Dispatch();
        }
        return true;
    }
    DWORD inst = 0;
    HSZ service = nullptr, topic = nullptr, item = nullptr;
    ClientSeen seen;
};

// One full conversation: connect, advise link, five asynchronous pokes, their completions and
// answers, disconnect. Along the way it checks that callbacks keep to the dispatch and that
// disabling holds them back.
TEST(Ddeml, ConversationBetweenTwoThreads) {
    RuntimeFolder runtime;
    ServerThread server;
    ASSERT_TRUE(server.Registered());
    Client client;
    const HCONV conv = DdeConnect(client.inst, client.service, client.topic, nullptr);
    ASSERT_NE(conv, nullptr) << DdeErrorText(DdeGetLastError(client.inst));
    // The advise link, acknowledged within its 3000 ms: a wait that ran
    // out would fail with the timeout's error.
    DdeGetLastError(client.inst);  // cleared
    EXPECT_NE(DdeClientTransaction(nullptr, 0, conv, client.item, CF_TEXT, XTYP_ADVSTART, 3000, nullptr),
              nullptr);
    EXPECT_EQ(DdeGetLastError(client.inst), static_cast<UINT>(DMLERR_NO_ERROR));
    // Pokes complete in the order sent; their answers arrive as advise data.
    std::vector<DWORD> ids;
    // To this server the commands are plain text, echoed without being carried out. The first two
    // share a beginning, so an answer mixed up with its neighbour would show.
    const std::vector<std::string> texts{"init Zclient", "init", "new_game", "start_think", "back"};
    for (const std::string& text : texts) {
        DWORD id = 0;
        // With TIMEOUT_ASYNC the call returns without waiting for the server, and the id is what
        // ties the later completion to this poke.
        EXPECT_NE(DdeClientTransaction(reinterpret_cast<const unsigned char*>(text.c_str()),
                                       static_cast<DWORD>(text.size() + 1), conv, client.item, CF_TEXT,
                                       XTYP_POKE, TIMEOUT_ASYNC, &id),
                  nullptr);
        ids.push_back(id);
    }
    // A set drops duplicates, so equal sizes mean that no id was given out twice.
    EXPECT_EQ(std::set<DWORD>(ids.begin(), ids.end()).size(), ids.size());
    // Nothing reaches the callback before a dispatch, nor while callbacks
    // are disabled.
    std::this_thread::sleep_for(50ms);
    // The pause has given the server time to acknowledge and echo, so the lists are empty because
    // nothing was dispatched and not because nothing had come.
    EXPECT_TRUE(client.seen.completed.empty());
    EXPECT_TRUE(client.seen.advised.empty());
    // A null conversation addresses the instance as a whole. The three dispatches that follow must
    // hold the completions and answers back without losing them, for all five are expected once
    // callbacks are enabled again.
    EXPECT_EQ(DdeEnableCallback(client.inst, nullptr, EC_DISABLE), 1u);
    for (int i = 0; i < 3; ++i) {
        DdeWait(client.inst, 10ms);
        client.Dispatch();
    }
    EXPECT_TRUE(client.seen.completed.empty());
    EXPECT_TRUE(client.seen.advised.empty());
    EXPECT_EQ(DdeEnableCallback(client.inst, nullptr, EC_ENABLEALL), 1u);
    ASSERT_TRUE(client.DispatchUntil([&] {
        return client.seen.completed.size() == texts.size() && client.seen.advised.size() == texts.size();
    }));
    // Compared as lists and not as sets: completions must come in the order the pokes were sent.
    EXPECT_EQ(client.seen.completed, ids);
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(client.seen.advised[i], "echo " + texts[i] + std::string(1, '\0')) << i;
    EXPECT_EQ(client.seen.outside, 0);
    EXPECT_TRUE(DdeDisconnect(conv));
    // Needed before Pokes, which has nothing to give while the server thread is running.
    server.Stop();
    std::vector<std::string> expected;
    for (const std::string& text : texts) expected.push_back(text + std::string(1, '\0'));
    EXPECT_EQ(server.Pokes(), expected);
}

// Each way a connect can fail must give its own error, and give it in time. The server runs
// throughout, so the refused topic is a real refusal and not a missing server.
TEST(Ddeml, ConnectFailures) {
    RuntimeFolder runtime;
    ServerThread server;
    Client client;
    const HSZ other = DdeCreateStringHandle(client.inst, "BOARD", CP_WINANSI);
    const HSZ nobody = DdeCreateStringHandle(client.inst, "NOBODY", CP_WINANSI);
    struct Case {
        const char* name;
        DWORD inst;
        HSZ service, topic;
        UINT error;
    } const cases[] = {
        {"topic refused", client.inst, client.service, other, DMLERR_NO_CONV_ESTABLISHED},
        {"no server", client.inst, nobody, client.topic, DMLERR_NO_CONV_ESTABLISHED},
        {"no instance", 4242, client.service, client.topic, DMLERR_DLL_NOT_INITIALIZED},
        {"no service handle", client.inst, nullptr, client.topic, DMLERR_INVALIDPARAMETER},
    };
    for (const Case& c : cases) {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(DdeConnect(c.inst, c.service, c.topic, nullptr), nullptr) << c.name;
        EXPECT_EQ(DdeGetLastError(c.inst), c.error) << c.name;
        // Refused or failed at once, or at worst by the connect's wait for
        // the server: never waited longer than that, with as long again for a
        // loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 2 * kDdeConnectWait) << c.name;
    }
    // A client-only instance serves nothing.
    EXPECT_EQ(DdeNameService(client.inst, client.service, nullptr, DNS_REGISTER), nullptr);
    // The client was initialized with APPCMD_CLIENTONLY, which is why registering is a wrong use
    // and not a system error.
    EXPECT_EQ(DdeGetLastError(client.inst), DMLERR_DLL_USAGE);
}

// Takes a good folder and spoils it in one way at a time: wrong owner, open permissions, a
// symbolic link in its place. Where the folder itself can be spoiled, registering a service must
// fail as well.
TEST(Ddeml, PrivateFolderIsChecked) {
    RuntimeFolder runtime;
    std::string path;
    // An empty string means the folder is fit for use; otherwise the text names the problem.
    ASSERT_EQ(PrepareDdeFolder(path), "");
    EXPECT_EQ(path, runtime.Sockets());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask takes in the set-id and sticky bits too, so the mode must be exactly 0700 with
    // nothing added.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // Owned by another user.
    EXPECT_NE(DdeFolderProblem(path, ::geteuid() + 1), "");
    // Open to others: refused, and no service registers there.
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    // 0755 differs from 0700 just in letting others read and enter, and that is enough to be
    // refused.
    EXPECT_NE(DdeFolderProblem(path, ::geteuid()), "");
    DWORD inst = 0;
    ASSERT_EQ(DdeInitialize(&inst, &ServerCallback, 0, 0), DMLERR_NO_ERROR);
    const HSZ service = DdeCreateStringHandle(inst, "ZARKOV4", CP_WINANSI);
    EXPECT_EQ(DdeNameService(inst, service, nullptr, DNS_REGISTER), nullptr);
    EXPECT_EQ(DdeGetLastError(inst), DMLERR_SYS_ERROR);
    // A symbolic link to a good folder is refused too.
    ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
    // The permissions are good again and the real folder is moved aside, so the link is the one
    // thing left to object to.
    std::filesystem::rename(path, path + ".real");
    std::filesystem::create_directory_symlink(path + ".real", path);
    EXPECT_NE(DdeFolderProblem(path, ::geteuid()), "");
    EXPECT_EQ(DdeNameService(inst, service, nullptr, DNS_REGISTER), nullptr);
    DdeUninitialize(inst);
}

// A service's name appears in the folder only once the server listens: a
// client meeting a name that refuses connections removes it as a dead
// server's, so a name shown early could be taken from a starting server.
TEST(Ddeml, ANameAppearsOnlyOnceItsServerListens) {
    // A second thread watches the folder and connects to each service name the moment it appears,
    // while this one registers and withdraws the service many times. A refused connection would
    // mean that the name was visible before the socket listened.
    RuntimeFolder runtime;
    std::string folder;
    ASSERT_EQ(PrepareDdeFolder(folder), "");
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Watches for names made in place and for names moved in, so it sees the service whichever way
    // it is published. The watch stands before the first registration, so no round is missed.
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    std::atomic<int> refused{0}, seen{0};
    std::thread watcher([&] {
        // The kernel writes whole inotify_event structures into the buffer, and the cast below
        // needs it aligned for them.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            if (n <= 0) return;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events vary in length: a header followed by len bytes of name. The step has to
                // add both to land on the next header.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                const std::string name = e->len > 0 ? e->name : "";
                // The read blocks, so the test ends this thread by creating a file of this name.
                if (name == "stop") return;
                // A service's final name starts with the service and a dot. Other names, such as
                // one used while the socket is being prepared, are not what clients look for.
                if (name.rfind("ZARKOV4.", 0) != 0) continue;
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                const std::string path = folder + "/" + name;
                std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                // A listening Unix socket takes the connection before the server accepts it, so no
                // dispatch is needed here. ECONNREFUSED is the sign of a name without a listener.
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                    errno == ECONNREFUSED)
                    ++refused;
                ::close(fd);
                // Counted after refused, so once the main thread sees the new count the verdict on
                // that round is in as well.
                ++seen;
            }
        }
    });
    DWORD inst = 0;
    ASSERT_EQ(DdeInitialize(&inst, &ServerCallback, 0, 0), DMLERR_NO_ERROR);
    const HSZ service = DdeCreateStringHandle(inst, "ZARKOV4", CP_WINANSI);
    // The moment between a name appearing and its socket listening would be very short, so a
    // single round would rarely hit it.
    constexpr int kRounds = 200;
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_NE(DdeNameService(inst, service, nullptr, DNS_REGISTER), nullptr);
        // The watcher tries the name before the server withdraws it.
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (seen <= i && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ASSERT_NE(DdeNameService(inst, service, nullptr, DNS_UNREGISTER), nullptr);
    }
    DdeUninitialize(inst);
    // An empty file is enough; its creation wakes the watcher's blocking read.
    std::ofstream(folder + "/stop");
    watcher.join();
    ::close(watch);
    // Equality also shows that one registration makes the final name appear exactly once.
    EXPECT_EQ(seen, kRounds);
    EXPECT_EQ(refused, 0);
}

// A raw socket sends one broken frame to a fresh server. The server must note a system error and
// close the connection during a single dispatch, without trusting the announced length or waiting
// for more bytes.
TEST(Ddeml, MalformedFramesEndTheConversation) {
    RuntimeFolder runtime;
    // The length prefix is little-endian whatever the machine: 200 becomes the bytes C8 00 00 00.
    auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF),
                           static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 24 & 0xFF)};
    };
    // The cases break a frame at different depths. The first three have an impossible length. In
    // "text longer than its frame" the 9 is right, being one type byte, four length bytes and
    // "ZARK", and just the inner 200 is wrong. "bytes after the fields" has one byte more than its
    // type calls for.
    struct Case {
        const char* name;
        std::string bytes;
    } const cases[] = {
        {"1 GiB announced", le32(1u << 30) + "\x01"},
        {"64 KiB + 1 announced", le32(kMaxFrame + 1)},
        {"empty frame", le32(0)},
        {"unknown type", le32(1) + "\x63"},
        {"text longer than its frame", le32(9) + "\x01" + le32(200) + "ZARK"},
        {"bytes after the fields", le32(2) + "\x02" + "x"},
    };
    gServer = nullptr;
    for (const Case& c : cases) {
        ServerState state;
        gServer = &state;
        // A new instance for each case, so an error or connection left by one case cannot make the
        // next one pass.
        ASSERT_EQ(DdeInitialize(&state.inst, &ServerCallback, 0, 0), DMLERR_NO_ERROR);
        state.service = DdeCreateStringHandle(state.inst, "ZARKOV4", CP_WINANSI);
        state.topic = DdeCreateStringHandle(state.inst, "CHESS", CP_WINANSI);
        ASSERT_NE(DdeNameService(state.inst, state.service, nullptr, DNS_REGISTER), nullptr);
        std::string socketPath;
        // The name carries more than the service, so it is looked up. The folder is this test's
        // own, and the previous case has ended its instance, so the socket found is the current
        // one.
        for (const auto& e : std::filesystem::directory_iterator(runtime.Sockets()))
            socketPath = e.path().string();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        // Server and client share this thread: the connection waits in the listen queue, and the
        // dispatch below accepts it.
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << c.name;
        ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.bytes.size()));
        std::this_thread::sleep_for(5ms);
        DdeDispatch(state.inst);
        EXPECT_EQ(DdeGetLastError(state.inst), DMLERR_SYS_ERROR) << c.name;
        char byte;
        // If the server kept the connection open, recv would fail after 2 s instead of blocking
        // forever.
        timeval wait{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // 0 is an orderly end by the other side; a timeout gives -1 and an unexpected answer gives
        // 1.
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << c.name << ": the server did not close";
        ::close(fd);
        // Must come before gServer is cleared and state goes out of scope, since both serve the
        // callback.
        DdeUninitialize(state.inst);
        gServer = nullptr;
    }
}

// A server of our own making on the socket: it takes the conversation,
// answers nothing, then sends a frame announcing 1 GiB.
TEST(Ddeml, ClientKeepsItsTimeoutsAndDropsABadServer) {
    RuntimeFolder runtime;
    std::string folder;
    ASSERT_EQ(PrepareDdeFolder(folder), "");
    // Named like a service's socket, starting with "ZARKOV4.", which is how the client comes upon
    // it without any registration.
    const std::string path = folder + "/ZARKOV4.fake.0";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Listens before the client looks, as a name that refuses connections would be removed as a
    // dead server's.
    ASSERT_EQ(::listen(listener, 4), 0);
    std::atomic<bool> sendBad{false}, sawEnd{false};
    std::thread server([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        // Bounds the reads, so the thread can be joined even when the client never closes its end.
        timeval wait{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[4096];
        (void)::recv(fd, buffer, sizeof buffer, 0);  // the connect frame
        TFrame ack;
        ack.Type = fConnectAck;
        ack.Format = 1;
        const std::string bytes = EncodeFrame(ack);
        (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        while (!sendBad) std::this_thread::sleep_for(1ms);
        // The length in little-endian order is 0x40000000, which is 1 GiB, followed by a single
        // byte of the frame.
        const char huge[] = {0, 0, 0, 0x40, 1};
        (void)::send(fd, huge, sizeof huge, MSG_NOSIGNAL);
        // Whatever the client sent meanwhile, then its end.
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {}
        sawEnd = true;
        ::close(fd);
    });
    Client client;
    const HCONV conv = DdeConnect(client.inst, client.service, client.topic, nullptr);
    ASSERT_NE(conv, nullptr);
    // Each kind of transaction has its own timeout error, and the timeouts differ so that a fixed
    // wait inside the layer would be noticed.
    struct Case {
        const char* name;
        UINT type;
        DWORD timeout;
        UINT error;
    } const cases[] = {
        {"advise start", XTYP_ADVSTART, 300, DMLERR_ADVACKTIMEOUT},
        {"synchronous poke", XTYP_POKE, 200, DMLERR_POKEACKTIMEOUT},
        {"advise stop", XTYP_ADVSTOP, 100, DMLERR_UNADVACKTIMEOUT},
    };
    for (const Case& c : cases) {
        const auto begin = std::chrono::steady_clock::now();
        static const unsigned char kText[] = "init";
        EXPECT_EQ(
            DdeClientTransaction(kText, sizeof kText, conv, client.item, CF_TEXT, c.type, c.timeout, nullptr),
            nullptr)
            << c.name;
        const auto took = std::chrono::steady_clock::now() - begin;
        EXPECT_EQ(DdeGetLastError(client.inst), c.error) << c.name;
        // Checked from both sides: a 300 ms timeout must take at least 300 ms and less than 800
        // ms. The margin is for a loaded machine.
        EXPECT_GE(took, std::chrono::milliseconds(c.timeout)) << c.name;
        EXPECT_LT(took, std::chrono::milliseconds(c.timeout) + 500ms) << c.name;
    }
    sendBad = true;
    UINT error = DMLERR_NO_ERROR;
    EXPECT_TRUE(client.DispatchUntil([&] {
        // Reading an error clears it, so the first one found is kept; a plain read after the loop
        // could come too late.
        if (error == DMLERR_NO_ERROR) error = DdeGetLastError(client.inst);
        return client.seen.disconnects == 1;
    }));
    EXPECT_EQ(error == DMLERR_NO_ERROR ? DdeGetLastError(client.inst) : error, DMLERR_SYS_ERROR);
    // The ended conversation is no longer known, so its old handle yields no descriptor.
    EXPECT_EQ(DdeConversationDescriptor(conv), -1);
    // Joined first, because sawEnd is set at the very end of that thread.
    server.join();
    EXPECT_TRUE(sawEnd);
    ::close(listener);
}

// Encodes a poke, decodes it and compares the fields. It then checks the two limits of the format:
// a frame still arriving and a frame too large to send.
TEST(Ddeml, FramesRoundTrip) {
    TFrame poke;
    poke.Type = fPoke;
    poke.Id = 7;
    poke.Text1 = "ITEM_000";
    poke.Format = CF_TEXT;
    // The text has 14 characters, and the length of 15 takes in its terminating zero, which has to
    // survive the trip as data.
    poke.Data = std::string("make_move e2e4", 15);
    const std::string bytes = EncodeFrame(poke);
    TFrame back;
    std::size_t used = 0;
    ASSERT_EQ(DecodeFrame(bytes, back, used), TFrameRead::Frame);
    // The decoder reports how many bytes it took, so that a reader can find the next frame in a
    // stream; here it is the whole input.
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(back.Id, 7u);
    EXPECT_EQ(back.Text1, "ITEM_000");
    EXPECT_EQ(back.Data, poke.Data);
    // Every cut short is incomplete, never malformed.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_EQ(DecodeFrame(std::string_view(bytes).substr(0, n), back, used), TFrameRead::Incomplete) << n;
    // Data that would exceed the largest frame is not encoded.
    poke.Data.assign(kMaxFrame, 'x');
    // kMaxFrame bytes of data leave no room for the other fields, so the result is empty and not a
    // cut-off frame.
    EXPECT_EQ(EncodeFrame(poke), "");
}

// Walks the whole range from 0x4000 to 0x4011, which is 18 codes, and then the values just outside
// it.
TEST(Ddeml, ErrorTexts) {
    std::set<std::string> texts;
    for (UINT code = DMLERR_FIRST; code <= DMLERR_LAST; ++code) {
        const std::string text = DdeErrorText(code);
        EXPECT_FALSE(text.empty()) << std::hex << code;
        EXPECT_EQ(text.back(), '.') << text;
        texts.insert(text);
    }
    // The set drops repeats, so 18 entries mean that no two codes share a sentence.
    EXPECT_EQ(texts.size(), 18u);
    EXPECT_STREQ(DdeErrorText(DMLERR_ADVACKTIMEOUT),
                 "A request for a synchronous advise transaction has timed out.");
    EXPECT_STREQ(DdeErrorText(0x3FFF), "");
    EXPECT_STREQ(DdeErrorText(0x4012), "");
    EXPECT_STREQ(DdeErrorText(DMLERR_NO_ERROR), "");
}

}  // namespace
