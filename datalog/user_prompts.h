// The message boxes the data log asks and tells the user through.
#pragma once

#include <string>

namespace ampertrace
{

inline constexpr const char *kMessageTitle = "Ampertrace";

class UserPrompts
{
public:
    virtual ~UserPrompts() = default;

    // A modal box with the buttons Yes and No and no icon; true for Yes.
    virtual bool askYesNo(const std::string &title, const std::string &text) = 0;
    // A modal box with an OK button and no icon.
    virtual void showMessage(const std::string &title, const std::string &text) = 0;
    // A modal box with two buttons of the given texts ("&Restore"); true for the first.
    virtual bool askChoice(const std::string &title, const std::string &text,
                           const std::string &first, const std::string &second) = 0;
    // A box with an OK button that does not wait for it: what runs goes on
    // running (recording, for one) while it is open.
    virtual void tellWithoutWaiting(const std::string &title, const std::string &text) = 0;
};

// The same on Qt's message boxes.
class QtUserPrompts : public UserPrompts
{
public:
    bool askYesNo(const std::string &title, const std::string &text) override;
    void showMessage(const std::string &title, const std::string &text) override;
    bool askChoice(const std::string &title, const std::string &text, const std::string &first,
                   const std::string &second) override;
    void tellWithoutWaiting(const std::string &title, const std::string &text) override;
};

} // namespace ampertrace
