// Ampertrace: desktop companion of a handheld digital multimeter.
#include "app/main_form.h"
#include "app/start_options.h"
#include "log/exit_codes.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ampertrace;

int main(int argc, char *argv[])
{
    StartOptions options =
        parseStartOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (options.action) {
    case StartOptions::Action::Help:
        std::fputs(startUsageText().c_str(), stdout);
        return kExitOk;
    case StartOptions::Action::Version:
        std::printf("ampertrace %s\n", AMPERTRACE_VERSION);
        return kExitOk;
    case StartOptions::Action::Error:
        std::fprintf(stderr, "ampertrace: %s\n%s", options.error.c_str(), startUsageText().c_str());
        return kExitUsage;
    case StartOptions::Action::Run:
        break;
    }

    // A credentials file others can read, or credentials that would travel
    // unencrypted, are refused before any window opens.
    if (options.publish.enabled()) {
        PublishSetup prepared;
        std::string error;
        if (!preparePublishing(options.publish, prepared, error)) {
            std::fprintf(stderr, "ampertrace: %s\n", error.c_str());
            return kExitOptionsRefused;
        }
        options.publishPrepared = std::move(prepared);
    }

    // The toolkit aborts without a display; say what to do instead.
    const std::string noDisplay = missingDisplayMessage(
        [](const char *name) {
            const char *value = std::getenv(name);
            return std::string(value ? value : "");
        },
        options.toolkitArguments);
    if (!noDisplay.empty()) {
        std::fprintf(stderr, "%s\n", noDisplay.c_str());
        return kExitNoDisplay;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ampertrace"));
    QApplication::setApplicationVersion(QStringLiteral(AMPERTRACE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.ampertrace.Ampertrace"));

    MainForm window(options);
    window.show();
    return QApplication::exec();
}
