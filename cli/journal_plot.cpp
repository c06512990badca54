#include "cli/journal_plot.h"

#include "cli/journal_span.h"
#include "history/file_painter.h"
#include "history/history_painter.h"
#include "history/local_time.h"
#include "journal/journal_path.h"
#include "log/exit_codes.h"
#include "log/log_writers.h"

#include <QGuiApplication>

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>

namespace ampertrace
{

std::string journalPlotUsageText()
{
    return "  ampertrace-cli journal plot ID|last (--svg FILE | --png FILE) [--size WxH]\n"
           "                              [--from TIME] [--to TIME] [--quantity Q] [--journal "
           "PATH]\n"
           "      Draws a session as the history window shows it (default the whole\n"
           "      session, 1200x500, the quantity with most readings; Q is V, A, ohm, Hz,\n"
           "      F, degC or %). TIME: ISO 8601, local (2026-03-29T02:30:00) or with an\n"
           "      offset (+02:00, Z), or #N for a reading number (from #1). Needs no\n"
           "      display.\n";
}

namespace
{

bool parseSize(const std::string &text, int &width, int &height)
{
    const std::size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    const auto number = [](std::string_view digits, int &value) {
        const auto [end, failed] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return failed == std::errc() && end == digits.data() + digits.size();
    };
    const std::string_view all(text);
    return number(all.substr(0, x), width) && number(all.substr(x + 1), height) && width >= 200 &&
           height >= 120 && width <= 20000 && height <= 20000;
}

// A windowing toolkit without a display: drawing needs the toolkit's fonts.
// As it starts, the toolkit looks into the user's runtime folder, and warns
// where XDG_RUNTIME_DIR is not set (a cron job, a service, su): it then gets
// a private folder of its own for as long as it runs, removed afterwards.
class OffscreenToolkit
{
public:
    OffscreenToolkit()
    {
        if (QGuiApplication::instance())
            return;
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || *runtime == '\0') {
            std::error_code error;
            std::string folder =
                (std::filesystem::temp_directory_path(error) / "ampertrace-cli-XXXXXX").string();
            if (!error && ::mkdtemp(folder.data()) != nullptr) { // made for the owner only
                m_runtime = folder;
                ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
            }
        }
        static int argc = 3;
        static char name[] = "ampertrace-cli";
        static char platform[] = "-platform";
        static char offscreen[] = "offscreen";
        static char *argv[] = {name, platform, offscreen, nullptr};
        m_application = std::make_unique<QGuiApplication>(argc, argv);
    }
    ~OffscreenToolkit()
    {
        m_application.reset();
        if (!m_runtime.empty()) {
            ::unsetenv("XDG_RUNTIME_DIR");
            std::error_code ignored;
            std::filesystem::remove_all(m_runtime, ignored);
        }
    }
    OffscreenToolkit(const OffscreenToolkit &) = delete;
    OffscreenToolkit &operator=(const OffscreenToolkit &) = delete;

private:
    std::string m_runtime;
    std::unique_ptr<QGuiApplication> m_application;
};

} // namespace

