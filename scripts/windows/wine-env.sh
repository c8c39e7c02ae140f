#!/usr/bin/env bash
# Sourced by every script that runs wine for the tests and the self-test: the Windows they meet is the
# one a Korean player has (code page 949, a Korean locale) and sees exactly the fonts install-deps
# brings (Noto CJK and DejaVu core), whatever else the machine has, so a fit that holds here holds on
# the next machine too.
#   source wine-env.sh DIR    DIR: the folder that keeps what this makes (build/windows)
# Wine takes its code page from the Unix locale: a machine without ko_KR.UTF-8 gets one built into
# DIR/locale (localedef, no root needed), found through LOCPATH. Wine's system fonts come from
# fontconfig: FONTCONFIG_FILE points at DIR/fonts/fonts.conf, which names only those packages' files.
# Safe to source from several programs at once: each part is made in a folder of its own, then moved
# into place.
kelvarn_wine_env_dir=$1
mkdir -p "$kelvarn_wine_env_dir"
kelvarn_wine_env_dir=$(cd "$kelvarn_wine_env_dir" && pwd)

# Moves the finished folder $1 to $2, unless another run put one there first.
kelvarn_wine_env_place() {
    mv -T "$1" "$2" 2>/dev/null || rm -rf "$1"
}

# The locale is tried by a program of its own: this shell warns about a locale it cannot load.
kelvarn_korean() {
    [ "$(env LC_ALL=ko_KR.UTF-8 locale charmap 2>/dev/null)" = UTF-8 ]
}
unset LANG LANGUAGE LOCPATH
if ! kelvarn_korean; then
    kelvarn_locales=$kelvarn_wine_env_dir/locale
    if [ ! -f "$kelvarn_locales/ko_KR.UTF-8/LC_CTYPE" ]; then
        if [ ! -f /usr/share/i18n/locales/ko_KR ]; then
            echo "wine-env.sh: /usr/share/i18n/locales/ko_KR is missing (scripts/install-deps.sh --windows" \
                "installs the locales package)" >&2
            return 1
        fi
        mkdir -p "$kelvarn_locales"
        kelvarn_made=$(mktemp -d "$kelvarn_locales/.ko_KR.XXXXXX")
        # Warnings about the source's own definitions are no reason to stop: the locale is written.
        LC_ALL=C localedef -c -i ko_KR -f UTF-8 "$kelvarn_made/ko_KR.UTF-8" >/dev/null 2>&1 || true
        if [ ! -f "$kelvarn_made/ko_KR.UTF-8/LC_CTYPE" ]; then
            rm -rf "$kelvarn_made"
            echo "wine-env.sh: localedef could not make ko_KR.UTF-8 in $kelvarn_locales" >&2
            return 1
        fi
        kelvarn_wine_env_place "$kelvarn_made/ko_KR.UTF-8" "$kelvarn_locales/ko_KR.UTF-8"
        rm -rf "$kelvarn_made"
    fi
    export LOCPATH=$kelvarn_locales
    if ! kelvarn_korean; then
        echo "wine-env.sh: ko_KR.UTF-8 in $kelvarn_locales does not load" >&2
        return 1
    fi
fi
export LC_ALL=ko_KR.UTF-8

kelvarn_fonts=$kelvarn_wine_env_dir/fonts
# No include of the machine's own configuration: its rules differ from machine to machine. The generic
# families and the drawing as Debian's defaults make them for a Korean locale (wine falls back through
# them for a family or a glyph it lacks): the Korean Noto, then DejaVu; grey antialiasing, slight hinting.
kelvarn_conf=$(cat <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$kelvarn_fonts/files</dir>
  <cachedir>$kelvarn_fonts/cache</cachedir>
  <match target="pattern">
    <test qual="all" name="family" compare="not_eq"><string>sans-serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>monospace</string></test>
    <edit name="family" mode="append_last"><string>sans-serif</string></edit>
  </match>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target="pattern">
    <test name="lang"><string>ko</string></test><test name="family"><string>sans-serif</string></test>
    <edit name="family" mode="prepend"><string>Noto Sans CJK KR</string></edit>
  </match>
  <match target="pattern">
    <test name="lang"><string>ko</string></test><test name="family"><string>serif</string></test>
    <edit name="family" mode="prepend"><string>Noto Serif CJK KR</string></edit>
  </match>
  <match target="pattern">
    <test name="lang"><string>ko</string></test><test name="family"><string>monospace</string></test>
    <edit name="family" mode="prepend"><string>Noto Sans Mono CJK KR</string></edit>
  </match>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
  </match>
</fontconfig>
EOF
)
# Made again when this file names other rules.
if [ "$(cat "$kelvarn_fonts/fonts.conf" 2>/dev/null)" != "$kelvarn_conf" ]; then
    kelvarn_made=$(mktemp -d "$kelvarn_wine_env_dir/.fonts.XXXXXX")
    chmod 755 "$kelvarn_made"
    mkdir -p "$kelvarn_made/files"
    for package in fonts-noto-cjk fonts-dejavu-core; do
        for file in $(dpkg -L "$package" 2>/dev/null | grep -E '\.(ttf|ttc|otf)$'); do
            ln -s "$file" "$kelvarn_made/files/"
        done
    done
    if [ -z "$(ls "$kelvarn_made/files")" ]; then
        rm -rf "$kelvarn_made"
        echo "wine-env.sh: fonts-noto-cjk and fonts-dejavu-core are not installed (scripts/install-deps.sh)" >&2
        return 1
    fi
    printf '%s\n' "$kelvarn_conf" >"$kelvarn_made/fonts.conf"
    rm -rf "$kelvarn_fonts"
    kelvarn_wine_env_place "$kelvarn_made" "$kelvarn_fonts"
    # Read once here, not by the first wine programs at once.
    FONTCONFIG_FILE=$kelvarn_fonts/fonts.conf fc-cache >/dev/null 2>&1 || true
fi
export FONTCONFIG_FILE=$kelvarn_fonts/fonts.conf
unset kelvarn_locales kelvarn_made kelvarn_fonts kelvarn_conf
unset -f kelvarn_korean
