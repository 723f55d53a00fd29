#!/usr/bin/env bash
# Makes the Windows zip and setup program with CPack, unsigned and then signed with a throwaway
# certificate (checked with osslsigncode), and tries the signed setup program under Wine, for the
# current user and for all users: installed through its pages (tests/win32/setup_driver.cpp: the
# finish page must start Zumbrel with the rights of the user who started it, and an elevated setup
# program must not start it with its own) and silently, a conversion with the installed Zumbrel.exe
# started with a CSV file (as Explorer's "Open with" starts it), silent uninstall, and a check that
# nothing of ours is left, in files or in the registry, but the user's statement and remembered
# account number, and that the "Open with" entry Windows made for a copy of Zumbrel.exe from the zip
# is back as it was. Then what a standard account meets: an elevation that comes back without an
# administrator's rights ends the setup program and the uninstaller after one copy, what the
# uninstaller for all users has elevated is always the installed one in its folder, never a copy in the
# user's temporary folder (not even one swapped there), and a folder for all users that a user made is
# refused, at the top of the drive or in Program Files.
# Usage: scripts/test-windows-package.sh [BUILD_DIR]   (default build-windows, made by build-windows.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m -- "${1:-$root/build-windows}")
# A Wine prefix of its own, made afresh: what the setup program leaves behind shows against a clean
# system, and no earlier run's installation gets in the way. The rest runs in one Wine session on it.
prefix=$build/wineprefix-package
[ "${ZUMBREL_WINE_PREFIX:-}" = "$prefix" ] ||
    exec "$root/cmake/wine-prefix.sh" --fresh "$prefix" bash "$(realpath "${BASH_SOURCE[0]}")" "$@"
cd "$root"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=zumbrel-$version-windows-x64

trap 'echo "test-windows-package: the command on line $LINENO failed" >&2' ERR
fail() {
    echo "test-windows-package: $*" >&2
    exit 1
}
driver=$build/tests/win32/setup_driver.exe
[ -f "$driver" ] || fail "$driver is missing: build the tests too (scripts/build-windows.sh does)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run=(cmake/wine-run.sh "$prefix")
# Wine runs as an ordinary user, also when this was started by root: the folder it reads and writes
# in is that user's.
"${run[@]}" --owner "$work"

