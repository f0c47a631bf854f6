#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "Unit1.h"

int main(int argc, char* argv[])
{
    const auto started = std::chrono::steady_clock::now();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    TForm1 form;
    form.ShowMaximised();
    const int status = QApplication::exec();

    // For the benchmark scripts: how many mouse steps ran, and for how long.
    if (std::getenv("QUORVANE_STATS")) {
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
        std::fprintf(stderr, "quorvane: steps=%lld wall=%.3f\n", static_cast<long long>(form.stepsTaken),
                     wall.count());
    }
    return status;
}
