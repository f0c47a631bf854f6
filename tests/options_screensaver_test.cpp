/*
 * Reads the xscreensaver configuration file named by QUORVANE_XSCREENSAVER_CONFIG with a streaming
 * XML reader and checks it against cli::OptionTable. It checks the screensaver's name, that the
 * only command argument is --root, and each number element's slider type, bounds and default. The
 * slider names seen along the way are sorted and must be exactly interval, loop and square, so a
 * slider added or dropped on either side fails.
 */
#include <algorithm>

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include "options.h"

namespace {

// xscreensaver's settings dialog builds its sliders from the hack's
// description: each one's option, bounds and default must be the table's,
// the default being the one a hosted run takes.
TEST(ScreenSaverConfig, SlidersMatchTheOptionTable)
{
    QFile file(QStringLiteral(QUORVANE_XSCREENSAVER_CONFIG));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList command;
    QStringList sliders;
    while (!xml.atEnd()) {
        // Only start tags are inspected; end tags, text and comments are skipped, so the
        // attributes read below always belong to the element just opened.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("screensaver")) {
            EXPECT_EQ(a.value(QLatin1String("name")), QLatin1String("quorvane"));
        } else if (xml.name() == QLatin1String("command")) {
            command << a.value(QLatin1String("arg")).toString();
        } else if (xml.name() == QLatin1String("number")) {
            const QString arg = a.value(QLatin1String("arg")).toString();
            SCOPED_TRACE(arg.toStdString());
            // A slider's arg must have the form "--NAME %", where the dialog puts the chosen
            // number at the %; anything else stops here, before the slicing below.
            ASSERT_TRUE(arg.startsWith(QLatin1String("--")) && arg.endsWith(QLatin1String(" %")));
            // Drops the two leading dashes and the trailing " %": "--loop %" has size 8, so mid(2,
            // 4) gives "loop".
            const QString name = arg.mid(2, arg.size() - 4);
            sliders << name;
            const auto& table = cli::OptionTable();
            const auto o = std::find_if(table.begin(), table.end(), [&](const cli::OptionEntry& entry) {
                return QString::fromStdString(entry.name) == name;
            });
            // Stopping here keeps o from being dereferenced at end() when no table entry has this
            // name.
            ASSERT_NE(o, table.end());
            EXPECT_EQ(a.value(QLatin1String("type")), QLatin1String("slider"));
            EXPECT_EQ(a.value(QLatin1String("low")), QString::fromStdString(o->minimum));
            EXPECT_EQ(a.value(QLatin1String("high")), QString::fromStdString(o->maximum));
            // loop is the one slider whose default is the hosted run's cli::HostedLoop rather than
            // the table's defaultValue.
            const QString hostedDefault = name == QLatin1String("loop") ? QString::number(cli::HostedLoop)
                                                                        : QString::fromStdString(o->defaultValue);
            EXPECT_EQ(a.value(QLatin1String("default")), hostedDefault);
        }
    }
    // A malformed file ends the loop early; this turns that into a failure instead of a short
    // slider list that passes.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(command, QStringList{QStringLiteral("--root")});
    sliders.sort();
    EXPECT_EQ(sliders, (QStringList{QStringLiteral("interval"), QStringLiteral("loop"), QStringLiteral("square")}));
}

}  // namespace
