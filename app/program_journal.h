// The journal's question in the program: before the port opens, a session a
// crash left behind is offered back ("Ampertrace was not closed properly");
// restored, its records go back into the log and recording goes on in it.
#pragma once

#include "journal/journal.h"

#include <string>

namespace ampertrace
{

class JournalWriter;
class RecordingPipeline;
class UserPrompts;

// Texts of the restore question; the box is titled "Ampertrace".
inline constexpr const char *kRestoreButton = "&Restore";
inline constexpr const char *kNotNowButton = "&Not now";

// The restore question's text for a session; `moreWaiting` other sessions
// that were not closed properly wait to be offered at later starts.
std::string restoreQuestionText(const SessionSummary &session, int moreWaiting = 0);

// Offers the newest unfinished session of this program, if any: Restore puts
// its records back into the empty log through `pipeline` and the journal
// goes on recording into it; Not now marks it as seen. Sessions without a
// record to give back are closed as seen without asking.
void offerRestore(JournalWriter &journal, RecordingPipeline &pipeline, UserPrompts &prompts);

} // namespace ampertrace
