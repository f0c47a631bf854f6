#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

// Closes the error message box as soon as it appears, keeping its text.
struct ErrorBoxWatcher {
    ErrorBoxWatcher()
    {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        poll.start(20);
    }
    QString shown;
    QTimer poll;
};
