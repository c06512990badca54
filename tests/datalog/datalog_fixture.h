// The data window and the recording pipeline on their own shared state, with
// a meter panel, a serial control without a port feeding the receive handler,
// and scripted message boxes and file dialogs. The handler hands each reading
// to a record maker (the core of the recording chain) whose listeners are
// the pipeline and, after it, a listener that notes what it was told.
#pragma once

#include "datalog/data_form.h"
#include "datalog/recording_pipeline.h"
#include "datalog/user_prompts.h"
#include "decoder/decode_frame.h"
#include "decoder/frame_fields.h"
#include "link/receive_handler.h"
#include "log/log_state.h"
#include "log/page_operations.h"
#include "log/record_maker.h"
#include "log/save_path_prompt.h"
#include "log/stamp_clock.h"
#include "panel/show_form.h"
#include "platform/grid/data_grid.h"
#include "tests/support/fake_serial_control.h"
#include "tests/support/frame_fields_support.h"
#include "tests/support/scripted_prompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ampertrace::testing
{

// Frame i of a test stream on the "22.000V" row: 01.000 to 01.999 volts.
inline FrameFields voltageFields(int i)
{
    return fields(11, 1, {0, 1, (i / 100) % 10, (i / 10) % 10, i % 10});
}

inline std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> fileLines(const std::string &path)
{
    std::vector<std::string> lines;
    std::istringstream in(fileText(path));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Notes the records and clearings it is told of.
class NotedRecords : public RecordListener
{
public:
    void recordStored(const StoredRecord &stored) override { last = stored.record.number; }
    void logCleared(LogClearCause) override { ++clearings; }
    std::int32_t last = 0;
    int clearings = 0;
};

class DataLogFixture : public ::testing::Test
{
protected:
    DataLogFixture()
    {
        RecordingPipeline::Services services;
        services.limitDialog = &limitDialog;
        services.toolbarDialog = &toolbarDialog;
        services.prompts = &prompts;
        services.clock = &clock;
        services.resyncLink = [this] { ++resyncs; };
        services.printDataReport = [this] { ++prints; };
        pipeline =
            std::make_unique<RecordingPipeline>(*state, pages, *form, *panel, std::move(services));
        maker.addListener(*pipeline);
        maker.addListener(after);
        pipeline->follow(maker);
        ReceiveSteps steps;
        steps.record = [this](const Reading &reading, const MeterFrame &frame) {
            maker.make(reading, frame);
        };
        steps.resyncLink = [this] { ++resyncs; };
        handler = std::make_unique<ReceiveHandler>(comm, state->log, std::move(steps));
    }

    ~DataLogFixture() override
    {
        handler.reset();
        pipeline.reset();
        form.reset();
        panel.reset();
    }

    // One frame arrives alone on the line and raises the receive event.
    void send(const FrameFields &fields)
    {
        const MeterFrame frame = encodeFrame(fields);
        comm.receive(frame);
        handler->onComm();
    }

    // Records 1 to `count` straight through the maker, without the line, as
    // the receive handler hands them on.
    void fillThroughPipeline(int count, const FrameFields &fields = voltageFields(0))
    {
        const MeterFrame frame = encodeFrame(fields);
        const Reading reading = decodeFrame(frame);
        for (int i = 0; i < count; ++i)
            maker.make(reading, frame);
    }

    DataGrid &grid() const { return form->grid(); }
    QString cell(int row, int col) const { return grid().cells().cell(row, col); }
    QString counter() const { return form->recordCountText(); }
    QString panelText(const char *name) const
    {
        if (auto *box = panel->findChild<QLineEdit *>(QLatin1String(name)))
            return box->text();
        return panel->findChild<QLabel *>(QLatin1String(name))->text();
    }
    std::string path(const char *name) const
    {
        return dir.filePath(QLatin1String(name)).toStdString();
    }

    QTemporaryDir dir;
    FixedStampClock clock{StampText{"2024-05-03", "14:07:09"}};
    std::unique_ptr<LogState> state = std::make_unique<LogState>();
    PageOperations pages{*state};
    std::unique_ptr<ShowForm> panel = std::make_unique<ShowForm>(*state, pages);
    std::unique_ptr<DataForm> form = std::make_unique<DataForm>(clock);
    ScriptedPrompts prompts;
    ScriptedDialog limitDialog;
    ScriptedDialog toolbarDialog;
    FakeSerialControl comm;
    int resyncs = 0;
    int prints = 0;
    RecordMaker maker{clock};
    NotedRecords after; // told after the pipeline
    std::unique_ptr<RecordingPipeline> pipeline;
    std::unique_ptr<ReceiveHandler> handler;
};

} // namespace ampertrace::testing
