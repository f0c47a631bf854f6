// The program's start as a user meets it when the display misbehaves: a
// server that never answers, one that goes away after the first look, and
// signals that come before the window is up. The built executable runs as
// a process against real sockets and a real X server.
#include <sys/socket.h>
#include <sys/un.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

constexpr int ProcessTimeoutMs = 60000;
// The program gives a display a few seconds; this is well past that.
constexpr int GivesUpWithinMs = 10000;

// The environment without any display, platform or runtime directory.
QProcessEnvironment Bare()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR"})
        env.remove(QLatin1String(name));
    return env;
}

// A listening socket that accepts connections and then never says
// anything: a TCP port of an X display on the loopback, or a UNIX socket.
// `fake` runs on each connection accepted, in order; the connections stay
// open until the listener ends unless it closes them.
class Listener {
public:
    using Fake = void (*)(int fd, int index);

    // An X display on 127.0.0.1 whose port is free.
    explicit Listener(Fake fake = nullptr) : fake_(fake)
    {
        for (int number = 150; number < 400 && fd_ < 0; ++number) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0) {
                fd_ = fd;
                display_ = QStringLiteral("127.0.0.1:%1").arg(number);
            } else {
                ::close(fd);
            }
        }
        Start();
    }

    explicit Listener(const QString& path) : display_(path)
    {
        const QByteArray bytes = path.toLocal8Bit();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, bytes.constData(), sizeof address.sun_path - 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        Start();
    }

    ~Listener()
    {
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
        for (const int fd : open_)
            ::close(fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool Ready() const { return fd_ >= 0; }
    const QString& Display() const { return display_; }
    int Accepted() const { return accepted_; }

private:
    void Start()
    {
        if (fd_ < 0)
            return;
        thread_ = std::thread([this] {
            for (int index = 0;; ++index) {
                const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    return;
                if (fake_)
                    fake_(fd, index);
                open_.push_back(fd);
                ++accepted_;
            }
        });
    }

    Fake fake_ = nullptr;
    int fd_ = -1;
    QString display_;
    std::thread thread_;
    std::vector<int> open_;   // the accepting thread's until it ends
    std::atomic<int> accepted_{0};
};

struct Outcome {
    int status = -1;   // -1: ended by a signal or did not end
    QByteArray out;
    QByteArray err;
    qint64 tookMs = 0;
};

Outcome Finish(QProcess& p, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    Outcome o;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        o.tookMs = clock.elapsed();
        o.err = p.readAllStandardError();
        return o;
    }
    o.tookMs = clock.elapsed();
    o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    return o;
}

bool Start(QProcess& p, const QProcessEnvironment& env, const QStringList& args = {})
{
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUORVANE_EXE), args);
    return p.waitForStarted();
}

// An X server or Wayland compositor that takes the connection and never
// answers: the program gives up in a few seconds, naming the display in
// one line, with status 2.
TEST(Startup, ADisplayThatNeverAnswersIsGivenUp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Listener x;
    Listener wayland(dir.filePath(QStringLiteral("wayland-5")));
    ASSERT_TRUE(x.Ready());
    ASSERT_TRUE(wayland.Ready());
    const struct {
        const char* name;
        const char* variable;
        const Listener& listener;
        const char* platform;   // QT_QPA_PLATFORM, none when empty
        const char* says;
    } cases[] = {
        {"X11", "DISPLAY", x, "", "the X display '%1' does not answer"},
        {"X11 named", "DISPLAY", x, "xcb", "the X display '%1' does not answer"},
        {"Wayland", "WAYLAND_DISPLAY", wayland, "wayland", "the Wayland display '%1' does not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = Bare();
        env.insert(QLatin1String(c.variable), c.listener.Display());
        if (*c.platform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(c.platform));
        QProcess p;
        ASSERT_TRUE(Start(p, env));
        const Outcome o = Finish(p, GivesUpWithinMs);
        EXPECT_EQ(o.status, 2) << "after " << o.tookMs << " ms: " << o.err.toStdString();
        EXPECT_TRUE(o.err.startsWith("quorvane: cannot open a window: ")) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(QString::fromLatin1(c.says).arg(c.listener.Display()).toLocal8Bit()))
            << o.err.toStdString();
        EXPECT_EQ(o.err.count('\n'), 1) << o.err.toStdString();
        EXPECT_TRUE(o.out.isEmpty());
    }
}

