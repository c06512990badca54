#include "recording/shared_options.h"

#include <charconv>

namespace ampertrace
{

OptionTaken takeSharedOption(const std::vector<std::string> &args, std::size_t &i,
                             JournalOptions &journal, PublishOptions &publish, std::string &error)
{
    const std::string &argument = args[i];
    if (argument == "--no-journal") {
        journal.journal = false;
        return OptionTaken::Yes;
    }
    if (argument != "--journal" && argument != "--journal-keep-days")
        return takePublishOption(args, i, publish, error);
    if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = "option " + argument + " needs a value";
        return OptionTaken::Error;
    }
    const std::string &value = args[++i];
    if (argument == "--journal") {
        journal.journalPath = value;
        return OptionTaken::Yes;
    }
    int days = 0;
    const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), days);
    if (failure != std::errc() || end != value.data() + value.size() || days < 0 || days > 100000) {
        error = "--journal-keep-days needs a number of days (0 keeps all), not \"" + value + "\"";
        return OptionTaken::Error;
    }
    journal.journalKeepDays = days;
    return OptionTaken::Yes;
}

} // namespace ampertrace
