#pragma once
// The day and night palettes, in one place for the scene's sheets (ui/town) and for what the shared
// widgets paint themselves (the picked row of a table).

#include <array>
#include <string_view>

#include <QColor>
#include <QString>

namespace kelvarn::shared::scene_palette {

// The shared palette vocabulary, in key order.
inline constexpr std::array<std::string_view, 12> PALETTE_KEYS = {
    "base", "panel", "soft", "edge", "ink", "muted", "accent", "field", "selected", "focus", "success", "danger"};

// One scene's palette: each colour "#" and six lower-case hex digits.
struct Palette
{
    const char* base;
    const char* panel;
    const char* soft;
    const char* edge;
    const char* ink;
    const char* muted;
    const char* accent;
    const char* field;
    const char* selected;
    const char* focus;
    const char* success;
    const char* danger;

    // The colour text of a key of PALETTE_KEYS; empty text for any other key.
    QString value(std::string_view key) const
    {
        const std::array<const char*, 12> values = {base,   panel, soft,     edge,  ink,     muted,
                                                    accent, field, selected, focus, success, danger};
        for (std::size_t i = 0; i < PALETTE_KEYS.size(); ++i)
            if (PALETTE_KEYS[i] == key)
                return QString::fromLatin1(values[i]);
        return {};
    }
    QColor color(std::string_view key) const { return QColor(value(key)); }
};

inline constexpr Palette DAY = {"#fff9ef", "#ffffff", "#fff0d9", "#e2d2b9", "#372f2a", "#6b5a50",
                                "#a8440b", "#fffcf7", "#ffe2ac", "#d16416", "#13705c", "#aa2733"};
inline constexpr Palette NIGHT = {"#0d1528", "#17243d", "#203454", "#3c5270", "#f5f8ff", "#b9cbe4",
                                  "#ffbd61", "#101d34", "#583d25", "#ffaf47", "#8ce7bc", "#ff9d9c"};

} // namespace kelvarn::shared::scene_palette
