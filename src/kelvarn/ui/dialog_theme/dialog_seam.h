#pragma once
// The one test seam of the themed modal dialogs: while a ScriptedDialogs lives, show_notice,
// themed_choice, themed_text_input and themed_save_file build no dialog and run no modal loop; each
// call is recorded and answered from the script.

#include <deque>
#include <optional>
#include <vector>

#include <QString>

namespace kelvarn::ui::dialog_theme {

enum class DialogKind
{
    Notice,
    Choice,
    TextInput,
    SaveFile,
};

struct DialogRecord
{
    DialogKind kind;
    QString title;
    QString text;     // notice and choice: the message; text input: the label; save picker: `suggested`
    QString level;    // notice: the level as passed ("info", "warning", ...); empty otherwise
    QString detail;   // text input: the preset text; save picker: the name filters; empty otherwise
    QString folder{}; // save picker: the folder it opens in; empty otherwise
};

struct DialogAnswer
{
    bool accepted = false;
    std::optional<QString> text; // text input: the field's text (the preset text when absent)
    QString path;                // save picker: the chosen path
    QString filter;              // save picker: the selected filter (the first filter when empty)
};

// Installs the seam for its lifetime (the newest instance wins; the previous one comes back on
// destruction). Answers are used in order; once they run out every dialog is answered by rejection
// (choice false, text input not accepted, save picker cancelled; a notice just closes).
class ScriptedDialogs
{
public:
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void answer(DialogAnswer answer);
    void accept_next(int count = 1); // queues `count` plain acceptances
    const std::vector<DialogRecord>& records() const { return records_; }
    void clear() { records_.clear(); }

    // Used by the dialog functions: the answer when a script is installed, else no value.
    static std::optional<DialogAnswer> intercept(const DialogRecord& record);

private:
    std::vector<DialogRecord> records_;
    std::deque<DialogAnswer> answers_;
    ScriptedDialogs* previous_;
};

} // namespace kelvarn::ui::dialog_theme
