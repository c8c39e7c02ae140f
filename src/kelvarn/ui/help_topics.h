#pragma once
// The help content of the three tools: fixed sets of six topics each, shown by the help view.

#include <array>
#include <string_view>

namespace kelvarn::ui::help_topics {

// One step of a topic: its heading and its body text.
struct Step
{
    std::string_view heading;
    std::string_view body;
};

// An immutable help topic. Texts are UTF-8 plain text.
class Topic
{
public:
    constexpr Topic(std::string_view label, std::string_view title, std::string_view example, std::array<Step, 3> steps,
                    std::string_view destination = "search")
        : label_(label), title_(title), example_(example), steps_(steps), destination_(destination)
    {
    }

    constexpr std::string_view label() const { return label_; }             // the rail button text
    constexpr std::string_view title() const { return title_; }             // the paper heading
    constexpr std::string_view example() const { return example_; }         // the highlighted paragraph
    constexpr const std::array<Step, 3>& steps() const { return steps_; }   // in display order
    constexpr std::string_view destination() const { return destination_; } // page key of the action button

private:
    std::string_view label_;
    std::string_view title_;
    std::string_view example_;
    std::array<Step, 3> steps_;
    std::string_view destination_;
};

extern const std::array<Topic, 6> EQUIPMENT; // the equipment finder
extern const std::array<Topic, 6> UNION;     // the union champion finder
extern const std::array<Topic, 6> COORDI;    // the outfit finder

} // namespace kelvarn::ui::help_topics
