// The recording pipeline at full load: 50000 frames through the receive
// handler into the program window (meter panel and data window shown,
// offscreen unless a platform is set), each followed by the event loop's
// paint; then a full log saved and exported. Prints time per frame over the
// first and the last 1000 records, the file times and the peak memory.
#include "app/main_form.h"
#include "bench/support/process_memory.h"
#include "datalog/data_form.h"
#include "datalog/recording_pipeline.h"
#include "decoder/decode_frame.h"
#include "decoder/frame_fields.h"
#include "link/receive_handler.h"
#include "log/log_state.h"
#include "tests/support/fake_serial_control.h"
#include "tests/support/scripted_services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

using namespace ampertrace;

namespace
{

long residentKb()
{
    return bench::processMemoryKb();
}

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

FrameFields frameFields(int i)
{
    FrameFields f;
    f.functionCode = 11;
    f.rangeCode = 1;
    f.digits = {0, (i / 1000) % 10, (i / 100) % 10, (i / 10) % 10, i % 10};
    f.negativeFlag = i % 3 == 0;
    f.dcFlag = true;
    f.autoFlag = true;
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QTemporaryDir dir;
    // At the limit: Yes, then the dialog is cancelled, so the log stays full.
    testing::ScriptedServices scripted;
    scripted.prompts.answerYes = true;
    StartOptions start;
    start.virtualMeter = false; // frames come from the bench, not from a port
    MainForm window(start, scripted.services());
    window.show();
    QApplication::processEvents();
    std::printf("resident memory, empty log: %.1f MB\n",
                static_cast<double>(residentKb()) / 1024.0);

    // The program's receive handler over a serial control without a port.
    testing::FakeSerialControl comm;
    ReceiveSteps steps;
    steps.record = [&chain = window.chain()](const Reading &reading, const MeterFrame &frame) {
        chain.record(reading, frame);
    };
    ReceiveHandler handler(comm, window.state().log, std::move(steps));

    constexpr int kRecords = ReadingLog::kCapacity;
    constexpr int kWindow = 1000; // frames timed at each end
    constexpr int kPainted = 100; // of them, frames followed by their own paint
    constexpr int kBurst = 100;   // otherwise the event loop runs every kBurst frames
    double handlerFirstMs = 0;
    double handlerLastMs = 0;
    double paintedFirstMs = 0;
    double paintedLastMs = 0;
    QElapsedTimer total;
    total.start();
    for (int i = 1; i <= kRecords - 1; ++i) {
        const bool first = i <= kWindow;
        const bool last = i > kRecords - 1 - kWindow;
        comm.receive(encodeFrame(frameFields(i)));
        QElapsedTimer frame;
        frame.start();
        handler.onComm();
        const double handlerMs = static_cast<double>(frame.nsecsElapsed()) / 1e6;
        // A frame at the meter's pace gets a paint of its own; in a burst
        // the paints coalesce into one.
        const bool paintNow = (first && i <= kPainted) || (last && i > kRecords - 1 - kPainted);
        if (paintNow || i % kBurst == 0)
            QApplication::processEvents();
        const double frameMs = static_cast<double>(frame.nsecsElapsed()) / 1e6;
        if (first) {
            handlerFirstMs += handlerMs;
            if (paintNow)
                paintedFirstMs += frameMs;
        } else if (last) {
            handlerLastMs += handlerMs;
            if (paintNow)
                paintedLastMs += frameMs;
        }
        if (i % 10000 == 0)
            std::fprintf(stderr, "%d frames, %.1f s\n", i,
                         static_cast<double>(total.elapsed()) / 1000.0);
    }
    std::printf("49999 frames in %.1f s\n", static_cast<double>(total.elapsed()) / 1000.0);
    std::printf("receive handler per frame, records 1-1000:      %.3f ms\n",
                handlerFirstMs / kWindow);
    std::printf("receive handler per frame, records 49000-49999: %.3f ms (%.2f x the first)\n",
                handlerLastMs / kWindow, handlerLastMs / handlerFirstMs);
    std::printf("frame with its own paint, records 1-100:        %.3f ms\n",
                paintedFirstMs / kPainted);
    std::printf("frame with its own paint, records 49900-49999:  %.3f ms (%.2f x the first)\n",
                paintedLastMs / kPainted, paintedLastMs / paintedFirstMs);

    // The 50000th: Yes at the prompt, the dialog cancelled: a full log.
    comm.receive(encodeFrame(frameFields(kRecords)));
    handler.onComm();
    QApplication::processEvents();
    if (window.state().log.recordCount() != kRecords) {
        std::fprintf(stderr, "the log is not full\n");
        return 1;
    }

    const auto timeKey = [&](const char *key, const char *file) {
        scripted.dataDialog.answer = dir.filePath(QLatin1String(file)).toStdString();
        QElapsedTimer timer;
        timer.start();
        emit window.dataForm().Toolbar1_ButtonClick(QLatin1String(key));
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    };
    std::printf("save of 50000 records:           %.1f ms\n", timeKey("save", "log.txt"));
    std::printf("export of 50000 records:         %.1f ms\n", timeKey("to_xls", "log.csv"));

    QApplication::processEvents();
    std::printf("resident memory, full log: %.1f MB; peak: %.1f MB\n",
                static_cast<double>(residentKb()) / 1024.0, static_cast<double>(peakKb()) / 1024.0);
    return 0;
}
