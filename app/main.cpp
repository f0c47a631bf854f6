#include <QApplication>

#include "Unit1.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    TForm1 form;
    form.ShowMaximised();
    return QApplication::exec();
}
