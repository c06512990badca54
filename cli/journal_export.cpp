#include "cli/journal_export.h"

#include "log/csv_stream.h"
#include "log/exit_codes.h"
#include "log/log_writers.h"
#include "log/reading_log.h"
#include "log/record_json.h"
#include "log/save_path_prompt.h"
#include "log/streamed_output.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace ampertrace
{

namespace
{

// Pieces of the JSON lines go out at the CSV's size: memory stays the same
// however long the session is.
constexpr std::size_t kChunkBytes = CsvStream::kPieceBytes;

bool inSpan(const JournalRecord &r, const ExportRequest &request)
{
    const auto key = [&r](const TimeArgument &end) {
        return end.kind == TimeArgument::Kind::Time ? r.utcMs : std::int64_t{r.number};
    };
    return (!request.from || key(*request.from) >= request.from->value) &&
           (!request.to || key(*request.to) <= request.to->value);
}

DataRecord dataRecordOf(JournalRecord &&r)
{
    DataRecord record;
    record.number = r.number;
    record.value = r.value;
    record.function = std::move(r.function);
    record.time = std::move(r.time);
    record.unit = std::move(r.unit);
    record.data = std::move(r.data);
    return record;
}

} // namespace

int exportSession(Journal &journal, const ExportRequest &request, const StampClock &clock,
                  std::ostream &out, std::ostream &err)
{
    // Every record that can be read, in order; stretches that cannot (a
    // damaged journal) are named afterwards and make the exit status 1.
    std::vector<RecordGap> gaps;
    const auto eachRecord = [&](const std::function<void(JournalRecord &&)> &take) {
        const JournalStatus read = journal.salvageRecords(request.session, take, gaps);
        if (!read && read.fault != JournalFault::Unreadable) {
            err << "ampertrace-cli journal: cannot read " << journal.path().string() << ": "
                << read.text << '\n';
            return false;
        }
        for (const RecordGap &gap : gaps) {
            err << "ampertrace-cli journal: readings of session " << request.session << " after "
                << gap.after;
            if (gap.next)
                err << " and before " << *gap.next;
            err << " cannot be read: " << read.text << '\n';
        }
        return true;
    };
    // Standard output, or a file that replaces the target once whole.
    const auto outputOf = [&] {
        return request.target == "-"
                   ? std::make_unique<StreamedOutput>(out)
                   : std::make_unique<StreamedOutput>(pathFromUtf8(request.target));
    };
    const auto finish = [&](StreamedOutput &output) {
        const WriteResult written = output.finish();
        if (!written) {
            // The writer's text names the file already.
            err << "ampertrace-cli journal: " << written.error << '\n';
            return kExitFailure;
        }
        return gaps.empty() ? kExitOk : kExitFailure;
    };
    const bool span = request.from || request.to;
    const auto noneInSpan = [&] {
        err << "ampertrace-cli journal: no reading of session " << request.session
            << " in that span\n";
        return kExitFailure;
    };

    if (request.format == ExportFormat::Report) {
        // The program's own report writer, over a log built as the program built it.
        auto log = std::make_unique<ReadingLog>();
        std::int64_t count = 0;
        const bool read = eachRecord([&](JournalRecord &&r) {
            if (!inSpan(r, request) || ++count > ReadingLog::kCapacity)
                return;
            DataRecord &record = log->record(log->openNextRecord());
            record.value = r.value;
            record.function = std::move(r.function);
            record.time = std::move(r.time);
            record.unit = std::move(r.unit);
            record.data = std::move(r.data);
        });
        if (!read)
            return kExitFailure;
        if (count > ReadingLog::kCapacity) {
            err << "ampertrace-cli journal: session " << request.session << " holds " << count
                << " readings there, more than a log's " << ReadingLog::kCapacity
                << "; export them with --csv or --jsonl\n";
            return kExitFailure;
        }
        if (count == 0 && span)
            return noneInSpan();
        if (request.simulated)
            log->markSimulated();
        std::string bytes = textReportContent(*log, kDataLoggerTitle, clock.now());
        const std::unique_ptr<StreamedOutput> output = outputOf();
        output->write(bytes);
        return finish(*output);
    }

    // The CSV export's rows (through the CSV writer the history's export
    // shares) or JSON lines, streamed from the journal.
    const std::unique_ptr<StreamedOutput> output = outputOf();
    std::optional<CsvStream> csv;
    if (request.format == ExportFormat::Csv)
        csv.emplace(*output, request.isoTime ? CsvTimes::Iso : CsvTimes::Report, request.simulated);
    std::string piece;
    std::int64_t count = 0;
    const bool read = eachRecord([&](JournalRecord &&r) {
        if (!output->ok() || !inSpan(r, request))
            return;
        ++count;
        if (csv) {
            const std::int64_t utcMs = r.utcMs;
            csv->add(dataRecordOf(std::move(r)), utcMs);
            return;
        }
        piece += recordJsonLine(request.session, r.number, r.utcMs, r.function, r.data, r.value,
                                r.unit, r.frame, request.simulated);
        if (piece.size() >= kChunkBytes)
            output->write(piece);
    });
    if (!read)
        return kExitFailure;
    // Nothing in the span: nothing is written, and a file stays as it was.
    if (count == 0 && span)
        return noneInSpan();
    if (csv)
        csv->flush();
    output->write(piece);
    return finish(*output);
}

} // namespace ampertrace