// While the program waits for the display, a termination signal ends it
// at once, with status 0 as at any other moment of a windowed run.
TEST(Startup, ASignalWhileTheDisplayIsAskedEndsTheProgramAtOnce)
{
    Listener x;
    ASSERT_TRUE(x.Ready());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const int before = x.Accepted();
        QProcessEnvironment env = Bare();
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        QProcess p;
        ASSERT_TRUE(Start(p, env));
        const QDeadlineTimer deadline(ProcessTimeoutMs);
        while (x.Accepted() == before && !deadline.hasExpired() && p.state() == QProcess::Running)
            QThread::msleep(5);
        ASSERT_GT(x.Accepted(), before) << p.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(p.processId()), signal);
        // Far less than the time the display is given.
        const Outcome o = Finish(p, 1500);
        EXPECT_EQ(o.status, 0) << "after " << o.tookMs << " ms: " << o.err.toStdString();
        EXPECT_TRUE(o.err.isEmpty()) << o.err.toStdString();
    }
}

// What a process does with the quit signals, from its status file: the
// set that is blocked or caught (the rest take their default action, or
// are ignored), and whether the file could be read.
struct Held {
    bool read = false;
    unsigned long long mask = 0;
};

Held HeldSignals(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    Held held;
    if (!status.open(QIODevice::ReadOnly))
        return held;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigBlk:") || line.startsWith("SigCgt:")) {
            held.mask |= line.mid(7).trimmed().toULongLong(nullptr, 16);
            held.read = true;
        }
    return held;
}

bool Holds(const Held& held, int signal)
{
    return (held.mask >> (signal - 1)) & 1;
}

// Whether the toolkit's core library is mapped into the process.
bool ToolkitLoaded(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Core");
}

// A windowed run asked to quit in its first milliseconds still ends as
// closing the window does. Loading the toolkit takes tens of milliseconds
// before any of the program's own code runs, so the quit signals must be
// held (blocked, then caught) before that starts: whenever the toolkit is
// seen mapped, they are. The maps are read before the status, and a held
// signal stays held until one arrives, so a process seen with the toolkit
// was holding them already. (The exec itself and the C library's loading,
// a fraction of a millisecond, are a window no program can close.)
TEST(Startup, ASignalRightAfterTheStartEndsTheProgramWithStatusZero)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment env = Bare();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (int i = 0; i < 20; ++i) {
        const int signal = i % 2 ? SIGTERM : SIGHUP;
        const unsigned long delayUs = static_cast<unsigned long>(i) * 1500;   // 0 to 30 ms
        SCOPED_TRACE(testing::Message() << "signal " << signal << " after " << delayUs << " us");
        QProcess p;
        ASSERT_TRUE(Start(p, env, {QStringLiteral("--window"), QStringLiteral("200x160")}));
        const qint64 pid = p.processId();
        const QDeadlineTimer deadline(ProcessTimeoutMs);
        for (;;) {
            const bool loaded = ToolkitLoaded(pid);
            const Held held = HeldSignals(pid);
            if (!held.read || deadline.hasExpired())
                break;
            if (loaded) {
                for (const int quit : {SIGTERM, SIGINT, SIGHUP})
                    EXPECT_TRUE(Holds(held, quit)) << "signal " << quit << " not held with the toolkit loaded";
                break;
            }
            if (Holds(held, signal))
                break;
            QThread::usleep(50);
        }
        QThread::usleep(delayUs);
        ::kill(static_cast<pid_t>(pid), signal);
        const Outcome o = Finish(p, ProcessTimeoutMs);
        EXPECT_EQ(o.status, 0) << o.err.toStdString();
    }
}

// The X setup reply of a server with no screens: enough for a client that
// only connects.
void AnswerSetup(int fd)
{
    char request[512];
    [[maybe_unused]] const ssize_t got = ::read(fd, request, sizeof request);
    unsigned char reply[40] = {};
    reply[0] = 1;                      // success
    reply[2] = 11;                     // protocol 11.0, little-endian as asked
    reply[6] = 8;                      // 32 more bytes
    reply[8 + 12 + 6] = 0xff;          // maximum request length 0xffff
    reply[8 + 12 + 7] = 0xff;
    reply[8 + 22] = 32;                // scanline unit and pad
    reply[8 + 23] = 32;
    reply[8 + 24] = 8;                 // keycodes 8 to 255
    reply[8 + 25] = 255;
    [[maybe_unused]] const ssize_t sent = ::write(fd, reply, sizeof reply);
}

// The first connection, the program's probe, is answered; every later one
// is closed at once, as by a server going away.
void AnswerOnce(int fd, int index)
{
    if (index == 0)
        AnswerSetup(fd);
    else
        ::shutdown(fd, SHUT_RDWR);
}

