#include <chrono>
#include <memory>
#include <variant>

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>

#include "display.h"
#include "finish.h"
#include "identity.h"
#include "options.h"
#include "outputfile.h"
#include "quitsignals.h"
#include "desktop.h"
#include "random.h"
#include "render.h"
#include "screens.h"
#include "toolkitmessages.h"
#include "window.h"
#include "x11fill.h"
#include "x11host.h"

namespace {

static_assert(cli::DefaultInterval == TForm1::TopiInterval);

// The command line's sizes and texts are plain C++; the toolkit's are its own.
QSize ToQSize(view::Size size)
{
    return {size.width, size.height};
}

view::Size ToSize(QSize size)
{
    return {size.width(), size.height()};
}

cli::Exit Refusal(const QString& text)
{
    return cli::Complaint(text.toStdString(), cli::ExitUsage);
}

// The window a hosted picture goes into: the one named on the command line,
// or for --root alone the screen saver's (XSCREENSAVER_WINDOW) or else the
// root window. xscreensaver's settings start a preview with both options,
// and then --window-id names the window, as xscreensaver's own hacks read
// the pair. Refused at once, before the toolkit starts, when it cannot be
// had.
std::variant<std::unique_ptr<platform::X11Host>, cli::Exit> OpenHost(const cli::Options& options)
{
    const QString option = options.windowId ? QStringLiteral("--window-id") : QStringLiteral("--root");
    if (const auto why = platform::WhyNoX11(option))
        return Refusal(*why);
    std::optional<uint32_t> id = options.windowId;
    const QString saver = qEnvironmentVariable("XSCREENSAVER_WINDOW");
    if (!id && !saver.isEmpty()) {
        id = cli::ParseWindowId(saver.trimmed().toStdString());
        if (!id)
            return Refusal(QStringLiteral("XSCREENSAVER_WINDOW is not a window id: '%1'").arg(saver));
    }
    auto opened = platform::X11Host::Open(id);
    if (auto* error = std::get_if<QString>(&opened))
        return Refusal(option + QStringLiteral(": ") + *error);
    return std::move(std::get<std::unique_ptr<platform::X11Host>>(opened));
}

}  // namespace

int main(int argc, char* argv[])
{
    // First of all, so that a request to quit is never lost: it waits
    // until the window can act on it. A run without a window gives the
    // signals their default actions back below.
    platform::CatchQuitSignals();
    // The command line is read before any application object exists: a run
    // without a window must not need a display.
    const auto parsed = cli::ParseOptions(cli::ArgumentList(argc, argv));
    if (const auto* exit = std::get_if<cli::Exit>(&parsed))
        return cli::Print(*exit);
    const cli::Options& options = std::get<cli::Options>(parsed);
    platform::PosixOutputFiles files;
    if (const auto unwritable = cli::CheckOutput(options, files))
        return cli::Print(*unwritable);
    // One source for every run of the process, seeded once.
    maze::DefaultRandom random;
    random.Reseed(options.seed);
    if (!options.render.empty()) {
        platform::ReleaseQuitSignals();
        QCoreApplication core(argc, argv);
        return cli::Render(options, random, files);
    }

    // A request to quit while the display is asked ends the probe at once;
    // there is no window to close yet.
    std::unique_ptr<platform::X11Host> host;
    if (options.Hosted()) {
        auto opened = OpenHost(options);
        if (platform::QuitPending())
            return 0;
        if (const auto* refused = std::get_if<cli::Exit>(&opened))
            return cli::Print(*refused);
        host = std::move(std::get<std::unique_ptr<platform::X11Host>>(opened));
    } else {
        const auto why = platform::WhyNoWindow();
        if (platform::QuitPending())
            return 0;
        if (why)
            return cli::Print(Refusal(*why));
    }

    platform::UseDevicePixels();
    platform::CatchToolkitMessages();
    QApplication application(argc, argv);
    platform::ToolkitStarted();
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    platform::SetDesktopIdentity();
    // A monitor asked for by name must exist before any window opens.
    QScreen* screen = nullptr;
    if (!options.screen.empty()) {
        const auto found = platform::ScreenNamed(QString::fromStdString(options.screen));
        if (const auto* complaint = std::get_if<QString>(&found))
            return cli::Print(Refusal(*complaint));
        screen = std::get<QScreen*>(found);
    }
    // Squares go straight to the window where the display allows it.
    const std::unique_ptr<platform::X11Fill> direct = platform::X11Fill::ForApplication();
    FormWindow window(&random);
    window.SetDirectFill(direct.get());
    // A maximised window covers its screen's available area, known only
    // now, a hosted picture has the host window's size, and an automatic
    // square follows the screen's text size: a picture too large for them
    // is refused before the window opens, not when the run ends.
    const QScreen* target = screen ? screen : window.screen();
    if (!options.save.empty() && (!options.window || options.square.automatic) && (host || target)) {
        const QSize client = host             ? host->Size()
                             : options.window ? ToQSize(*options.window)
                                              : target->availableGeometry().size();
        const double dpi = target ? target->logicalDotsPerInchY() * target->devicePixelRatio() : form::BaseDpi;
        const std::string what = host ? "host window" : "window";
        if (const auto tooLarge =
                cli::CheckPictureFits(ToSize(client), options.scale, form::SquareFor(options.square, dpi), what))
            return cli::Print(*tooLarge);
    }
    window.Form().SetSquare(options.square);
    window.Form().SetStepInterval(options.interval);
    if (options.loop || host)
        window.Form().SetLoop(std::chrono::seconds(options.loop.value_or(cli::HostedLoop)));
    int saveStatus = 0;
    if (!options.save.empty())
        SaveWhenFinished(window, options.save, options.scale, saveStatus);

    // A request to quit, or the end of the host window, ends the program as
    // closing the window does; a form inside another window is no window
    // of the application's own, so its close alone would not end the loop.
    const auto quit = [&window] {
        window.close();
        QCoreApplication::exit(0);
    };
    platform::QuitSignals quitSignals(quit);
    if (host) {
        window.Title().hide();
        QObject::connect(host.get(), &platform::X11Host::Destroyed, &window, quit);
        host->Embed(window);
    } else if (options.window) {
        window.ShowFramed(ToQSize(*options.window), screen);
    } else {
        window.ShowMaximised(screen);
    }
    const int status = QApplication::exec();
    return platform::EndAfterWindow(status != 0 ? status : saveStatus);
}
