#include "finish.h"

#include "Unit1.h"
#include "options.h"
#include "outputfile.h"
#include "render.h"

void SaveWhenFinished(TForm1& form, const std::string& path, int scale, int& status)
{
    // Once: a looping form's later runs are not saved.
    QObject::connect(&form, &TForm1::RunFinished, &form, [&form, path, scale, &status] {
        platform::PosixOutputFiles files;
        if (const auto error = cli::SaveRun(form.grid, form.mice, scale, path, files)) {
            cli::Print(cli::Complaint(*error, cli::ExitFailure));
            status = cli::ExitFailure;
        }
    }, Qt::SingleShotConnection);
}
