// Message boxes and file dialogs that answer from a script, so that nothing
// waits for a user, and that remember what they were shown.
#pragma once

#include "datalog/user_prompts.h"
#include "log/save_path_prompt.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ampertrace::testing
{

// Message boxes that answer from a script and remember what they showed.
class ScriptedPrompts : public UserPrompts
{
public:
    struct Shown {
        std::string title;
        std::string text;
    };

    bool askYesNo(const std::string &title, const std::string &text) override
    {
        questions.push_back({title, text});
        if (whileAsking)
            whileAsking();
        return answerYes;
    }
    void showMessage(const std::string &title, const std::string &text) override
    {
        messages.push_back({title, text});
    }
    bool askChoice(const std::string &title, const std::string &text, const std::string &first,
                   const std::string &second) override
    {
        questions.push_back({title, text + "\n[" + first + "|" + second + "]"});
        return answerFirst;
    }
    void tellWithoutWaiting(const std::string &title, const std::string &text) override
    {
        messages.push_back({title, text});
    }

    bool answerYes = false;
    bool answerFirst = false; // askChoice's answer
    std::function<void()> whileAsking; // runs while the box is "open"
    std::vector<Shown> questions;
    std::vector<Shown> messages;
};

// A file dialog that gives a set answer and remembers the filters it was shown with.
class ScriptedDialog : public SavePathPrompt
{
public:
    std::optional<std::string> askSavePath(const std::string &filter) override
    {
        filters.push_back(filter);
        if (whileOpen)
            whileOpen();
        return answer;
    }

    std::optional<std::string> answer; // none: the user cancels
    std::function<void()> whileOpen;    // runs while the dialog is "open"
    std::vector<std::string> filters;
};

} // namespace ampertrace::testing
