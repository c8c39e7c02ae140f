/*
 * Keeps the installed scripts as a stack linked through previous_, with active at the top. Scripts
 * must be destroyed in reverse order of construction, because each destructor puts back the
 * pointer it saved.
 */
#include "kelvarn/ui/dialog_theme/dialog_seam.h"

namespace kelvarn::ui::dialog_theme {
namespace {

ScriptedDialogs* active = nullptr;

} // namespace

ScriptedDialogs::ScriptedDialogs() : previous_(active)
{
    active = this;
}

ScriptedDialogs::~ScriptedDialogs()
{
    active = previous_;
}

void ScriptedDialogs::answer(DialogAnswer answer)
{
    answers_.push_back(std::move(answer));
}

void ScriptedDialogs::accept_next(int count)
{
    DialogAnswer accept;
    accept.accepted = true;
    for (int i = 0; i < count; ++i)
        answers_.push_back(accept);
}

std::optional<DialogAnswer> ScriptedDialogs::intercept(const DialogRecord& record)
{
    if (active == nullptr)
        return std::nullopt;
    active->records_.push_back(record);
    // Starts as a default, rejecting answer, so an exhausted script still returns a value and no
    // real dialog opens.
    std::optional<DialogAnswer> answer(std::in_place);
    if (!active->answers_.empty()) {
        answer.emplace(std::move(active->answers_.front()));
        active->answers_.pop_front();
    }
    return answer;
}

} // namespace kelvarn::ui::dialog_theme
