#!/usr/bin/env bash
# make install-files into prefixes a user's home can give: the desktop entry
# it installs must name the installed program by its full path, quoted as
# the desktop-entry format asks, since the desktop's PATH need not hold the
# prefix (the desktop then hides the entry, and Open With offers nothing).
#   install-files-test.sh SOURCE_DIR BUILD_DIR
set -u
source_dir=$1
build_dir=$2
root=$(mktemp -d) || exit 1
trap 'rm -rf "$root"' EXIT
failed=0

# Prefix below the scratch folder | the Exec line expected ($root stands for it).
while IFS='|' read -r prefix expected; do
    base="$root/$prefix"
    mkdir -p "$base"
    if ! make --no-print-directory -s -C "$source_dir" install-files FRELT_BUILD="$build_dir" \
        PREFIX_BIN="$base/bin" PREFIX_SHARE="$base/share" >"$root/install.log" 2>&1; then
        echo "FAILED: install-files into '$base'"; cat "$root/install.log"; failed=1; continue
    fi
    entry="$base/share/applications/org.frelt.Frelt.desktop"
    want="Exec=${expected//\$root/$root}"
    got=$(grep '^Exec=' "$entry")
    if [ "$got" != "$want" ]; then
        echo "FAILED: '$prefix': $got, not $want"; failed=1
    fi
    [ -x "$base/bin/frelt" ] || { echo "FAILED: '$prefix': no program installed"; failed=1; }
    if command -v desktop-file-validate >/dev/null 2>&1 && ! desktop-file-validate "$entry"; then
        echo "FAILED: '$prefix': the entry does not validate"; failed=1
    fi
done <<'CASES'
plain|$root/plain/bin/frelt %F
home with spaces|"$root/home with spaces/bin/frelt" %F
Jürgen's|"$root/Jürgen's/bin/frelt" %F
100%|$root/100%%/bin/frelt %F
CASES
[ $failed -eq 0 ] && echo "install-files: passed"
exit $failed
