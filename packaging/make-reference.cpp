// Writes the manual page and the bash completion, both made from the
// option table, so that they always describe the options the program takes.
// Usage: quorvane-reference MANPAGE COMPLETION DATE

#include <cstdio>

#include <QSaveFile>
#include <QString>

#include "reference.h"

namespace {

bool Write(const char* path, const QString& text)
{
    QSaveFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        std::fprintf(stderr, "quorvane-reference: cannot write %s: %s\n", path,
                     file.errorString().toLocal8Bit().constData());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fputs("usage: quorvane-reference MANPAGE COMPLETION DATE\n", stderr);
        return 2;
    }
    const bool written = Write(argv[1], cli::ManualPage(QString::fromLocal8Bit(argv[3]))) &&
                         Write(argv[2], cli::BashCompletion());
    return written ? 0 : 1;
}