int runJournalPlot(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    const auto usage = [&](const std::string &what) {
        err << "ampertrace-cli journal plot: " << what << '\n' << journalPlotUsageText();
        return kExitUsage;
    };
    JournalSpanOptions options;
    std::optional<PlotFormat> format;
    std::string target;
    int width = 1200;
    int height = 500;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        std::string error;
        if (takeSpanOption(args, i, options, true, error)) {
            if (!error.empty())
                return usage(error);
        } else if (arg == "--svg" || arg == "--png") {
            if (i + 1 >= args.size())
                return usage("option " + arg + " needs a value");
            if (format)
                return usage("give one of --svg and --png");
            format = arg == "--svg" ? PlotFormat::Svg : PlotFormat::Png;
            target = args[++i];
        } else if (arg == "--size") {
            if (i + 1 >= args.size() || !parseSize(args[++i], width, height))
                return usage("--size needs WIDTHxHEIGHT, from 200x120 to 20000x20000");
        } else if (options.which.empty() && arg.rfind("--", 0) != 0) {
            options.which = arg;
        } else {
            return usage("unexpected argument \"" + arg + "\"");
        }
    }
    if (options.which.empty() || !format)
        return usage("plot needs a session (an id or last) and one of --svg, --png");
    if (options.journal.empty())
        options.journal = defaultJournalPath();

    if (const std::string reversed =
            reversedSpanText(options.from, options.to, options.fromText, options.toText);
        !reversed.empty()) {
        err << "ampertrace-cli journal plot: " << reversed << '\n';
        return kExitFailure;
    }
    const std::optional<std::int64_t> id =
        resolveSession(options.journal, options.which, "plot", err);
    if (!id)
        return kExitFailure;
    const SessionLoad load = loadSession(options.journal, *id);
    if (!load) {
        err << "ampertrace-cli journal plot: " << load.text << '\n';
        return kExitFailure;
    }
    const SessionData &data = *load.data;
    // Of a damaged journal, every reading that can be read; what cannot is
    // named, and the exit status says so.
    const std::vector<std::string> missing = missingTexts(*id, load);
    for (const std::string &stretch : missing)
        err << "ampertrace-cli journal plot: " << stretch
            << " cannot be read: " << load.missingReason << '\n';
    const int done = missing.empty() ? kExitOk : kExitFailure;
    if (data.series().empty()) {
        err << "ampertrace-cli journal plot: session " << *id << " holds no reading\n";
        return kExitFailure;
    }
    const Series *series = &data.series()[data.mainSeries()];
    if (!options.quantity.empty()) {
        series = data.find(options.quantity);
        if (!series) {
            std::string held;
            for (const Series &s : data.series())
                held += (held.empty() ? "" : ", ") + s.quantity();
            err << "ampertrace-cli journal plot: session " << *id << " holds no reading of "
                << options.quantity << " (it holds " << held << ")\n";
            return kExitFailure;
        }
    }
    if (const std::string reversed =
            reversedSpanText(options.from, options.to, options.fromText, options.toText, series);
        !reversed.empty()) {
        err << "ampertrace-cli journal plot: " << reversed << '\n';
        return kExitFailure;
    }
    const IndexSpan span = indexSpanOf(*series, options.from, options.to);
    if (span.first >= span.last) {
        err << "ampertrace-cli journal plot: no reading of " << series->quantity()
            << " in that span\n";
        return kExitFailure;
    }
    ChartScene scene;
    // The span asked for; without an end, the session's first or last reading.
    scene.fromMs = options.from && options.from->kind == TimeArgument::Kind::Time
                       ? options.from->value
                       : (options.from ? series->time(span.first) : data.firstMs());
    scene.toMs = options.to && options.to->kind == TimeArgument::Kind::Time
                     ? options.to->value
                     : (options.to ? series->time(span.last - 1) : data.lastMs());
    if (scene.toMs <= scene.fromMs)
        scene.toMs = scene.fromMs + 1000; // a single reading: a second around it
    scene.lanes.push_back(laneOfSession(data, *series));
    scene.header = sceneHeader(scene, {data.summary.id});

    const OffscreenToolkit toolkit;
    std::string bytes;
    std::string failure;
    if (!renderPlot(scene, QSize(width, height), *format, bytes, failure)) {
        err << "ampertrace-cli journal plot: " << failure << '\n';
        return kExitFailure;
    }
    if (target == "-") {
        out << bytes;
        out.flush();
        return out ? done : kExitFailure;
    }
    const WriteResult written = writeFileReplacing(pathFromUtf8(target), bytes);
    if (!written) {
        err << "ampertrace-cli journal plot: " << written.error << '\n';
        return kExitFailure;
    }
    return done;
}

} // namespace ampertrace