// A display that answers the first look and then is gone: the toolkit
// cannot connect; the program says so in one line, status 2.
TEST(Startup, ADisplayGoneAfterTheProbeIsOneLine)
{
    Listener x(AnswerOnce);
    ASSERT_TRUE(x.Ready());
    QProcessEnvironment env = Bare();
    env.insert(QStringLiteral("DISPLAY"), x.Display());
    QProcess p;
    ASSERT_TRUE(Start(p, env));
    const Outcome o = Finish(p, ProcessTimeoutMs);
    EXPECT_EQ(o.status, 2) << o.err.toStdString();
    EXPECT_EQ(o.err, "quorvane: cannot open a window: the X display '" + x.Display().toLocal8Bit() +
                         "' does not answer\n");
    EXPECT_GE(x.Accepted(), 2);
}

// Xvfb at a display it picks itself; its number, or empty if it did not
// start.
QString StartXvfb(QProcess& server)
{
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    if (!server.waitForStarted())
        return {};
    QByteArray number;
    const QDeadlineTimer deadline(ProcessTimeoutMs);
    while (!number.endsWith('\n') && !deadline.hasExpired() && server.state() == QProcess::Running) {
        server.waitForReadyRead(100);
        number += server.readAllStandardOutput();
    }
    return number.endsWith('\n') ? QStringLiteral(":") + QString::fromLatin1(number.trimmed()) : QString();
}

// The major opcode of an X extension on a display, as xdpyinfo lists it;
// 0 if it is not there.
int ExtensionOpcode(const QString& display, const QString& extension)
{
    QProcess info;
    info.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), display, QStringLiteral("-queryExtensions")});
    if (!info.waitForFinished(ProcessTimeoutMs))
        return 0;
    const QRegularExpression line(QStringLiteral("^\\s*%1\\s+\\(opcode: (\\d+)").arg(QRegularExpression::escape(extension)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLocal8Bit(info.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Finds the requests in what an X client sends, a piece at a time: the
// connection set-up first, then requests whose length is in their header
// (or, when that is 0, in the 4 bytes after it). Little-endian clients only.
class RequestScanner {
public:
    // Whether a request with this major and minor opcode starts in the piece.
    bool Feed(const unsigned char* data, size_t size, int major, int minor)
    {
        bool found = false;
        while (size > 0) {
            if (skip_ > 0) {
                const size_t n = std::min<size_t>(skip_, size);
                skip_ -= n;
                data += n;
                size -= n;
                continue;
            }
            head_.push_back(*data++);
            --size;
            const size_t have = head_.size();
            uint64_t total = 0;
            if (setUp_) {
                if (have < 12)
                    continue;
                const auto Padded = [](unsigned length) { return (length + 3) / 4 * 4; };
                total = 12 + Padded(Word(6)) + Padded(Word(8));
                setUp_ = false;
            } else {
                if (have == 4 && Word(2) != 0)
                    total = Word(2) * 4ull;
                else if (have == 8)
                    total = (Word(4) | uint64_t{Word(6)} << 16) * 4;
                else
                    continue;
                found = found || (head_[0] == major && head_[1] == minor);
            }
            skip_ = total > have ? total - have : 0;
            head_.clear();
        }
        return found;
    }

private:
    unsigned Word(size_t at) const { return head_[at] | unsigned{head_[at + 1]} << 8; }

    bool setUp_ = true;
    std::vector<unsigned char> head_;
    uint64_t skip_ = 0;
};

// An X display in front of a real one that passes everything on until a
// client sends a given extension request; then it closes every connection
// and takes no more, as a server going away at that moment would. It
// listens on the abstract socket of a free display number, which X
// clients on Linux try first.
class Cutter {
public:
    Cutter(const QString& server, int major, int minor) : server_(server.mid(1)), major_(major), minor_(minor)
    {
        for (int number = 500; number < 1000 && listen_ < 0; ++number) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = Address(QString::number(number));
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), Length(address)) == 0 && ::listen(fd, 8) == 0) {
                listen_ = fd;
                display_ = QStringLiteral(":%1").arg(number);
            } else {
                ::close(fd);
            }
        }
        if (listen_ >= 0 && ::pipe2(wake_, O_CLOEXEC) == 0)
            thread_ = std::thread([this] { Run(); });
    }
    ~Cutter()
    {
        if (thread_.joinable()) {
            [[maybe_unused]] const ssize_t sent = ::write(wake_[1], "", 1);
            thread_.join();
            ::close(wake_[0]);
            ::close(wake_[1]);
        }
        if (listen_ >= 0)
            ::close(listen_);
    }
    Cutter(const Cutter&) = delete;
    Cutter& operator=(const Cutter&) = delete;

    bool Ready() const { return thread_.joinable(); }
    const QString& Display() const { return display_; }
    bool HasCut() const { return cut_; }