# Without a certificate nothing is signed.
(cd "$build" && env -u ZUMBREL_SIGN_CERT -u ZUMBREL_SIGN_KEY cpack >/dev/null)
unzip -q "$build/$name.zip" "$name/*.exe" -d "$work/unsigned"
for program in "$build/$name.exe" "$work/unsigned/$name"/*.exe; do
    if osslsigncode extract-signature -in "$program" -out "$work/signature" >/dev/null 2>&1; then
        fail "$(basename "$program") is signed without a certificate given"
    fi
done
# With one (here a throwaway, self-signed one), the programs, the setup program and its uninstaller
# are, with SHA-256; the uninstaller is checked once installed.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Zumbrel test signing" \
    -addext keyUsage=digitalSignature -addext extendedKeyUsage=codeSigning \
    -keyout "$work/key.pem" -out "$work/certificate.pem" 2>/dev/null
(cd "$build" && ZUMBREL_SIGN_CERT="$work/certificate.pem" ZUMBREL_SIGN_KEY="$work/key.pem" cpack >/dev/null)
expect_signed() {
    local report
    report=$(osslsigncode verify -CAfile "$work/certificate.pem" -in "$1" 2>&1) ||
        fail "$(basename "$1") is not signed with the certificate given: $report"
    echo "$report" | grep -q '^Message digest algorithm *: SHA256' || fail "$(basename "$1") is not signed with SHA-256"
}
expect_signed "$build/$name.exe"

# The zip: one folder holding exactly the programs, the help (also as HTML pages), the licence and the
# read-me.
expected="$name/LICENSE $name/Zumbrel.chm $name/Zumbrel.exe $name/readme.txt $name/zumbrel-convert.exe
    $name/help/index.html $name/help/style.css"
listed=$(unzip -Z1 "$build/$name.zip" | grep -v '/$' | sort | tr '\n' ' ' | sed 's/ $//')
[ "$listed" = "$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//')" ] ||
    fail "the zip holds: $listed"
unzip -q "$build/$name.zip" "$name/*.exe" -d "$work"
expect_signed "$work/$name/Zumbrel.exe"
expect_signed "$work/$name/zumbrel-convert.exe"

# The setup program and its uninstaller ask for no rights beyond the user's: only an installation for
# all users asks for elevation, when it comes to it.
manifest_level() {
    grep -ao '<requestedExecutionLevel level="[A-Za-z]*"' "$1" | sed 's/.*level="//; s/"$//' | sort -u
}
[ "$(manifest_level "$build/$name.exe")" = asInvoker ] ||
    fail "the setup program asks for rights: $(manifest_level "$build/$name.exe")"

win() { echo "Z:${1//\//\\}"; }
cp examples/sample.csv "$work/入出金明細.csv"
cp "$build/$name.exe" "$work/setup.exe"

# Waits, up to a minute, for a condition that another Wine process brings about.
wait_for() {
    local deadline=$((SECONDS + 60))
    until eval "$1"; do
        [ $SECONDS -lt $deadline ] || fail "gave up waiting for: $1"
        sleep 0.2
    done
}

# The software keys of Wine's registry, the user's and the machine's, where programs keep what they
# set up; the rest is Wine's own record of devices and sessions, which changes as it runs. Left out:
# the key where Zumbrel keeps the user's account number (the user's own), Wine's own settings, and
# the network cards, which Wine lists afresh whenever it starts.
software_registry() {
    for root in 'HKEY_CURRENT_USER\Software' 'HKEY_LOCAL_MACHINE\Software'; do
        "${run[@]}" regedit /E "$(win "$work/export.reg")" "$root" >/dev/null
        iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r' | awk '
            /^\[/ {
                left_out = index($0, "[HKEY_CURRENT_USER\\Software\\Orvandel\\Zumbrel") == 1 ||
                    index($0, "[HKEY_CURRENT_USER\\Software\\Wine") == 1 || index($0, "\\NetworkCards") > 0
            }
            !left_out'
    done
}
# What it says about us, one line per key or value that mentions Zumbrel.
our_registry() {
    software_registry | grep -i -e 'zumbrel' || true
}

# The statement is handed to the shell's "open": the test's own application for .ofx copies it aside.
# (Wine reads file types from the machine's classes only.)
"${run[@]}" reg add 'HKLM\Software\Classes\.ofx' /ve /d ZumbrelTest.ofx /f >/dev/null
"${run[@]}" reg add 'HKLM\Software\Classes\ZumbrelTest.ofx\shell\open\command' /ve \
    /d "cmd.exe /c copy /y \"%1\" $(win "$work/opened.ofx")" /f >/dev/null
"${run[@]}" reg add 'HKCU\Software\Orvandel\Zumbrel' /v AccountId /d 1234567 /f >/dev/null
# Picked in "Open with", a Zumbrel.exe unpacked from the zip gets its entry from Windows itself, in
# the same key as the installed one's; the uninstaller must leave it as it found it.
portable_key='HKCU\Software\Classes\Applications\Zumbrel.exe'
portable_command='"C:\portable\Zumbrel.exe" "%1"'
"${run[@]}" reg add "$portable_key" /v NoOpenWith /d '' /f >/dev/null
"${run[@]}" reg add "$portable_key\shell\open\command" /ve /d "$portable_command" /f >/dev/null
drive_c=$prefix/drive_c
before=$(software_registry)
grep -qF 'portable\\Zumbrel.exe' <<<"$before" || fail "the portable copy's entry was not made"

# Through the pages for each mode, and silently for the current user and for all users. For all users,
# into a folder of its own at the top of the drive, which the setup program makes for administrators
# alone (what the elevated copy does on the pages' behalf): Wine makes up every existing folder's owner
# as the user, the system's programs folder too, and so refuses them all.
for way in CurrentUser/pages AllUsers/pages CurrentUser/silent AllUsers/silent; do
    mode=${way%/*}
    through=${way#*/}
    echo "Setup program, $mode, $through"
    if [ $mode = AllUsers ]; then
        made=ZumbrelFor${through^}
        [ ! -e "$drive_c/$made" ] || fail "C:\\$made exists already"
        instdir="$drive_c/$made/Zumbrel"
        folder="C:\\$made\\Zumbrel"
    else
        folder=
    fi
    if [ $through = pages ]; then
        started=$("${run[@]}" "$driver" "$(win "$work/setup.exe")" $mode $folder 2>"$work/driver.err" | tr -d '\r') ||
            fail "$mode: through the pages: $(cat "$work/driver.err")"
        echo "  the finish page started: ${started:-nothing (the setup program said to use the Start menu)}"
        # What the folder page offers by itself: the user's own programs folder, or the system's for
        # 64-bit programs (which Wine's made-up rights keep this test from installing into).
        offered=$(tr -d '\r' <"$work/driver.err" | sed -n 's/^setup_driver: the folder page offered //p')
        if [ $mode = AllUsers ]; then
            expected_folder='C:\Program Files\Zumbrel'
        else
            expected_folder="C:\\users\\$(stat -c %U "$drive_c")\\AppData\\Local\\Programs\\Zumbrel"
        fi
        [ "${offered,,}" = "${expected_folder,,}" ] || fail "$mode: the folder page offered $offered, not $expected_folder"
    elif [ $mode = AllUsers ]; then
        "${run[@]}" "$(win "$work/setup.exe")" /S /AllUsers "/D=$folder"
    else
        "${run[@]}" "$(win "$work/setup.exe")" /S /$mode
    fi
    # For the current user, the user's own programs folder.
    if [ $mode = CurrentUser ]; then
        instdir=$(echo "$drive_c"/users/*/AppData/Local/Programs/Zumbrel)
    fi
    for file in Zumbrel.exe zumbrel-convert.exe Zumbrel.chm LICENSE readme.txt Uninstall.exe; do
        [ -f "$instdir/$file" ] || fail "$mode: $file is missing"
    done
    if [ $through = pages ] && [ -n "$started" ]; then
        # The installed program, as Windows names it.
        installed="C:${instdir#"$drive_c"}/Zumbrel.exe"
        installed=${installed//\//\\}
        [ "${started,,}" = "${installed,,}" ] || fail "$mode: the finish page started $started, not $installed"
    fi
    for file in Zumbrel.exe zumbrel-convert.exe Uninstall.exe; do
        expect_signed "$instdir/$file"
    done
    [ "$(manifest_level "$instdir/Uninstall.exe")" = asInvoker ] ||
        fail "the uninstaller asks for rights: $(manifest_level "$instdir/Uninstall.exe")"
    link=$(find "$drive_c" -path "*/Start Menu/Programs/Zumbrel.lnk")
    [ -n "$link" ] || fail "$mode: no Start-menu entry"
    registry=$(our_registry)
    for key in 'Uninstall\Zumbrel]' 'Classes\Orvandel.Zumbrel.csv\shell\open\command]' \
        'Classes\Applications\Zumbrel.exe\shell\open\command]' '"Orvandel.Zumbrel.csv"=hex(0):'; do
        echo "$registry" | grep -qF -- "$key" || fail "$mode: the registry lacks $key"
    done
    # For the current user, "Open with" now starts the installed copy, not the one from the zip.
    if [ $mode = CurrentUser ]; then
        command=$("${run[@]}" reg query "$portable_key\shell\open\command" /ve | tr -d '\r' | grep REG_SZ)
        case "${command,,}" in
        *'\programs\zumbrel\zumbrel.exe" "%1"') ;;
        *) fail "$mode: \"Open with\" does not start the installed copy: $command" ;;
        esac
    fi

    # Windows keeps users out of the system's programs folder; Wine knows no such rights, so the folder
    # is made read-only here (Wine runs as an ordinary user, who feels it).
    if [ $mode = AllUsers ]; then
        chmod a-w "$instdir"
    fi
    # Started with a CSV file, the installed window converts it with the remembered number, hands the
    # statement to "open" and ends.
    rm -f "$work/opened.ofx"
    LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "${run[@]}" "$(win "$instdir/Zumbrel.exe")" \
        "$(win "$work/入出金明細.csv")"
    wait_for '[ -f "$work/opened.ofx" ]'
    cmp "$work/opened.ofx" tests/data/statements/sample.ofx || fail "$mode: the installed program wrote another statement"
    # A per-user installation can write beside the program; an installation for all users cannot, and
    # the statement goes to the user's local application data.
    if [ $mode = CurrentUser ]; then
        statement="$instdir/Zumbrel.ofx"
    else
        statement=$(find "$drive_c/users" -path "*/AppData/Local/Orvandel/Zumbrel/Zumbrel.ofx")
    fi
    [ -f "$statement" ] || fail "$mode: no statement where it belongs"
    chmod u+w "$instdir"

    uninstaller=$instdir/Uninstall.exe
    if [ $mode = CurrentUser ]; then
        "${run[@]}" "$(win "$uninstaller")" /S /$mode
        # The uninstaller works from a copy of itself, which the call above does not wait for.
        wait_for '[ ! -e "$uninstaller" ]'
    else
        # For all users, the installed programs' list runs the uninstaller in place; the one it
        # hands its own removal to is a copy in a folder of the system's temporary folder, which is
        # deleted, with its folder, when Windows next starts. Started without _?= (say, with "Run as
        # administrator" on the file), the copy in the temporary folder has the installed one do it.
        quiet=$("${run[@]}" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zumbrel' \
            /v QuietUninstallString | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
        [ "$quiet" = "\"$folder\\Uninstall.exe\" /S /AllUsers _?=$folder" ] ||
            fail "$mode: the uninstaller is registered as $quiet"
        if [ $through = pages ]; then
            result=$("${run[@]}" "$driver" --as-is "$folder\\Uninstall.exe" /S /AllUsers "_?=$folder" | tr -d '\r')
            expected_copies="copies=1"
        else
            result=$("${run[@]}" "$driver" --as-is "$folder\\Uninstall.exe" /S /AllUsers | tr -d '\r')
            expected_copies="copies=3"
        fi
        [ "$(head -n1 <<<"$result")" = "status=0 $expected_copies" ] || fail "$mode: uninstalling: $result"
        remover=$(sed -n 's/^\(C:\\windows\\temp\\[^\\]*\\Uninstall\.exe\) started by .*/\1/Ip' <<<"$result")
        [ -n "$remover" ] || fail "$mode: no copy in the system's temporary folder removed the uninstaller: $result"
        pending=$("${run[@]}" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
            /v PendingFileRenameOperations | tr -d '\r')
        for noted in "$remover" "${remover%\\*}"; do
            grep -qiF -- "\\??\\$noted\\0" <<<"$pending" || fail "$mode: $noted is not to be deleted at the next start"
        done
        # What the next start does.
        remover_unix=$drive_c/windows/temp/$(sed 's/.*\\\([^\\]*\)\\Uninstall\.exe$/\1/' <<<"$remover")
        rm -r "$remover_unix"
    fi
    wait_for '[ -z "$(find "$drive_c" -path "*/Start Menu/Programs/Zumbrel.lnk")" ]'
    left=$( (find "$instdir" -type f 2>/dev/null || true) | sed "s|^$instdir/||" | tr '\n' ' ')
    if [ "$statement" = "$instdir/Zumbrel.ofx" ]; then
        [ "$left" = "Zumbrel.ofx " ] || fail "$mode: left in the installation folder: $left"
        rm -rf "$instdir"
    else
        [ ! -e "$instdir" ] || fail "$mode: left in the installation folder: $left"
        [ ! -e "${instdir%/*}" ] || fail "$mode: the folder made above the installation's is left"
        [ -f "$statement" ] || fail "$mode: the user's statement was removed"
        rm -f "$statement"
    fi
    after=$(software_registry)
    [ "$after" = "$before" ] || fail "$mode: the registry differs after uninstalling: $(diff <(echo "$before") <(echo "$after"))"
done

# A standard account: the setup program and the uninstaller run with the user's rights, and Wine's
# "runas" comes back without an administrator's (as Windows' does where the consent prompt's answer
# is a standard account). Each elevated copy must then end at once: one copy, ERROR_ELEVATION_REQUIRED
# (740), and nothing installed or removed.
limited() {
    "${run[@]}" "$driver" --limited "$@" | tr -d '\r'
}
echo "Setup program, all users, from a standard account"
result=$(limited "$(win "$work/setup.exe")" /S /AllUsers '/D=C:\ZumbrelForAll\Zumbrel')
[ "$(head -n1 <<<"$result")" = "status=740 copies=1" ] || fail "silently for all users from a standard account: $result"
[ ! -e "$drive_c/ZumbrelForAll" ] || fail "silently for all users from a standard account: installed"
"${run[@]}" "$(win "$work/setup.exe")" /S /AllUsers '/D=C:\ZumbrelForAll\Zumbrel'
instdir="$drive_c/ZumbrelForAll/Zumbrel"
installed='C:\ZumbrelForAll\Zumbrel\Uninstall.exe'
echo "Uninstaller, all users, from a standard account"
# What is asked to run elevated (under Wine it comes back without an administrator's rights, 740) is
# the installed uninstaller, in its folder: as the installed programs' list starts it (in place, _?=,
# waited for: the exit status is the elevated one's); started without _?=, from the copy of itself in
# the user's temporary folder; and run from a copy there whose file was swapped once it started, as
# that user could, for another program (one that still reads as the uninstaller, which reads itself
# again as it starts: the uninstaller with bytes of the user's appended). The driver tells programs by
# their paths: a swapped copy would show as one that runs from the temporary folder.
temp=$("${run[@]}" cmd /c echo %TEMP% | tr -d '\r')
temp_unix=$(echo "$drive_c"/users/*/Temp)
mkdir "$temp_unix/ZumbrelCopy"
cp "$instdir/Uninstall.exe" "$temp_unix/ZumbrelCopy/Uninstall.exe"
"${run[@]}" --owner "$temp_unix/ZumbrelCopy" "$temp_unix/ZumbrelCopy/Uninstall.exe"
{ cat "$instdir/Uninstall.exe"; echo "a user's own"; } >"$work/swapped.exe"
for way in in-place copy swapped; do
    case $way in
    in-place) result=$(limited "$installed" /S /AllUsers '_?=C:\ZumbrelForAll\Zumbrel') ;;
    copy) result=$(limited "$installed" /S /AllUsers) ;;
    swapped)
        result=$(limited --swap "$(win "$work/swapped.exe")" "$temp\\ZumbrelCopy\\Uninstall.exe" /S /AllUsers '_?=C:\ZumbrelForAll\Zumbrel')
        ;;
    esac
    echo "  $way: $(head -n1 <<<"$result")"
    elevated=$(grep -i " started by .*\\un\.exe$" <<<"$result" || true)
    [ $way = copy ] || elevated=$(tail -n +2 <<<"$result")
    [ "$elevated" = "$installed started by ${elevated#* started by }" ] ||
        fail "uninstalling ($way) from a standard account, what was to run elevated: $elevated"
    case $way in
    in-place | swapped) [ "$(head -n1 <<<"$result")" = "status=740 copies=1" ] ;;
    copy) [ "$(head -n1 <<<"$result")" = "status=0 copies=2" ] ;;
    esac || fail "uninstalling ($way) from a standard account: $result"
    [ -f "$instdir/Zumbrel.exe" ] || fail "uninstalling ($way) from a standard account removed the program"
done
rm -r "$temp_unix/ZumbrelCopy"
"${run[@]}" "$driver" --as-is "$installed" /S /AllUsers '_?=C:\ZumbrelForAll\Zumbrel' >/dev/null
[ ! -e "$instdir" ] || fail "the installation for all users is left"
rm -rf "$drive_c/windows/temp"/ns*.tmp

# For all users, only into a folder that administrators alone can change, checked up to the top of the
# drive, in the system's programs folder as anywhere: one that a user made is refused
# (ERROR_ACCESS_DENIED, 5), before anything is written, in it or in the registry.
for made in 'ZumbrelByAUser' 'Program Files/ZumbrelByAUser'; do
    echo "Setup program, all users, into C:/$made/Zumbrel, which a user made"
    mkdir "$drive_c/$made"
    "${run[@]}" --owner "$drive_c/$made"
    result=$("${run[@]}" "$driver" --as-is "$(win "$work/setup.exe")" /S /AllUsers "/D=C:\\${made//\//\\}\\Zumbrel" |
        tr -d '\r')
    [ "$(head -n1 <<<"$result")" = "status=5 copies=0" ] || fail "for all users into C:/$made/Zumbrel: $result, not status 5"
    [ -z "$(ls -A "$drive_c/$made")" ] || fail "for all users into C:/$made/Zumbrel: files written"
    after=$(software_registry)
    [ "$after" = "$before" ] || fail "for all users into C:/$made/Zumbrel: the registry differs: $(diff <(echo "$before") <(echo "$after"))"
done
echo "The signed setup program installs, converts and uninstalls cleanly for the current user and for all users"
