/*
 * Holds the marker prefixes and the Base64 step that both platform halves use to turn sealed bytes
 * into storable text and back.
 */
#pragma once
// What the two halves of the key protection share (key_protection_posix.cpp, key_protection_win.cpp).

#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>

namespace kelvarn::key_protection::detail {

inline constexpr std::string_view kAesMarker = "kelvarn-aesgcm1:";
inline constexpr std::string_view kDpapiMarker = "kelvarn-dpapi1:";

// Decoding is strict: a character that is not valid Base64 gives no value instead of being
// skipped.
inline std::optional<QByteArray> from_base64(std::string_view text)
{
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

inline std::string to_base64(const QByteArray& bytes)
{
    return bytes.toBase64().toStdString();
}

} // namespace kelvarn::key_protection::detail