private:
    struct Link {
        int client;
        int server;
        RequestScanner requests;
    };

    // The abstract socket address of an X display number: the file name
    // X servers use, but in the abstract namespace.
    static sockaddr_un Address(const QString& number)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = "/tmp/.X11-unix/X" + number.toLatin1();
        std::memcpy(address.sun_path + 1, path.constData(), static_cast<size_t>(path.size()));
        return address;
    }
    static socklen_t Length(const sockaddr_un& address)
    {
        return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(address.sun_path + 1));
    }

    // Copies what is waiting on one side to the other; false when the side
    // closed or, from a client, the request to cut at came.
    bool Pass(Link& link, bool fromClient)
    {
        unsigned char buffer[65536];
        const ssize_t got = ::read(fromClient ? link.client : link.server, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        if (fromClient && link.requests.Feed(buffer, static_cast<size_t>(got), major_, minor_)) {
            cut_ = true;
            return false;
        }
        const int to = fromClient ? link.server : link.client;
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t n = ::write(to, buffer + sent, static_cast<size_t>(got - sent));
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    void Run()
    {
        std::vector<Link> links;
        while (!cut_) {
            std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
            for (const Link& link : links) {
                fds.push_back({link.client, POLLIN, 0});
                fds.push_back({link.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0 || fds[0].revents)
                break;
            for (size_t i = 0; i < links.size() && !cut_;) {
                const short in = fds[2 + 2 * i].revents, out = fds[3 + 2 * i].revents;
                const bool open = (!in || Pass(links[i], true)) && (!out || Pass(links[i], false));
                if (!open) {
                    ::close(links[i].client);
                    ::close(links[i].server);
                    links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
                    fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(2 + 2 * i), fds.begin() + static_cast<std::ptrdiff_t>(4 + 2 * i));
                } else {
                    ++i;
                }
            }
            if (!cut_ && fds[1].revents & POLLIN) {
                const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_un address = Address(server_);
                if (client >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&address), Length(address)) == 0) {
                    links.push_back({client, server, {}});
                } else {
                    ::close(client);
                    ::close(server);
                }
            }
        }
        if (cut_) {
            ::close(listen_);
            listen_ = -1;
        }
        for (const Link& link : links) {
            ::close(link.client);
            ::close(link.server);
        }
    }

    QString server_;   // the real display's number
    int major_;
    int minor_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    QString display_;
    std::thread thread_;
    std::atomic<bool> cut_{false};
};

// The X server going away under the window, whether killed at some moment
// or gone just as the toolkit asks it for a shared-memory segment for the
// window's pixels (and complains of that before it notices the loss): one
// line, status 1; without XDG_RUNTIME_DIR, as here, nothing about that
// either.
TEST(Startup, TheXServerGoingAwayUnderTheWindowIsOneLine)
{
    constexpr int ShmCreateSegment = 7;
    for (const bool cutAtSegment : {false, true}) {
        SCOPED_TRACE(cutAtSegment ? "gone at a shared-memory segment" : "killed");
        QProcess server;
        const QString real = StartXvfb(server);
        if (real.isEmpty())
            GTEST_SKIP() << "Xvfb does not start here";
        std::optional<Cutter> cutter;
        QString display = real;
        if (cutAtSegment) {
            const int shm = ExtensionOpcode(real, QStringLiteral("MIT-SHM"));
            if (shm == 0)
                GTEST_SKIP() << "this X server has no shared memory";
            cutter.emplace(real, shm, ShmCreateSegment);
            ASSERT_TRUE(cutter->Ready());
            display = cutter->Display();
        }
        QProcessEnvironment env = Bare();
        env.insert(QStringLiteral("DISPLAY"), display);
        QProcess p;
        ASSERT_TRUE(Start(p, env, {QStringLiteral("--window"), QStringLiteral("200x160")}));
        if (!cutAtSegment) {
            // The window is up once the server lists it.
            const QDeadlineTimer deadline(ProcessTimeoutMs);
            bool shown = false;
            while (!shown && !deadline.hasExpired() && p.state() == QProcess::Running) {
                QProcess tree;
                tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), display, QStringLiteral("-root"),
                                                        QStringLiteral("-tree")});
                tree.waitForFinished();
                shown = tree.readAllStandardOutput().contains("Quorvane");
                if (!shown)
                    QThread::msleep(50);
            }
            ASSERT_TRUE(shown) << p.readAllStandardError().toStdString();
            server.kill();
        }
        const Outcome o = Finish(p, ProcessTimeoutMs);
        server.kill();
        server.waitForFinished();
        if (cutter) {
            EXPECT_TRUE(cutter->HasCut());
        }
        EXPECT_EQ(o.status, 1) << o.err.toStdString();
        EXPECT_EQ(o.err, "quorvane: the connection to the X display '" + display.toLocal8Bit() + "' broke\n");
    }
}

}  // namespace
