#pragma once
// Fixed texts and sheets of the home module, kept apart from the logic.

#include <array>

namespace kelvarn::ui::home_module::tables {

// The settings dialog's own rules, appended to DIALOG_QSS.
extern const char* const SETTINGS_QSS;
// The home screen's sheet; "{key}" slots take the scene's palette values.
extern const char* const HOME_QSS_TEMPLATE;

struct Choice
{
    const char* text;
    const char* data;
};
extern const std::array<Choice, 2> SPEED_CHOICES;
extern const std::array<Choice, 4> STARTUP_CHOICES;

// The key guide's limits table (row 0 is the header) and its paragraphs (object name, text).
extern const std::array<std::array<const char*, 3>, 4> LIMITS;
struct Paragraph
{
    const char* name;
    const char* text;
};
extern const std::array<Paragraph, 7> KEY_GUIDE_PARAGRAPHS;

// The usage guide's sections (heading, body) and the credits block that follows them.
struct Section
{
    const char* heading;
    const char* body;
};
extern const std::array<Section, 5> GUIDE_SECTIONS;
extern const char* const GUIDE_CREDITS;

// The home screen's controls, cards and footer links.
struct Control
{
    const char* action;
    const char* label;
};
extern const std::array<Control, 4> SCENE_CONTROLS;
struct Card
{
    const char* key;
    const char* title;
    const char* hint;
};
extern const std::array<Card, 3> CARDS;
struct Link
{
    const char* text;
    const char* action;
};
extern const std::array<Link, 3> FOOTER_LINKS;

} // namespace kelvarn::ui::home_module::tables
