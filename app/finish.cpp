/*
 * Hooks a one-shot save onto the window's run-finished signal, writing the form's grid and mice
 * through POSIX output files and recording any failure in the caller's status.
 */
#include "finish.h"

#include "window.h"
#include "options.h"
#include "outputfile.h"
#include "render.h"

void SaveWhenFinished(FormWindow& window, const std::string& path, int scale, int& status)
{
    // Once: a looping form's later runs are not saved.
    QObject::connect(&window, &FormWindow::RunFinished, &window, [&window, path, scale, &status] {
        const TForm1& form = window.Form();
        platform::PosixOutputFiles files;
        if (const auto error = cli::SaveRun(form.grid, form.mice, scale, path, files)) {
            cli::Print(cli::Complaint(*error, cli::ExitFailure));
            // `status` is captured by reference, so the caller's variable must outlive the
            // window's event loop.
            status = cli::ExitFailure;
        }
    }, Qt::SingleShotConnection);
}
