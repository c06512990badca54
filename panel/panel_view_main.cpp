// ampertrace-panel-view: shows the meter panel alone, in its offline look or
// with a live reading and a page of logged readings, and can save a picture
// of it instead of opening a window.
//
//   ampertrace-panel-view [--live] [--pointer X,Y] [--screenshot FILE.png]
#include "decoder/decode_frame.h"
#include "decoder/frame_fields.h"
#include "decoder/function_code.h"
#include "log/log_state.h"
#include "log/page_operations.h"
#include "panel/show_form.h"
#include "panel/trend_chart.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QMouseEvent>
#include <QTextStream>

#include <cmath>
#include <memory>

using namespace ampertrace;

namespace
{

// A "220.00mV" DC reading of 123.45 mV on automatic range.
Reading liveReading()
{
    // Encodes the fields into a frame and decodes it back, so the panel gets a Reading made by the
    // decoder itself rather than one built by hand.
    FrameFields fields;
    fields.functionCode = functionCodeValue(FunctionCode::Voltage);
    fields.rangeCode = 4;
    fields.digits = {1, 2, 3, 4, 5};
    fields.autoFlag = true;
    fields.dcFlag = true;
    return decodeFrame(encodeFrame(fields));
}

// 180 readings of a slow wave, so that the chart shows a part-filled second page.
void fillDemoLog(LogState &state)
{
    // Record numbers come from openNextRecord. The value is rounded to a whole number, and data
    // holds its absolute value as %06.2f with a minus put in front, e.g. -7 gives "-007.00". Times
    // count from minute 20, so i = 75 gives 10:21:15.
    for (int i = 1; i <= 180; ++i) {
        const std::int32_t number = state.log.openNextRecord();
        DataRecord &record = state.log.record(number);
        const double value = std::round(250.0 * std::sin(i / 9.0) + 40.0 * std::sin(i / 2.3));
        record.value = value;
        record.function = "Voltage";
        record.unit = "mV";
        record.data = QString::asprintf("%06.2f", std::fabs(value)).toStdString();
        if (value < 0)
            record.data.insert(0, "-");
        record.time =
            "2024-05-14\\10:" + QString::asprintf("%02d:%02d", 20 + i / 60, i % 60).toStdString();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ampertrace-panel-view"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the Ampertrace meter panel alone."));
    parser.addHelpOption();
    const QCommandLineOption live(QStringLiteral("live"),
                                  QStringLiteral("Online look with a reading and a logged page."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a PNG picture of the panel and quit."),
                                        QStringLiteral("file"));
    const QCommandLineOption pointer(
        QStringLiteral("pointer"),
        QStringLiteral("Put the pointer over the chart at X,Y (chart pixels) to show the readout."),
        QStringLiteral("x,y"));
    parser.addOption(live);
    parser.addOption(pointer);
    parser.addOption(screenshot);
    parser.process(app);

    // state is made before pages and panel, so it is destroyed after both, as they need it to
    // outlive them.
    auto state = std::make_unique<LogState>();
    PageOperations pages(*state);
    ShowForm panel(*state, pages);
    panel.setWindowTitle(QStringLiteral("Ampertrace meter panel"));

    if (parser.isSet(live)) {
        // showOnline comes first because it shows all 41 bar segments; applyReading then narrows
        // them to the reading's bar, and in the other order the full bar would stay. goNewestPage
        // runs after the log is filled so that its last, part-filled page is shown.
        panel.showOnline();
        panel.applyReading(liveReading());
        fillDemoLog(*state);
        pages.goNewestPage();
        panel.setMinText(QStringLiteral("-265.00"));
        panel.setMaxText(QStringLiteral("273.00"));
    }

    if (parser.isSet(pointer)) {
        const QStringList xy = parser.value(pointer).split(QLatin1Char(','));
        const QPointF at(xy.value(0).toDouble(), xy.value(1).toDouble());
        QWidget *chart = panel.trendChart();
        // The synthetic move carries chart-local coordinates plus their global counterpart and
        // goes straight to the chart, which can bring up its readout.
        QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
    }

    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        // grab renders the panel into a pixmap without showing a window, and save picks the image
        // format from the file suffix.
        if (!panel.grab().save(file)) {
            QTextStream(stderr) << "cannot write " << file << '\n';
            return 1;
        }
        return 0;
    }
    panel.show();
    return app.exec();
}
