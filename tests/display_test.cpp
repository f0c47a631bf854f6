// Whether a window can open, found out before any application object
// exists.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "display.h"

namespace {

// Sets the display variables for one case and puts the old ones back.
class Environment {
public:
    // Saves whichever of the four display variables are set, then clears all four before setting
    // the case's values, so a case sees none of the runner's display settings.
    explicit Environment(const std::map<std::string, std::string>& values)
    {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
            if (const char* old = std::getenv(name))
                saved_[name] = old;
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Puts each of the four variables back: the saved value if there was one, otherwise it is
    // unset, so a variable only the case set is removed again.
    ~Environment()
    {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
            const auto old = saved_.find(name);
            if (old != saved_.end())
                ::setenv(name, old->second.c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    // A copy would restore the same variables a second time when it is destroyed, so copying is
    // not allowed.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    // Holds only the names that were set at construction; a name missing here means it was unset
    // and is unset again on destruction.
    std::map<std::string, std::string> saved_;
};

// Reads QT_QPA_PLATFORM after the probe, giving an empty string when it is unset, so a test can
// tell whether the probe left it as named or chose one.
std::string Platform()
{
    const char* named = std::getenv("QT_QPA_PLATFORM");
    return named ? named : "";
}

// A display number no X server listens on in the test's environment.
const std::string NoServer = ":4242";

TEST(WindowProbe, NamesWhatIsMissingInOneLine)
{
    // Each case pairs the variables to set with a phrase that the probe's reason must contain.
    const struct {
        std::map<std::string, std::string> env;
        const char* says;
    } cases[] = {
        {{}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{{"DISPLAY", NoServer}}, "the X display ':4242' does not answer"},
        {{{"WAYLAND_DISPLAY", "/nonexistent/wayland-9"}},
         "DISPLAY is not set and the Wayland display '/nonexistent/wayland-9' does not answer"},
        {{{"QT_QPA_PLATFORM", "nosuchthing"}}, "unknown platform 'nosuchthing'"},
        {{{"QT_QPA_PLATFORM", "xcb"}}, "DISPLAY is not set"},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "/nonexistent/wayland-9"}},
         "the Wayland display '/nonexistent/wayland-9' does not answer"},
        {{{"QT_QPA_PLATFORM", "wayland;xcb:nomitshm"}, {"DISPLAY", NoServer}},
         "WAYLAND_DISPLAY is not set and the X display ':4242' does not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        Environment env(c.env);
        // Every case must yield a reason, and that reason must name what is missing, point to
        // --render and fit on one line.
        const auto why = platform::WhyNoWindow();
        ASSERT_TRUE(why);
        EXPECT_NE(why->indexOf(QLatin1String(c.says)), -1) << why->toStdString();
        EXPECT_NE(why->indexOf(QLatin1String("--render needs no display")), -1);
        EXPECT_EQ(why->indexOf(QLatin1Char('\n')), -1);
    }
}

TEST(WindowProbe, LeavesDisplaylessPlatformsToTheToolkit)
{
    // Platforms that need no display, even after an unknown name in a list, get no reason, and the
    // variable keeps the value it was given.
    for (const char* named : {"offscreen", "offscreen:configfile=x.json", "minimal", "nosuchthing;offscreen"}) {
        SCOPED_TRACE(named);
        Environment env(std::map<std::string, std::string>{{"QT_QPA_PLATFORM", named}});
        EXPECT_EQ(platform::WhyNoWindow(), std::nullopt);
        EXPECT_EQ(Platform(), named);
    }
}

// A listening socket where WAYLAND_DISPLAY points stands in for a
// compositor: it answers each connection's round trip with the done of
// the probe's sync (its callback is object 3).
TEST(WindowProbe, FallsBackToWaylandWhenNoXServerAnswers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The socket lives in the temporary directory, so it is removed together with that directory.
    const std::string path = dir.filePath(QStringLiteral("wayland-7")).toStdString();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than sun_path holds, so the zeroed last byte always ends the
    // path.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    // Serves one connection at a time until accept fails, which happens once the socket is shut
    // down at the end of the test.
    std::thread compositor([fd] {
        for (int client; (client = ::accept(fd, nullptr, nullptr)) >= 0; ::close(client)) {
            char request[24];
            // MSG_WAITALL holds the reply until the probe's whole 24-byte request has arrived.
            [[maybe_unused]] const ssize_t got = ::recv(client, request, sizeof request, MSG_WAITALL);
            // The reply is sent to object 3. MSG_NOSIGNAL stops a client that has already gone
            // from raising SIGPIPE in the test.
            const uint32_t done[] = {3, 12u << 16, 0};
            [[maybe_unused]] const ssize_t sent = ::send(client, done, sizeof done, MSG_NOSIGNAL);
        }
    });

    {
        Environment env(std::map<std::string, std::string>{{"WAYLAND_DISPLAY", path}});
        // A Wayland socket that answers is enough: the probe gives no reason and sets the platform
        // to wayland.
        EXPECT_EQ(platform::WhyNoWindow(), std::nullopt);
        EXPECT_EQ(Platform(), "wayland");
    }
    {
        // An X display that does not answer does not stop the fallback to the answering Wayland
        // socket.
        Environment env({{"WAYLAND_DISPLAY", path}, {"DISPLAY", NoServer}});
        EXPECT_EQ(platform::WhyNoWindow(), std::nullopt);
        EXPECT_EQ(Platform(), "wayland");
    }
    {
        // Hosting needs X11 and takes no Wayland instead.
        Environment env(std::map<std::string, std::string>{{"WAYLAND_DISPLAY", path}});
        // The option's name starts the reason, which names the one thing that rules out X11.
        const auto why = platform::WhyNoX11(QStringLiteral("--root"));
        ASSERT_TRUE(why);
        EXPECT_EQ(why->toStdString(), "--root draws into an X11 window, but DISPLAY is not set");
    }
    {
        Environment env({{"WAYLAND_DISPLAY", path}, {"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", NoServer}});
        const auto why = platform::WhyNoX11(QStringLiteral("--window-id"));
        ASSERT_TRUE(why);
        EXPECT_EQ(why->toStdString(), "--window-id draws into an X11 window, but QT_QPA_PLATFORM is 'wayland'");
    }
    ::shutdown(fd, SHUT_RDWR);
    compositor.join();
    ::close(fd);
}

}  // namespace
