#include <variant>

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>

#include "Unit1.h"
#include "finish.h"
#include "identity.h"
#include "options.h"
#include "quitsignals.h"
#include "platform.h"
#include "random.h"
#include "render.h"
#include "screens.h"

int main(int argc, char* argv[])
{
    // First of all, so that a request to quit is never lost: it waits until
    // the window can act on it.
    platform::CatchQuitSignals();

    // The command line is read before any application object exists: a run
    // without a window must not need a display.
    const auto parsed = cli::ParseOptions(cli::ArgumentList(argc, argv));
    if (const auto* exit = std::get_if<cli::Exit>(&parsed))
        return cli::Print(*exit);
    const cli::Options& options = std::get<cli::Options>(parsed);
    if (const auto unwritable = cli::CheckOutput(options))
        return cli::Print(*unwritable);
    // One source for every run of the process, seeded once.
    maze::DefaultRandom random;
    random.Reseed(options.seed);
    if (!options.render.isEmpty()) {
        QCoreApplication core(argc, argv);
        return cli::Render(options, random);
    }

    platform::UseDevicePixels();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    platform::SetDesktopIdentity();
    // A monitor asked for by name must exist before any window opens.
    QScreen* screen = nullptr;
    if (!options.screen.isEmpty()) {
        const auto found = platform::ScreenNamed(options.screen);
        if (const auto* complaint = std::get_if<QString>(&found))
            return cli::Print(cli::Complaint(*complaint, cli::ExitUsage));
        screen = std::get<QScreen*>(found);
    }
    TForm1 form(&random);
    // A maximised window covers its screen's available area, known only
    // now: a picture too large for it is refused before the window opens,
    // not when the run ends.
    if (!options.save.isEmpty() && !options.window && form.screen())
        if (const auto tooLarge = cli::CheckPictureFits(form.screen()->availableGeometry().size(), options.scale,
                                                        QStringLiteral("window")))
            return cli::Print(*tooLarge);
    int saveStatus = 0;
    if (!options.save.isEmpty())
        SaveWhenFinished(form, options.save, options.scale, saveStatus);
    // A request to quit ends the program as closing the window does.
    const auto quit = [&form] {
        form.close();
        QCoreApplication::exit(0);
    };
    platform::QuitSignals quitSignals(quit);
    if (options.window)
        form.ShowFramed(*options.window, screen);
    else
        form.ShowMaximised(screen);
    const int status = QApplication::exec();
    return status != 0 ? status : saveStatus;
}
